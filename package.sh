#!/usr/bin/env bash
# Builds the Debian package build/package/quorvel_<version>_<arch>.deb from this tree,
# with Debian's build flags (hardening included), and runs lintian on it.
# Install it with: sudo apt-get install ./build/package/quorvel_*.deb
set -euo pipefail
cd "$(dirname "$0")"

# dpkg-dev (dpkg-shlibdeps, dpkg-buildflags), file and lintian come with the test set.
./scripts/install-deps.sh test

# The flags Debian builds its own packages with, every hardening feature on; no -g,
# since the programs are stripped and no debug package is made.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all DEB_CXXFLAGS_MAINT_STRIP=-g
cxxflags="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)"
ldflags=$(dpkg-buildflags --get LDFLAGS)

build=build/package
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DQUORVEL_TESTS=OFF -DQUORVEL_BENCHMARKS=OFF \
  -DCMAKE_CXX_FLAGS="$cxxflags" -DCMAKE_EXE_LINKER_FLAGS="$ldflags"
cmake --build "$build"
rm -f "$build"/quorvel_*.deb
(cd "$build" && cpack -G DEB)

deb=$(ls "$build"/quorvel_*.deb)
lintian --fail-on error,warning "$deb"
echo "$deb"
