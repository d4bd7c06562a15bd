#!/usr/bin/env python3
"""Times the built perft as a whole process on fixed positions and checks every
count against its published value. When stockfish is installed, times its
`go perft` on the same counts in the same run, the two taking turns, and prints
the ratio of the medians of the counting times. Beside the default run, the
same count with no table at all (perft-nodes, built beside perft) in millions
of leaves per second: the generator's and the counter's own speed. Then the multi-core table:
deep counts on 1, 2, 4, 8 and all cores with one table size, each against one
thread with that table and against the default run (one thread, the classic
table), all measured in this run."""
import argparse, os, resource, shutil, statistics, subprocess, sys, time

POSITIONS = [
    ("start", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 7, 3195901860),
    ("kiwipete", "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", 6, 8031647685),
    ("position3", "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1", 8, 3009794393),
    ("position4", "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1", 6, 706045033),
    ("position5", "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8", 5, 89941194),
]


MULTICORE = [
    ("start", POSITIONS[0][1], 8, 84998978956),
    ("kiwipete", POSITIONS[1][1], 7, 374190009323),
]
DEEP = [("start", POSITIONS[0][1], 9, 2439530234167)]


def run_perft(binary, fen, depth, options=()):
    """One run in divide mode, whose summary total is exactly the depth's count.
    Returns the count, the counting time (the summary's ms less its added 1,
    which leaves out start-up and the diagram, as stockfish's time below leaves
    out its own) and the wall time of the whole process."""
    start = time.perf_counter()
    proc = subprocess.run([binary, str(-depth), fen, *options], capture_output=True)
    wall = time.perf_counter() - start
    if proc.returncode != 0:
        sys.exit(f"FAILED: perft exited with {proc.returncode}: {proc.stderr.decode().strip()}")
    summary = proc.stdout.decode().strip().splitlines()[-1].split()
    return int(summary[1]), (int(summary[3]) - 1) / 1000, wall


def children_cpu():
    """The processor seconds (user and system) of the finished child processes."""
    usage = resource.getrusage(resource.RUSAGE_CHILDREN)
    return usage.ru_utime + usage.ru_stime


def run_no_table(binary, fen, depth):
    """The walk with no table: its leaves and its counting time."""
    proc = subprocess.run([binary, str(depth), fen], capture_output=True)
    if proc.returncode != 0:
        sys.exit(f"FAILED: perft-nodes exited with {proc.returncode}: {proc.stderr.decode().strip()}")
    nodes, seconds = proc.stdout.decode().split()
    return int(nodes), float(seconds)


def peak_memory_kib(binary, fen):
    pid = os.fork()
    if pid == 0:
        fd = os.open(os.devnull, os.O_WRONLY)
        os.dup2(fd, 1)
        os.execv(binary, [binary, "-4", fen])
    _, _, usage = os.wait4(pid, 0)
    return usage.ru_maxrss


def find_stockfish():
    return shutil.which("stockfish") or ("/usr/games/stockfish" if os.path.exists("/usr/games/stockfish") else None)


