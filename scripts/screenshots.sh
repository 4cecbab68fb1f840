#!/usr/bin/env bash
# Renders every window offscreen, light and dark, into docs/screenshots/<window>-light.png and
# <window>-dark.png, through the same render checks the tests run (which also fail on any QML
# warning). A window joins by being rendered in one of the programs listed below.
# Usage: scripts/screenshots.sh
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
bash scripts/setup.sh

# The render programs, each with the test functions that render (all of it when none is named).
renders=(
  "tests/desktop/desktop_windows_qtest renders"
  "tests/desktop/desktop_styles_qtest rendersWithoutWarnings"
  "tests/desktop/desktop_chrome_qtest"
  "tests/app/app_mainframe_qtest renders"
  "tests/app/app_windows_qtest renders"
  "tests/app/assistant/app_assistantsettingswindow_qtest renders"
  "tests/app/assistant/app_assistantpanel_qtest renders"
  "tests/app/app_pickdatabase_qtest renders"
)

# A build folder of its own, unless one is named (an existing build is used as it is configured).
build=${VINTRELL_SCREENS_BUILD_DIR:-$root/build/screens}
if [ ! -f "$build/build.ninja" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
targets=()
for entry in "${renders[@]}"; do
  program=${entry%% *}
  targets+=("$(basename "$program")")
done
cmake --build "$build" -j "${VINTRELL_JOBS:-$(nproc)}" --target "${targets[@]}"

sandbox=$(mktemp -d /tmp/vintrell-screens.XXXXXX)
trap 'rm -rf "$sandbox"' EXIT
mkdir -p "$sandbox/home" "$sandbox/runtime"
chmod 700 "$sandbox/runtime"
export HOME=$sandbox/home XDG_RUNTIME_DIR=$sandbox/runtime
export QT_QPA_PLATFORM=offscreen QT_QUICK_BACKEND=software
# In a sanitizer build, leaks are the tests' business, not the pictures'.
export ASAN_OPTIONS=detect_leaks=0
export SCREENSHOT_DIR=$root/docs/screenshots
mkdir -p "$SCREENSHOT_DIR"
for entry in "${renders[@]}"; do
  # shellcheck disable=SC2086
  "$build"/$entry
done
echo "Screenshots written to docs/screenshots."
