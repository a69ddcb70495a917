#!/usr/bin/env bash
# Runs the whole application's first run N times in a row (default 10), each in a fresh home under
# Xvfb, inside a private network namespace so that nothing else on port 8000 interferes.
# Needs root (or unprivileged user namespaces) for the namespace. Usage: bench/first_runs.sh [N]
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build="${ONDREL_BUILD_DIR:-$root/build}"
runs="${1:-10}"
cmake --build "$build" --target ondrel_first_run_check >/dev/null
failed=0
for i in $(seq "$runs"); do
  printf 'run %s: ' "$i"
  unshare -n sh -c 'ip link set lo up && exec xvfb-run -a -s "-screen 0 1600x1000x24" "$0"' \
    "$build/bench/ondrel_first_run_check" || failed=$((failed + 1))
done
echo "$((runs - failed)) of $runs first runs ended with the running line"
[[ $failed -eq 0 ]]
