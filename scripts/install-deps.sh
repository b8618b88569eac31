#!/usr/bin/env bash
# Installs the Debian packages that Quorvel needs; does nothing when all are present.
# Usage: scripts/install-deps.sh [run|test]
#   run   what building and starting the program needs (the default)
#   test  that, and what the tests, the benchmarks, a look at the real window and
#         the Debian package (./package.sh) need
set -euo pipefail

run_packages=(
  cmake ninja-build g++ pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-qpa-plugins libgl-dev
  libgmp-dev libboost-dev zlib1g-dev
  fonts-liberation2
)
test_packages=(
  libgtest-dev libbenchmark-dev xvfb xauth fonts-dejavu-core
  desktop-file-utils appstream clang-format xxd qt6-base-private-dev
  dpkg-dev file lintian dbus-daemon at-spi2-core
  srecord gdb gcc python3 bsdextrautils rhash
)

case "${1:-run}" in
  run) packages=("${run_packages[@]}") ;;
  test) packages=("${run_packages[@]}" "${test_packages[@]}") ;;
  *) echo "usage: $0 [run|test]" >&2; exit 2 ;;
esac

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$p")
done

if ((${#missing[@]} == 0)); then
  exit 0
fi

if [[ $(id -u) -ne 0 ]]; then
  if command -v sudo >/dev/null 2>&1; then
    SUDO=sudo
  else
    echo "install-deps: missing packages (${missing[*]}) and not root" >&2
    exit 1
  fi
else
  SUDO=
fi

echo "install-deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
