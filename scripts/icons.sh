#!/usr/bin/env bash
# Renders the application icon's PNG sizes from its SVG with ImageMagick (run by hand after the
# SVG changes; the PNGs are committed, so a build needs no SVG renderer).
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/../app/icons"
for size in 16 24 32 48 64 128 256; do
  convert -background none -density 384 vintrell-sql-plentor.svg -resize "${size}x${size}" -strip \
    "vintrell-sql-plentor-$size.png"
done
