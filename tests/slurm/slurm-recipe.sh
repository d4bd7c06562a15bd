#!/usr/bin/env bash
# The Slurm recipe of docs/many-machines.md on a one-node cluster set up here
# for the run: the start position to depth 6 (119060324, a published count) as
# a job array of perft-array.sbatch over perft-split's jobs, one task cancelled
# before it runs, the job lines that perft-split --missing names counted again
# in one job on the whole node, and the sum checked; and a task cancelled while
# it counts, which must leave no result file.
#
# It needs root; Slurm and MUNGE are used where installed, otherwise Debian's
# packages slurm-wlm and munge are installed for the run and purged after it.
# The daemons (munged, slurmctld, slurmd) run in the foreground of this
# script, on ports that nothing listens on, with their keys, state, logs and
# configuration in a temporary folder; each is stopped by its PID. Where Slurm
# cannot be installed or started the run is skipped, saying why, with exit
# status 0; every wait is bounded.
# usage: slurm-recipe.sh [BUILD_DIR]   (default build/release)
set -uo pipefail
# The daemons are in sbin, which a CI environment's PATH may lack.
export PATH="$PATH:/usr/sbin:/sbin"
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../../build/release}" 2>/dev/null && pwd) || {
  echo "slurm recipe: no build folder ${1:-build/release}" >&2
  exit 1
}
for program in perft perft-split; do
  [ -x "$build/$program" ] || { echo "slurm recipe: $build/$program is missing" >&2; exit 1; }
done
start="rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"
expected=119060324

say() { echo "slurm recipe: $*"; }
fail() { say "FAILED: $*" >&2; show_logs; exit 1; }
skip() { say "skipped: $*"; exit 0; }

work='' munged_pid='' slurmctld_pid='' slurmd_pid='' job_ids=''
installed_packages='' created_policy=''
# The last lines of the daemons' logs, for a failure or a skip that follows a
# start.
show_logs() {
  [ -n "$work" ] || return 0
  for log in "$work"/log/*; do
    [ -s "$log" ] || continue
    echo "--- ${log##*/}" >&2
    tail -n 15 "$log" >&2
  done
}

# Waits up to $1 seconds for the command that follows to succeed.
wait_for() {
  local limit=$1 end
  shift
  end=$((SECONDS + limit))
  until "$@"; do
    [ "$SECONDS" -lt "$end" ] || return 1
    sleep 0.2
  done
}

