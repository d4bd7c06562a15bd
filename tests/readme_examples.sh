#!/usr/bin/env bash
# Runs every command of a page's console blocks, the README's or one of docs/
# (lines "$ command", a trailing backslash continuing them), in order, and
# compares its standard output with the lines shown under it, the timings
# masked on both sides. Commands run in a folder where tests/ is the source's
# and build/release/ the build folder, with the built programs and /usr/games
# first on PATH; a command that names a program not installed here
# (stockfish, GNU parallel) is skipped, and said so.
# usage: readme_examples.sh PAGE SOURCE_DIR BUILD_DIR
set -uo pipefail
readme=$1 source=$2 build=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/run/build"
ln -s "$source/tests" "$work/run/tests"
ln -s "$build" "$work/run/build/release"
export PATH="$build:/usr/games:$PATH"

# Each example into cmd.N and out.N.
awk -v dir="$work" '
  /^```console$/ { inside = 1; n_in_block = 0; next }
  /^```/ && inside { inside = 0; cont = 0; next }
  !inside { next }
  cont { print >> (dir "/cmd." n); cont = /\\$/; next }
  /^\$ / { n++; sub(/^\$ /, ""); print > (dir "/cmd." n); printf "" > (dir "/out." n); cont = /\\$/; next }
  n { print >> (dir "/out." n) }
' "$readme"

# Times and rates, and where the suites were found.
mask() {
  sed -E -e 's/ms: [0-9]+ knps: [0-9]+/ms: T knps: T/' \
    -e 's/^ *([0-9]+) +0 +[0-9]+ +([0-9]+)$/\1 0 T \2/' \
    -e 's/[0-9]+\.[0-9]+ s\b/T s/g' -e 's/[0-9]+ nodes per second/T nodes per second/' \
    -e 's#[^ ]*/share/perft/#PREFIX/share/perft/#'
}

# In the page's order: a command may use the files that those before it left.
failures=0 ran=0 skipped=0
count=$(find "$work" -maxdepth 1 -name 'cmd.*' | wc -l)
for n in $(seq "$count"); do
  cmd=$work/cmd.$n
  text=$(cat "$cmd")
  if { grep -q /usr/games/stockfish "$cmd" && [ ! -x /usr/games/stockfish ]; } ||
    { grep -qE '(^|[|]) *parallel ' "$cmd" && ! command -v parallel >/dev/null; }; then
    echo "skipped (stockfish or GNU parallel is not installed): $text"
    skipped=$((skipped + 1))
    continue
  fi
  ran=$((ran + 1))
  actual=$(cd "$work/run" && bash -o pipefail "$cmd" 2>/dev/null | mask)
  expected=$(mask <"$work/out.$n")
  if [ "$actual" != "$expected" ]; then
    failures=$((failures + 1))
    echo "FAIL: $text"
    diff <(echo "$expected") <(echo "$actual") | head -n 20
  fi
done
echo "$ran commands of ${readme##*/} run, $failures differ, $skipped skipped"
[ "$ran" -gt 0 ] && [ "$failures" -eq 0 ]
