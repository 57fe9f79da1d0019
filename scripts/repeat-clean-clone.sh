#!/usr/bin/env bash
# Clones the repository into a fresh folder of its own under /tmp (nothing
# beside the clone) and runs `make test` there RUNS times in a row, the last
# PINNED of them on two cores (taskset -c 0,1). Each run gets a temporary
# folder of its own (TMPDIR); its pass or fail, its closing counts and
# whatever it left in that temporary folder go to the log, and its whole
# output to a file next to the log.
#
#   scripts/repeat-clean-clone.sh [--source REPO] [--log FILE] [--pinned N] [--keep] RUNS
#
# REPO is this repository unless given; the clone takes its checked-out
# branch. The clone is removed at the end unless --keep is given. Variables
# such as JOBS=4 pass through to make.
set -uo pipefail

source_repo="$(git -C "$(dirname "$0")" rev-parse --show-toplevel)"
log=""
pinned=0
keep=0
runs=""
while (($#)); do
  case "$1" in
    --source) source_repo="$2"; shift 2 ;;
    --log) log="$2"; shift 2 ;;
    --pinned) pinned="$2"; shift 2 ;;
    --keep) keep=1; shift ;;
    -h|--help) sed -n '2,12p' "$0"; exit 0 ;;
    *) runs="$1"; shift ;;
  esac
done
if ! [[ "$runs" =~ ^[1-9][0-9]*$ ]] || ! [[ "$pinned" =~ ^[0-9]+$ ]] || ((pinned > runs)); then
  echo "usage: $0 [--source REPO] [--log FILE] [--pinned N] [--keep] RUNS   (N <= RUNS)" >&2
  exit 2
fi

stamp="$(date -u +%Y%m%d-%H%M%S)"
[ -n "$log" ] || log="/tmp/vandrel-repeat-$stamp.log"
log="$(realpath -m "$log")"
mkdir -p "$(dirname "$log")"
: > "$log"
say() { echo "$*" | tee -a "$log"; }

# The clone is the only thing in its folder.
holder="$(mktemp -d /tmp/vandrel-clone-XXXXXX)"
clone="$holder/vandrel"
trap '((keep)) || rm -rf "$holder"' EXIT
branch="$(git -C "$source_repo" rev-parse --abbrev-ref HEAD)"
if ! git clone -q --branch "$branch" "$source_repo" "$clone"; then
  say "could not clone $source_repo"
  exit 1
fi
say "clone of $source_repo ($branch at $(git -C "$clone" rev-parse --short HEAD)) in $clone"
say "$(nproc) cores; $runs runs, the last $pinned pinned to cores 0,1"

passed=0
failed=0
for ((i = 1; i <= runs; i++)); do
  how="plain"
  prefix=()
  if ((i > runs - pinned)); then
    how="pinned to 0,1"
    prefix=(taskset -c 0,1)
  fi
  output="${log%.log}.run$i.txt"
  tmp="$(mktemp -d /tmp/vandrel-repeat-tmp-XXXXXX)"
  start=$(date +%s)
  (cd "$clone" && TMPDIR="$tmp" "${prefix[@]}" make test) > "$output" 2>&1
  status=$?
  seconds=$(($(date +%s) - start))
  left="$(ls -A "$tmp" | tr '\n' ' ')"
  rm -rf "$tmp"
  if ((status == 0)); then
    passed=$((passed + 1))
    verdict="pass"
  else
    failed=$((failed + 1))
    verdict="FAIL (status $status)"
  fi
  say "run $i ($how): $verdict in ${seconds} s; output in $output"
  # The closing counts of CTest, Vitest and node's test runner.
  sed 's/\x1b\[[0-9;]*m//g' "$output" | grep -E '^[0-9]+% tests passed|^ +Tests +[0-9]+|^# (tests|pass|fail|skipped) [0-9]+' \
    | sed 's/^/    /' | tee -a "$log"
  sed 's/\x1b\[[0-9;]*m//g' "$output" | grep -E '^ *not ok |^ +[0-9]+ - .*\(Failed\)| FAIL ' | head -20 | sed 's/^/    failed: /' | tee -a "$log"
  [ -z "$left" ] || say "    left in the temporary folder: $left"
done

say "$passed of $runs runs passed, $failed failed"
((failed == 0))