def run_stockfish(engine, fen, depth):
    proc = subprocess.Popen([engine], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True, bufsize=1)
    proc.stdin.write("setoption name Threads value 1\nisready\n")
    proc.stdin.flush()
    while "readyok" not in proc.stdout.readline():
        pass
    start = time.perf_counter()
    proc.stdin.write(f"position fen {fen}\ngo perft {depth}\n")
    proc.stdin.flush()
    while True:
        line = proc.stdout.readline()
        if line.startswith("Nodes searched"):
            break
    elapsed = time.perf_counter() - start
    proc.stdin.write("quit\n")
    proc.stdin.flush()
    proc.wait()
    return int(line.split()[-1]), elapsed


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--binary", default="build/release/perft")
    parser.add_argument("--runs", type=int, default=3, help="runs of each program per position")
    parser.add_argument("--no-stockfish", action="store_true")
    parser.add_argument("--only", help="comma-separated position names")
    parser.add_argument("--hash", default="4G", help="table size of the multi-core table")
    parser.add_argument("--threads", default="1,2,4,8,all", help="thread counts of the multi-core table")
    parser.add_argument("--no-multicore", action="store_true", help="leave out the multi-core table")
    parser.add_argument("--multicore-only", action="store_true", help="only the multi-core table")
    parser.add_argument("--deep", action="store_true",
                        help="also the start position at depth 9, without the default run")
    args = parser.parse_args()
    if args.multicore_only:
        multicore(args)
        return
    engine = None if args.no_stockfish else find_stockfish()
    no_table = os.path.join(os.path.dirname(args.binary), "perft-nodes")
    if not os.access(no_table, os.X_OK):
        no_table = None
    chosen = [p for p in POSITIONS if not args.only or p[0] in args.only.split(",")]
    print(f"{'position':<10} {'depth':>5} {'nodes':>12} {'count s':>8} {'wall s':>7} {'Mnps':>7}"
          + (f" {'no-table Mnps':>13}" if no_table else "")
          + (f" {'stockfish s':>12} {'ratio':>7}" if engine else ""))
    failed = False
    for name, fen, depth, expected in chosen:
        # The two programs take turns, so that a change in the machine's load
        # falls on both sides of the ratio.
        times, walls, sf_times, bare_times = [], [], [], []
        for _ in range(args.runs):
            nodes, elapsed, wall = run_perft(args.binary, fen, depth)
            if nodes != expected:
                print(f"FAILED: {name} depth {depth}: counted {nodes}, published {expected}")
                failed = True
                break
            times.append(elapsed)
            walls.append(wall)
            if no_table:
                bare_nodes, bare_time = run_no_table(no_table, fen, depth)
                if bare_nodes != expected:
                    print(f"FAILED: {name} depth {depth} with no table: counted {bare_nodes}, published {expected}")
                    failed = True
                bare_times.append(bare_time)
            if engine:
                sf_nodes, sf_time = run_stockfish(engine, fen, depth)
                if sf_nodes != expected:
                    print(f"FAILED: stockfish counted {sf_nodes} for {name}")
                    failed = True
                sf_times.append(sf_time)
        if len(times) < args.runs:
            continue
        median = max(statistics.median(times), 0.001)
        line = (f"{name:<10} {depth:>5} {expected:>12} {median:>8.3f} {statistics.median(walls):>7.3f}"
                f" {expected / median / 1e6:>7.0f}")
        if no_table:
            line += f" {expected / max(statistics.median(bare_times), 0.001) / 1e6:>13.0f}"
        if engine:
            sf_median = statistics.median(sf_times)
            line += f" {sf_median:>12.3f} {sf_median / median:>6.1f}x"
        print(line, flush=True)
    print(f"peak memory of a run: {peak_memory_kib(args.binary, POSITIONS[0][1]) / 1024:.1f} MiB")
    if failed:
        sys.exit("FAILED: a count differs from its published value")
    if not args.no_multicore:
        multicore(args)


def multicore(args):
    """One run of each; the counting time leaves out the clearing of the table,
    which the wall time includes. The processor time (user and system, the
    whole process) beside the one-thread run's tells the work the threads add;
    threads times the wall time less it, the time they were off a core."""
    cores = len(os.sched_getaffinity(0))
    threads = [cores if t == "all" else int(t) for t in args.threads.split(",")]
    print(f"\nmulti-core: --hash {args.hash}, {cores} cores; 'x 1 thread' is the ratio to one thread with"
          f" the same table, 'x default' to the run without options (one thread, classic table)")
    print(f"{'position':<10} {'depth':>5} {'threads':>7} {'count s':>8} {'wall s':>7} {'cpu s':>7} {'Mnps':>7}"
          f" {'x 1 thread':>10} {'x default':>9}")
    load = os.getloadavg()[0]
    failed = False
    rows = [(p, True) for p in MULTICORE] + ([(p, False) for p in DEEP] if args.deep else [])
    rows = [r for r in rows if not args.only or r[0][0] in args.only.split(",")]
    for (name, fen, depth, expected), with_default in rows:
        default = None
        if with_default:
            cpu = children_cpu()
            nodes, default, wall = run_perft(args.binary, fen, depth)
            cpu = children_cpu() - cpu
            failed |= check(nodes, expected, name, depth)
            print(f"{name:<10} {depth:>5} {'default':>7} {default:>8.3f} {wall:>7.3f} {cpu:>7.2f}"
                  f" {expected / default / 1e6:>7.0f}", flush=True)
        one = None
        for t in threads:
            cpu = children_cpu()
            nodes, elapsed, wall = run_perft(args.binary, fen, depth, ["--threads", str(t), "--hash", args.hash])
            cpu = children_cpu() - cpu
            failed |= check(nodes, expected, name, depth)
            elapsed = max(elapsed, 0.001)
            if t == 1:
                one = elapsed
            vs_one = f"{one / elapsed:>9.1f}x" if one else f"{'-':>10}"
            vs_default = f"{default / elapsed:>8.1f}x" if default else f"{'-':>9}"
            print(f"{name:<10} {depth:>5} {t:>7} {elapsed:>8.3f} {wall:>7.3f} {cpu:>7.2f} {expected / elapsed / 1e6:>7.0f}"
                  f" {vs_one} {vs_default}", flush=True)
    print(f"load average before: {load:.1f}, after: {os.getloadavg()[0]:.1f}")
    if failed:
        sys.exit("FAILED: a count differs from its published value")


def check(nodes, expected, name, depth):
    if nodes != expected:
        print(f"FAILED: {name} depth {depth}: counted {nodes}, published {expected}")
        return True
    return False


if __name__ == "__main__":
    main()