# Ends process $1: TERM, then KILL after ten seconds.
stop_pid() {
  local pid=$1
  [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null || return 0
  kill -TERM "$pid" 2>/dev/null
  wait_for 10 eval "! kill -0 $pid 2>/dev/null" || kill -KILL "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
}

# Debian's packages start their services when installed or purged, unless a
# policy-rc.d says no; one is put in place for that time where none is.
deny_service_starts() {
  [ -e /usr/sbin/policy-rc.d ] && return 0
  printf '#!/bin/sh\nexit 101\n' >/usr/sbin/policy-rc.d && chmod 755 /usr/sbin/policy-rc.d &&
    created_policy=1
}

cleanup() {
  trap - EXIT INT TERM
  if [ -n "$slurmctld_pid" ] && kill -0 "$slurmctld_pid" 2>/dev/null; then
    for id in $job_ids; do scancel "$id" 2>/dev/null; done
    [ -z "$job_ids" ] || wait_for 30 no_jobs_left
  fi
  stop_pid "$slurmd_pid"
  stop_pid "$slurmctld_pid"
  # A step daemon left by a job of this cluster holds a file in its spool.
  if [ -n "$work" ]; then
    for pid in $(pgrep -x slurmstepd); do
      for fd in "/proc/$pid/fd/"*; do
        case $(readlink "$fd" 2>/dev/null) in "$work"/*) kill -KILL "$pid" 2>/dev/null; break ;; esac
      done
    done
  fi
  stop_pid "$munged_pid"
  if [ -n "$installed_packages" ]; then
    deny_service_starts
    # shellcheck disable=SC2086
    if DEBIAN_FRONTEND=noninteractive timeout 300 apt-get purge -y -q \
      -o DPkg::Lock::Timeout=120 $installed_packages >/dev/null 2>&1; then
      say "purged the packages it installed: $installed_packages"
    else
      say "could not purge: $installed_packages" >&2
    fi
    restore_ucf
  fi
  [ -z "$created_policy" ] || rm -f /usr/sbin/policy-rc.d
  [ -z "$work" ] || rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

[ "$(id -u)" -eq 0 ] || skip "it runs Slurm's daemons as root, and this is user $(id -un)"
for program in pgrep timeout; do
  command -v "$program" >/dev/null || skip "$program is not installed"
done

# munged checks that every folder above its socket lets everyone through.
work=$(mktemp -d /tmp/perft-slurm.XXXXXX) && chmod 755 "$work" || fail "no temporary folder"
mkdir -p "$work/munge" "$work/log" "$work/state" "$work/spool" "$work/run" "$work/count" "$work/ucf"
chmod 700 "$work/munge"

is_installed() { [ "$(dpkg-query -W -f '${db:Status-Status}' "$1" 2>/dev/null)" = installed ]; }

# Installing and purging a package whose configuration ucf keeps rotates
# ucf's backups; they are put back as they were when ucf's state is the same
# again after the purge.
ucf=/var/lib/ucf
save_ucf() { [ -d "$ucf" ] && cp -p "$ucf"/hashfile* "$ucf"/registry* "$work/ucf/" 2>/dev/null; }
restore_ucf() {
  [ -f "$work/ucf/hashfile" ] && [ -f "$work/ucf/registry" ] || return 0
  cmp -s <(sort "$ucf/hashfile") <(sort "$work/ucf/hashfile") &&
    cmp -s <(sort "$ucf/registry") <(sort "$work/ucf/registry") || return 0
  rm -f "$ucf"/hashfile* "$ucf"/registry*
  cp -p "$work/ucf/"* "$ucf/"
}

# Slurm and MUNGE, from Debian where they are not installed.
needed="munged munge unmunge slurmctld slurmd sbatch squeue scancel scontrol sinfo"
have_all() {
  local program
  for program in $needed; do command -v "$program" >/dev/null || return 1; done
}
if ! have_all; then
  command -v apt-get >/dev/null || skip "Slurm is not installed and there is no apt-get"
  export DEBIAN_FRONTEND=noninteractive
  timeout 180 apt-get update -q -o DPkg::Lock::Timeout=120 >"$work/log/apt-update.log" 2>&1 ||
    skip "apt-get update failed or timed out: $(tail -n 1 "$work/log/apt-update.log")"
  # The packages that this install adds, as apt-get plans it (no upgrades);
  # only those that it did add are purged afterwards.
  planned=
  for package in $(apt-get install -s --no-install-recommends slurm-wlm munge 2>/dev/null |
    awk '$1 == "Inst" && $3 !~ /^\[/ { print $2 }'); do
    is_installed "$package" || planned="$planned $package"
  done
  [ -n "$planned" ] || skip "apt-get finds no installable slurm-wlm and munge"
  save_ucf
  deny_service_starts
  timeout 300 apt-get install -y -q --no-install-recommends -o DPkg::Lock::Timeout=120 \
    slurm-wlm munge >"$work/log/apt-install.log" 2>&1
  status=$?
  for package in $planned; do
    is_installed "$package" && installed_packages="$installed_packages $package"
  done
  installed_packages=${installed_packages# }
  [ -z "$created_policy" ] || { rm -f /usr/sbin/policy-rc.d; created_policy=''; }
  [ "$status" -eq 0 ] ||
    skip "apt-get could not install slurm-wlm and munge: $(tail -n 1 "$work/log/apt-install.log")"
  rm -f "$work/log/apt-"*.log
  have_all || skip "slurm-wlm is installed but lacks one of: $needed"
  say "installed for the run: $installed_packages"
fi
cd "$work/count" || fail "cannot enter $work/count"

# A port from 20000 to 59999 that nothing on this machine listens on.
free_port() {
  local port _
  for _ in $(seq 50); do
    port=$((20000 + (RANDOM * 32768 + RANDOM) % 40000))
    [ "$port" != "${1:-}" ] || continue
    (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null || { echo "$port"; return 0; }
  done
  return 1
}

head -c 1024 /dev/urandom >"$work/munge/munge.key" && chmod 400 "$work/munge/munge.key"
socket=$work/run/munge.socket
munged --foreground --socket="$socket" --key-file="$work/munge/munge.key" \
  --pid-file="$work/run/munged.pid" --seed-file="$work/munge/munged.seed" \
  --log-file="$work/log/munged.log" </dev/null >>"$work/log/munged.log" 2>&1 &
munged_pid=$!
munge_works() { munge -n -S "$socket" 2>/dev/null | unmunge -S "$socket" >/dev/null 2>&1; }
wait_for 20 munge_works || { show_logs; skip "munged did not start"; }

node=$(slurmd -C 2>/dev/null | sed -n 's/^NodeName=\([^ ]*\) .*/\1/p')
hardware=$(slurmd -C 2>/dev/null | sed -n 's/^NodeName=[^ ]* //p')
[ -n "$node" ] && [ -n "$hardware" ] || skip "slurmd -C does not describe this node"
ctld_port=$(free_port) && slurmd_port=$(free_port "$ctld_port") || skip "no free port found"
export SLURM_CONF=$work/slurm.conf
cat >"$SLURM_CONF" <<EOF
ClusterName=perft-test
SlurmctldHost=$node(127.0.0.1)
SlurmctldPort=$ctld_port
SlurmdPort=$slurmd_port
SlurmUser=root
SlurmdUser=root
AuthType=auth/munge
CredType=cred/munge
AuthInfo=socket=$socket
StateSaveLocation=$work/state
SlurmdSpoolDir=$work/spool
SlurmctldPidFile=$work/run/slurmctld.pid
SlurmdPidFile=$work/run/slurmd.pid
SlurmctldLogFile=$work/log/slurmctld.log
SlurmdLogFile=$work/log/slurmd.log
MailProg=/bin/true
ProctrackType=proctrack/linuxproc
TaskPlugin=task/affinity
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
SelectType=select/cons_tres
SelectTypeParameters=CR_CPU
MpiDefault=none
ReturnToService=2
NodeName=$node NodeAddr=127.0.0.1 $hardware State=UNKNOWN
PartitionName=perft Nodes=$node Default=YES MaxTime=INFINITE State=UP
EOF
slurmctld -D -f "$SLURM_CONF" </dev/null >>"$work/log/slurmctld.err" 2>&1 &
slurmctld_pid=$!
# slurmd registers once at its start; a controller not yet listening would
# learn of the node only at its next ping, minutes later.
controller_up() { scontrol ping 2>/dev/null | grep -q ' is UP'; }
wait_for 60 controller_up || { show_logs; skip "slurmctld did not answer within 60 s"; }
slurmd -D -N "$node" -f "$SLURM_CONF" </dev/null >>"$work/log/slurmd.err" 2>&1 &
slurmd_pid=$!
node_idle() { [ "$(sinfo -h -n "$node" -o %t 2>/dev/null)" = idle ]; }
wait_for 90 node_idle || {
  show_logs
  skip "the node was not idle within 90 s (state: $(sinfo -h -n "$node" -o %T 2>&1))"
}
cpus=$(sinfo -h -n "$node" -o %c)
say "a one-node cluster ($node, $cpus CPUs) is up after $SECONDS s"

no_jobs_left() { [ -z "$(squeue -h -o %i 2>/dev/null)" ]; }

# The count: 400 jobs in 20 tasks of 20 lines, held until the seventh is
# cancelled, so that it never runs.
"$build/perft-split" --jobs 400 6 "$start" >jobs.txt 2>split.err || fail "perft-split: $(cat split.err)"
lines=$(wc -l <jobs.txt)
[ "$lines" -eq 400 ] || fail "perft-split --jobs 400 gave $lines jobs, not 400"
mkdir logs results
export PATH="$build:$PATH"
array=$(sbatch --parsable --hold --array=1-20 "$here/perft-array.sbatch" jobs.txt 20) ||
  fail "sbatch refused the job array"
job_ids=$array
scancel "${array}_7" || fail "scancel ${array}_7"
scontrol release "$array" || fail "scontrol release $array"
wait_for 180 no_jobs_left || fail "the job array was not done within 180 s: $(squeue -h)"
results=(results/*)
[ "${#results[@]}" -eq 19 ] || fail "${#results[@]} result files, not 19: ${results[*]}"
[ ! -e "results/${array}_7.txt" ] || fail "the cancelled task left results/${array}_7.txt"

perft-split --sum results/* >sum.out 2>sum.err
status=$?
[ "$status" -eq 3 ] || fail "--sum of 19 tasks' results exited $status, not 3: $(cat sum.err)"
[ ! -s sum.out ] || fail "--sum printed a total with results missing: $(cat sum.out)"
perft-split --missing jobs.txt results/* >missing.txt 2>missing.err ||
  fail "--missing: $(cat missing.err)"
sed -n 121,140p jobs.txt | cmp -s - missing.txt ||
  fail "--missing does not list lines 121 to 140, the cancelled task's: $(head -n 3 missing.txt)"

# The rerun: the missing lines in one job on the whole node.
rerun=$(sbatch --parsable --exclusive --array=1 "$here/perft-array.sbatch" missing.txt 20) ||
  fail "sbatch refused the rerun"
job_ids="$job_ids $rerun"
wait_for 120 no_jobs_left || fail "the rerun was not done within 120 s"
[ "$(wc -l <"results/${rerun}_1.txt")" -eq 20 ] 2>/dev/null ||
  fail "the rerun's results/${rerun}_1.txt does not hold 20 results: $(cat logs/"${rerun}"_1.log)"

# A task cancelled while it counts (the start position's depth-8 jobs, which
# take seconds) leaves no result file, nor half of one.
perft-split 8 2 "$start" >long.txt 2>/dev/null || fail "perft-split 8 2"
long=$(sbatch --parsable --array=1 "$here/perft-array.sbatch" long.txt 400) || fail "sbatch refused the long task"
job_ids="$job_ids $long"
long_running() { [ -n "$(squeue -h -j "$long" -t R -o %i 2>/dev/null)" ]; }
wait_for 60 long_running || fail "the long task did not start within 60 s"
sleep 1
scancel "$long" || fail "scancel $long"
wait_for 60 no_jobs_left || fail "the cancelled task did not end within 60 s"
grep -q CANCELLED "logs/${long}_1.log" || fail "the long task ended before it was cancelled"
left=$(find results -name "*${long}_1.txt*")
[ -z "$left" ] || fail "the cancelled task left $left"

total=$(perft-split --sum results/* 2>sum.err) || fail "--sum after the rerun: $(cat sum.err)"
[ "$total" = "$expected" ] || fail "the sum is $total, not $expected"
say "passed: $total, the start position's depth 6, from 20 tasks and a rerun of the one cancelled; a task cancelled while counting left no file ($SECONDS s)"
