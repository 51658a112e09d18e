#!/usr/bin/env bash
# Remakes the report fonts in frontend/src/export/fonts from Debian's fonts: DejaVu Sans
# (fonts-dejavu-core) for Latin, Greek, Cyrillic, Hebrew and Arabic with Arabic's contextual
# forms; Droid Sans Fallback (fonts-droid-fallback) for Chinese and Japanese; Baekmuk Dotum
# (fonts-baekmuk) for Korean; Symbola (fonts-symbola) for emoji and symbols. No hinting and no layout tables: the PDF writer places
# glyphs by their advance widths alone and picks Arabic's forms itself. Needs those packages and
# fonttools; the build and the tests only read the results.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=$root/frontend/src/export/fonts
subset() { # source, code point ranges, output name
  pyftsubset "$1" --unicodes="$2" --layout-features='' \
    --drop-tables+=GSUB,GPOS,GDEF,kern,MATH,FFTM,vhea,vmtx --no-hinting \
    --name-IDs='*' --name-legacy --name-languages='*' --notdef-outline \
    --output-file="$out/$3.ttf"
}
join() { local IFS=,; echo "$*"; }

dejavu=(
  U+0000-024F   # Basic Latin, Latin-1, Latin Extended-A and -B
  U+0250-036F   # IPA, spacing modifiers, combining diacritical marks
  U+0370-03FF   # Greek and Coptic
  U+0400-052F   # Cyrillic and its supplement
  U+0590-05FF   # Hebrew
  U+0600-06FF   # Arabic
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
  U+FB00-FB4F   # Latin and Hebrew presentation forms
  U+FB50-FDFF   # Arabic presentation forms A
  U+FE70-FEFF   # Arabic presentation forms B
  U+FFFD        # the replacement character, which marks what the fonts lack
)
cjk=(
  U+2E80-2FDF   # CJK radicals, Kangxi radicals
  U+3000-31FF   # CJK punctuation, Hiragana, Katakana, Bopomofo
  U+3200-33FF   # enclosed CJK letters, CJK compatibility
  U+3400-4DBF   # CJK Unified Ideographs Extension A
  U+4E00-9FFF   # CJK Unified Ideographs
  U+F900-FAFF   # CJK compatibility ideographs
  U+FE30-FE4F   # CJK compatibility forms
  U+FF00-FFEF   # half- and full-width forms
)
hangul=(
  U+1100-11FF   # Hangul Jamo
  U+3130-318F   # Hangul compatibility Jamo
  U+A960-A97F   # Hangul Jamo Extended-A
  U+AC00-D7FF   # Hangul syllables, Jamo Extended-B
)
symbols=(
  U+2190-21FF U+2300-23FF U+2460-24FF U+25A0-27BF U+2900-297F U+2B00-2BFF  # arrows, technical, shapes, dingbats
  U+1F000-1F0FF # game pieces
  U+1F100-1F1FF # enclosed alphanumerics, regional indicators
  U+1F300-1F6FF # pictographs, emoticons, transport
  U+1F900-1F9FF # supplemental symbols and pictographs
)
for face in DejaVuSans DejaVuSans-Bold; do
  subset "/usr/share/fonts/truetype/dejavu/$face.ttf" "$(join "${dejavu[@]}")" "$face"
done
subset /usr/share/fonts/truetype/droid/DroidSansFallbackFull.ttf "$(join "${cjk[@]}")" DroidSansFallback
subset /usr/share/fonts/truetype/baekmuk/dotum.ttf "$(join "${hangul[@]}")" BaekmukDotum
subset /usr/share/fonts/truetype/ancient-scripts/Symbola_hint.ttf "$(join "${symbols[@]}")" Symbola

# The licences travel with the fonts.
stanza() { sed -n '/^Files: \*$/,/^Files: debian/p' "$1" | sed '$d'; }
{
  echo "DejaVuSans.ttf and DejaVuSans-Bold.ttf, from Debian's fonts-dejavu-core:"
  stanza /usr/share/doc/fonts-dejavu-core/copyright
  echo
  echo "DroidSansFallback.ttf, from Debian's fonts-droid-fallback:"
  stanza /usr/share/doc/fonts-droid-fallback/copyright
  echo
  sed 's/^/ /' /usr/share/common-licenses/Apache-2.0
  echo
  echo "BaekmukDotum.ttf, from Debian's fonts-baekmuk:"
  stanza /usr/share/doc/fonts-baekmuk/copyright
  echo
  echo "Symbola.ttf, from Debian's fonts-symbola:"
  sed -n '/^Upstream Author:/,/redistributed\.$/p' /usr/share/doc/fonts-symbola/copyright
} >"$out/LICENSE"
