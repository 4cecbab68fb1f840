#!/usr/bin/env bash
# Installs what is missing, builds every module and test with AddressSanitizer and
# UndefinedBehaviorSanitizer (warnings as errors), then runs all tests with CTest inside a private
# D-Bus session that has an unlocked gnome-keyring, an Xvfb display and Qt's offscreen platform.
# Usage: scripts/test.sh [ctest arguments...], for example scripts/test.sh -L core
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
bash scripts/setup.sh

build=${VINTRELL_BUILD_DIR:-$root/build/test}
jobs=$(nproc)
# Line tables only (-g1): sanitizer reports keep their files and lines, and the build keeps to a
# few gigabytes. The modules below the UI are shared libraries here, for the same reason.
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1" \
  -DVINTRELL_SANITIZE=ON -DVINTRELL_WERROR=ON -DVINTRELL_SHARED_MODULES=ON >/dev/null
cmake --build "$build" -j "$jobs"

# Test peers from the npm registry, pinned by the lock file (none are needed to build).
if [ -f tests/peers/package.json ]; then
  (cd tests/peers && npm ci --no-audit --no-fund --silent)
fi

# Nothing a test writes may touch the real user's files.
sandbox=$(mktemp -d /tmp/vintrell-test.XXXXXX)
# The document portal a test may wake mounts a FUSE folder in the runtime folder and can still
# hold it for a moment after the session ends; a sandbox left behind must never turn the tests'
# own status into a failure.
cleanup() {
  kill ${xvfb_pid:-} 2>/dev/null || true
  fusermount3 -uz "$sandbox/runtime/doc" 2>/dev/null || fusermount -uz "$sandbox/runtime/doc" 2>/dev/null || true
  rm -rf "$sandbox" 2>/dev/null || echo "Could not remove $sandbox entirely." >&2
}
trap cleanup EXIT
mkdir -p "$sandbox/home" "$sandbox/data" "$sandbox/config" "$sandbox/runtime"
chmod 700 "$sandbox/runtime"
export HOME=$sandbox/home XDG_DATA_HOME=$sandbox/data XDG_CONFIG_HOME=$sandbox/config
export XDG_RUNTIME_DIR=$sandbox/runtime
export QT_QPA_PLATFORM=offscreen QT_QUICK_BACKEND=software
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:strict_string_checks=0
export LSAN_OPTIONS=suppressions=$root/scripts/lsan.supp:print_suppressions=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
unset VINTRELL_DIAGNOSTICS

# An X display for the clipboard tools (xclip, xsel); Qt itself stays offscreen.
display=:$(( 90 + RANDOM % 400 ))
Xvfb "$display" -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
export DISPLAY=$display

dbus-run-session -- bash -c '
  set -e
  printf x | gnome-keyring-daemon --unlock --components=secrets >/dev/null
  ctest --test-dir "$0" --output-on-failure -j "$1" "${@:2}"
' "$build" "$jobs" "$@"
