#!/usr/bin/env bash
# Takes the user guide's pictures anew from a demo catalogue and puts them, cropped and squeezed,
# into docs/help/Tarvix/img. Run from the project's root after a build (scripts/build.sh).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build"
pictures="$root/docs/help/Tarvix/img"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# the pictures' tools besides the build's: a display for looking at windows, a cropper, a PNG squeezer
"$root/scripts/install-deps.sh" xvfb xauth imagemagick pngquant
"$build/tarvix-data" demo "$work/program/data" >/dev/null
ln -s "$build/docs" "$work/program/docs"
QT_QPA_PLATFORM=offscreen "$build/tarvix-shots" "$work/program" "$work/shots"

cd "$work/shots"
convert main.png -filter Lanczos -resize 800x "$pictures/main.png"
convert search.png -crop 660x345+0+0 +repage "$pictures/search.png"
for report in report1 report2; do
    convert "$report.png" -crop 796x340+0+0 +repage "$pictures/$report.png"
    convert "$report-preview.png" -crop 796x620+0+0 +repage "$pictures/$report-preview.png"
done
convert report1-matrix.png -crop 796x620+0+0 +repage "$pictures/report1-matrix.png"
cp groups.png suppliers.png params.png import.png sheetimport.png quantity.png about.png "$pictures/"
cd "$pictures"
pngquant --force --ext .png --quality 65-95 --speed 1 --strip ./*.png
ls -l "$pictures"
