#!/usr/bin/env bash
# Runs a11ybus_test as a screen reader's session would see it: a virtual X display
# (Xvfb), a private session bus (dbus-run-session) and, inside them, the accessibility
# bus, which the test starts itself. Nothing of the caller's session is used: the
# buses' sockets and the X display are the run's own, and removed afterwards.
# Exit status 77 (skipped) only when no session bus can be started at all.
# Usage: run-a11ybus.sh A11YBUS_TEST QUORVEL AT_SPI_BUS_LAUNCHER [TEXT_MIB]
set -u
test_program=$1 quorvel=$2 launcher=$3 text_mib=${4:-48}

skip() { echo "a11ybus: SKIP: $*"; exit 77; }
command -v dbus-run-session >/dev/null || skip "dbus-run-session not found (package dbus-daemon)"
[[ -x $launcher ]] || skip "$launcher not found (package at-spi2-core)"
if ! command -v Xvfb >/dev/null; then
    echo "a11ybus: FAIL: Xvfb not found: scripts/install-deps.sh test installs it"
    exit 1
fi

run_dir=$(mktemp -d "${TMPDIR:-/tmp}/quorvel-a11ybus.XXXXXX") || exit 1
chmod 700 "$run_dir"
xvfb=
cleanup() {
    [[ -n $xvfb ]] && kill "$xvfb" 2>/dev/null && wait "$xvfb" 2>/dev/null
    rm -rf "$run_dir"
}
trap cleanup EXIT

# The bus launcher puts the accessibility bus's socket below XDG_RUNTIME_DIR; settings
# are read from memory, so that no user's settings take part.
export XDG_RUNTIME_DIR=$run_dir GSETTINGS_BACKEND=memory
unset DBUS_SESSION_BUS_ADDRESS AT_SPI_BUS_ADDRESS

dbus-run-session -- true 2>"$run_dir/dbus.log" ||
    skip "no session bus can be started: $(head -c 500 "$run_dir/dbus.log")"

# Xvfb picks a free display and writes its number once it accepts clients.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$run_dir/display" \
    2>"$run_dir/xvfb.log" &
xvfb=$!
for _ in $(seq 300); do
    [[ -s $run_dir/display ]] && break
    kill -0 "$xvfb" 2>/dev/null || break
    sleep 0.1
done
if [[ ! -s $run_dir/display ]]; then
    echo "a11ybus: FAIL: Xvfb did not start:"; cat "$run_dir/xvfb.log"
    exit 1
fi
export DISPLAY=:$(head -n 1 "$run_dir/display")

dbus-run-session -- "$test_program" "$quorvel" "$launcher" "$text_mib"
