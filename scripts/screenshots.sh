#!/usr/bin/env bash
# Takes the README's screenshots from the real program: the desktop end-to-end suite
# (tests/e2e/desktop_e2e.py) runs the built application on its own Xvfb display with openbox,
# drives it with real input through a whole fill against the shop's TDS test server, in the light
# and then the dark theme, and saves the screen at each step into docs/screenshots/<step>-light.png
# and <step>-dark.png. It fails, like the test, when a check along the way fails.
# Usage: scripts/screenshots.sh
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
bash scripts/setup.sh

# A build folder of its own, unless one is named (an existing build is used as it is configured).
build=${VINTRELL_SCREENS_BUILD_DIR:-$root/build/screens}
if [ ! -f "$build/build.ninja" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVINTRELL_FUZZ=OFF >/dev/null
fi
cmake --build "$build" -j "${VINTRELL_JOBS:-$(nproc)}" --target vintrell-sql-plentor desktop_e2e_server

# The suite makes its own sandboxed home, display and server; a keyring is not needed, since
# nothing asks to remember a password.
mkdir -p docs/screenshots
python3 tests/e2e/desktop_e2e.py --app "$build/app/vintrell-sql-plentor" \
  --server "$build/tests/e2e/desktop_e2e_server" --screenshots "$root/docs/screenshots"
echo "Screenshots written to docs/screenshots."
