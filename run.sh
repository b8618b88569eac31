#!/usr/bin/env bash
# Installs what is missing, builds, and starts Quorvel.
set -euo pipefail
cd "$(dirname "$0")"

./scripts/install-deps.sh run
cmake --preset release >/dev/null
cmake --build --preset release --target quorvel
exec ./build/release/app/quorvel "$@"
