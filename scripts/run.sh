#!/usr/bin/env bash
# Installs what is missing, builds the application (release) and starts it.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
bash scripts/setup.sh
build=${VINTRELL_BUILD_DIR:-$root/build/release}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVINTRELL_TESTS=OFF >/dev/null
cmake --build "$build" -j "$(nproc)"
exec "$build/app/vintrell-sql-plentor" "$@"
