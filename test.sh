#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test headless.
# Usage: ./test.sh [preset]   (release by default; "asan" for the sanitizer build)
set -euo pipefail
cd "$(dirname "$0")"
preset=${1:-release}

./scripts/install-deps.sh test
cmake --preset "$preset"
cmake --build --preset "$preset"
QT_QPA_PLATFORM=offscreen ctest --preset "$preset" -j "$(nproc)"
