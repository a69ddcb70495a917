#!/usr/bin/env bash
# The whole application at 100,000 films with the server running (see server_running_bench.cpp),
# under Xvfb in a private network namespace, so that ports 8000 and 8443 are its own.
# Needs root (or unprivileged user namespaces). Usage: bench/server_running.sh [--movies N] [--idle S]
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build="${ONDREL_BUILD_DIR:-$root/build}"
cmake --build "$build" --target ondrel_bench_server_running >/dev/null
exec unshare -n sh -c 'ip link set lo up && exec xvfb-run -a -s "-screen 0 1600x1000x24" "$0" "$@"' \
  "$build/bench/ondrel_bench_server_running" "$@"
