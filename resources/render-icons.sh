#!/usr/bin/env bash
# Renders the PNG sizes of the program's icon from quorvel.svg. The PNGs are kept in
# the repository, so building needs no SVG renderer; run this after changing the SVG.
set -euo pipefail
cd "$(dirname "$0")"
for size in 16 32 48 64 128 256; do
  convert -background none -density 96 quorvel.svg -resize "${size}x${size}" \
    -depth 8 -strip "icons/quorvel-${size}.png"
done
