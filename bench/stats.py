#!/usr/bin/env python3
"""Times `perft --stats` against the plain count of the same position and depth,
in the same run, the two taking turns, and prints the ratio of the medians of
their counting times (the summary's ms, which leaves out start-up). The stats
run's nodes must equal the published count."""
import argparse, statistics, subprocess, sys

from bench import POSITIONS, run_perft


def run_stats(binary, fen, depth):
    """One per-depth stats run; returns the deepest row's nodes and the counting
    time. Every depth up to `depth` is counted, as in the plain run."""
    proc = subprocess.run([binary, "--stats", str(depth), fen], capture_output=True)
    if proc.returncode != 0:
        sys.exit(f"FAILED: perft --stats exited with {proc.returncode}: {proc.stderr.decode().strip()}")
    lines = proc.stdout.decode().strip().splitlines()
    deepest = next(l for l in reversed(lines) if l.split() and l.split()[0] == str(depth))
    return int(deepest.split()[1]), (int(lines[-1].split()[3]) - 1) / 1000


def run_plain(binary, fen, depth):
    """The plain per-depth count of every depth up to `depth`, the same work
    as the stats run's rows."""
    proc = subprocess.run([binary, str(depth), fen], capture_output=True)
    if proc.returncode != 0:
        sys.exit(f"FAILED: perft exited with {proc.returncode}")
    return (int(proc.stdout.decode().strip().splitlines()[-1].split()[3]) - 1) / 1000


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--binary", default="build/release/perft")
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--only", default="start,kiwipete", help="comma-separated position names")
    args = parser.parse_args()
    print(f"{'position':<10} {'depth':>5} {'nodes':>12} {'plain s':>8} {'stats s':>8} {'ratio':>6}")
    for name, fen, depth, expected in POSITIONS:
        if name not in args.only.split(","):
            continue
        plain, stats = [], []
        for _ in range(args.runs):
            plain.append(run_plain(args.binary, fen, depth))
            nodes, elapsed = run_stats(args.binary, fen, depth)
            if nodes != expected:
                sys.exit(f"FAILED: {name} depth {depth}: --stats counted {nodes}, published {expected}")
            stats.append(elapsed)
        p, s = statistics.median(plain), statistics.median(stats)
        print(f"{name:<10} {depth:>5} {expected:>12} {p:>8.3f} {s:>8.3f} {s / max(p, 0.001):>5.2f}x", flush=True)


if __name__ == "__main__":
    main()
