#!/bin/sh
# Renders every SVG under console/res/ into one contact sheet for visual checking:
#   row groups at 32 px and at 64 px, each file labelled with its name.
# Needs rsvg-convert (librsvg2-bin) and montage (ImageMagick).
# Usage: sh console/res/render_preview.sh [output.png]
set -e
HERE=$(cd "$(dirname "$0")" && pwd)
OUT=${1:-/tmp/arvenza_icons_preview.png}
TMP=$(mktemp -d /tmp/arvenza_preview.XXXXXX)
trap 'rm -rf "$TMP"' EXIT

command -v rsvg-convert >/dev/null || { echo "rsvg-convert missing (apt-get install -y librsvg2-bin)"; exit 1; }
command -v montage >/dev/null || { echo "montage missing (apt-get install -y imagemagick)"; exit 1; }

render_group() { # $1 = size, $2.. = svg files; prints png paths
    size=$1; shift
    for svg in "$@"; do
        mkdir -p "$TMP/$size"
        png="$TMP/$size/$(basename "$svg" .svg).png"
        rsvg-convert -w "$size" -h "$size" -a "$svg" -o "$png"
        echo "$png"
    done
}

ICONS=$(find "$HERE/icons" -name '*.svg' | sort)
for size in 32 64; do
    # shellcheck disable=SC2086
    render_group "$size" $ICONS > "$TMP/list$size"
    # label with the short file name
    montage -font DejaVu-Sans -pointsize 9 -background '#ffffff' \
        -label '%t' -tile 10x -geometry "$((size > 48 ? size : 48))x$((size+4))+6+4" \
        $(cat "$TMP/list$size") "$TMP/sheet$size.png"
    # same sheet on a mid-grey backdrop (toolbar / dark theme check)
    montage -font DejaVu-Sans -pointsize 9 -background '#5b6470' -fill '#ffffff' \
        -label '%t' -tile 10x -geometry "$((size > 48 ? size : 48))x$((size+4))+6+4" \
        $(cat "$TMP/list$size") "$TMP/dark$size.png"
done

# large pictures at their natural size
LARGE=""
for svg in "$HERE"/images/*.svg; do
    [ -f "$svg" ] || continue
    rsvg-convert "$svg" -o "$TMP/$(basename "$svg" .svg).png"
    LARGE="$LARGE $TMP/$(basename "$svg" .svg).png"
done
PARTS="$TMP/sheet32.png $TMP/dark32.png $TMP/sheet64.png $TMP/dark64.png"
if [ -n "$LARGE" ]; then
    # shellcheck disable=SC2086
    montage -font DejaVu-Sans -pointsize 10 -label '%t' -background '#ffffff' \
        -tile 3x -geometry +10+6 $LARGE "$TMP/large.png"
    PARTS="$PARTS $TMP/large.png"
fi
# shellcheck disable=SC2086
convert -background '#ffffff' $PARTS -append "$OUT"
echo "wrote $OUT"
