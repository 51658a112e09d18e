#!/usr/bin/env bash
# Remakes the report fonts in frontend/src/export/fonts from Debian's fonts-dejavu-core: every
# Latin, Greek and Cyrillic block, the punctuation and symbols a report may use, no hinting and
# no layout tables (the PDF writer places glyphs by their advance widths alone). Needs the
# Debian packages fonts-dejavu-core and fonttools; the build and the tests only read the results.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
src=/usr/share/fonts/truetype/dejavu
out=$root/frontend/src/export/fonts
blocks=(
  U+0000-024F   # Basic Latin, Latin-1, Latin Extended-A and -B
  U+0250-036F   # IPA, spacing modifiers, combining diacritical marks
  U+0370-03FF   # Greek and Coptic
  U+0400-052F   # Cyrillic and its supplement
  U+1C80-1C8F   # Cyrillic Extended-C
  U+1D00-1DBF   # phonetic extensions
  U+1E00-1FFF   # Latin Extended Additional, Greek Extended
  U+2000-22FF   # punctuation, super- and subscripts, currency, letterlike, number forms, arrows, maths
  U+2460-24FF   # enclosed alphanumerics
  U+25A0-25FF   # geometric shapes
  U+2C60-2C7F   # Latin Extended-C
  U+2DE0-2DFF   # Cyrillic Extended-A
  U+A640-A69F   # Cyrillic Extended-B
  U+A720-A7FF   # Latin Extended-D
  U+FB00-FB06   # Latin ligatures
  U+FFFD        # the replacement character, which marks what the font lacks
)
unicodes=$(IFS=,; echo "${blocks[*]}")
for face in DejaVuSans DejaVuSans-Bold; do
  pyftsubset "$src/$face.ttf" --unicodes="$unicodes" --layout-features='' \
    --drop-tables+=GSUB,GPOS,GDEF,kern,MATH,FFTM --no-hinting \
    --name-IDs='*' --name-legacy --name-languages='*' --notdef-outline \
    --output-file="$out/$face.ttf"
done
# The licence travels with the fonts.
sed -n '/^Files: \*$/,/^Files: debian/p' /usr/share/doc/fonts-dejavu-core/copyright | sed '$d' >"$out/LICENSE"
