#!/usr/bin/env bash
# Tests icontool: the exact bytes of a known picture's icon, and where and how each input fault is reported.
# Usage: icontool-test.sh ICONTOOL
set -u
tool=$(realpath "${1:?usage: icontool-test.sh ICONTOOL}")
top=$(realpath "$(dirname "${BASH_SOURCE[0]}")/../..")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1

# shellcheck source=tests/lib/checks.sh
. "$top/tests/lib/checks.sh"
bytes() { od -An -v -tx1 -j "$2" -N "$3" "$1" | tr -s ' \n' ' ' | sed 's/^ //; s/ $//'; }

# The reference picture: line 1 [palette], lines 2-5 colours, line 6 [pixels], rows on lines 7-38.
# Coloured pixels sit in three corners and at (5,15); everything else is '.'.
dots=................................
{
  printf '%s\n' '[palette]' 'R = #FF000080' 'G = #00ff00' 'B = #0000FFFF' 'z = #12345600' '[pixels]'
  printf '%s\n' "R${dots:2}G"
  for y in $(seq 1 30); do
    if [ "$y" -eq 15 ]; then printf '%s\n' ".....z${dots:6}"; else printf '%s\n' "$dots"; fi
  done
  printf '%s\n' "B${dots:1}"
} > good.txt

"$tool" good.txt good.ico
expect "exit status, valid picture" 0 $?
expect "file size" 4286 "$(wc -c < good.ico)"
# Pixel (x,y) is at 62 + (31-y)*128 + 4x; its mask row at 4158 + (31-y)*4.
while IFS='|' read -r label offset length expected; do
  expect "$label" "$expected" "$(bytes good.ico "$offset" "$length")"
done <<'EOF'
ICONDIR: reserved, type icon, one image|0|6|00 00 01 00 01 00
ICONDIRENTRY: 32x32, no palette, 1 plane, 32 bpp, 4264 bytes at 22|6|16|20 20 00 00 01 00 20 00 a8 10 00 00 16 00 00 00
BITMAPINFOHEADER: 32 wide, 64 high (with mask), 1 plane, 32 bpp, BI_RGB, 4224 bytes|22|40|28 00 00 00 20 00 00 00 40 00 00 00 01 00 20 00 00 00 00 00 80 10 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00
pixel (0,31) comes first, as BGRA|62|4|ff 00 00 ff
pixel (1,31) transparent|66|4|00 00 00 00
pixel (0,0) keeps its alpha 80|4030|4|00 00 ff 80
pixel (31,0) lowercase hex, alpha defaults to FF|4154|4|00 ff 00 ff
pixel (5,15) alpha 0 keeps its colour|2130|4|56 34 12 00
mask row 31: only x=0 opaque|4158|4|7f ff ff ff
mask row 15: alpha 0 counts as transparent|4222|4|ff ff ff ff
mask row 0: x=0 and x=31 opaque|4282|4|7f ff ff fe
EOF

"$tool" good.txt again.ico
cmp -s good.ico again.ico
expect "same picture, same bytes" 0 $?

# Accepted variations of the same picture must give the same bytes.
while IFS='|' read -r label edit; do
  sed "$edit" good.txt > variant.txt
  rm -f variant.ico
  "$tool" variant.txt variant.ico && cmp -s good.ico variant.ico
  expect "$label" 0 $?
done <<'EOF'
CRLF line ends|s/$/\r/
comments and blank lines among rows|20i \  # a comment\n\n#another
blanks around palette entries and sections|2s/.*/  R=#FF000080  /; 6s/$/ /
EOF

# An independent reader must see the same picture, right way up.
if convert -version 2>/dev/null | grep -q ImageMagick; then
  pixels=$(convert good.ico -depth 8 txt:- 2>/dev/null)
  for expected in '0,0:.*#FF000080' '31,0:.*#00FF00FF' '0,31:.*#0000FFFF' '1,0:.*#00000000'; do
    grep -q "^$expected" <<<"$pixels"
    expect "ImageMagick reads $expected" 0 $?
  done
else
  echo "note: ImageMagick not found; its cross-check did not run"
fi

# Faults: each edit of the reference picture must give exactly this first diagnostic and no output.
while IFS='|' read -r label edit expected; do
  sed "$edit" good.txt > bad.txt
  rm -f bad.ico
  "$tool" bad.txt bad.ico 2> stderr.txt
  expect "$label: exit status" 1 $?
  expect "$label: message" "bad.txt:$expected" "$(head -n 1 stderr.txt)"
  expect "$label: nothing written" "" "$(ls bad.ico* 2>/dev/null)"
done <<'EOF'
row too short|10s/.$//|10:32: row is 31 characters wide; expected 32
row too long|10s/$/R/|10:33: row is 33 characters wide; expected 32
unknown character|12s/^...../&Q/|12:6: unknown character 'Q' (not in [palette])
byte outside ASCII|12s/^./\xc3\xa9/|12:1: unknown character '\xC3' (not in [palette])
tab in a row|12s/^./\t/|12:1: unknown character '\x09' (not in [palette])
too few rows|38d|38:1: expected 32 pixel rows, found 31
too many rows|38p|39:1: more than 32 pixel rows
no pixels section|6,$d|6:1: missing [pixels] section
empty file|1,$d|1:1: missing [pixels] section
colour before palette|1i x = #000000|1:1: expected [palette] before the first colour
unknown section|6s/.*/[pixel]/|6:1: unknown section '[pixel]'
palette after pixels|7i [palette]|7:1: sections must be [palette] then [pixels], each once
bad hex digit|3s/.*/G = #00fg00/|3:9: bad colour: 'g' is not a hex digit
five hex digits|3s/.*/G = #00ff0/|3:5: bad colour: expected 6 or 8 hex digits after '#', found 5
seven hex digits|3s/.*/G = #00ff00f/|3:5: bad colour: expected 6 or 8 hex digits after '#', found 7
colour without #|3s/.*/G = 00ff00/|3:5: expected a colour #RRGGBB or #RRGGBBAA
missing =|3s/.*/G #00ff00/|3:3: expected '=' after the palette character
text after colour|3s/$/ x/|3:13: unexpected text after the colour
dot redefined|3s/.*/. = #00ff00/|3:1: '.' is always transparent and cannot be redefined
reserved palette character|3s/.*/= = #00ff00/|3:1: '=' cannot be a palette character
character defined twice|4s/.*/R = #000000/|4:1: 'R' is already defined on line 2
EOF

# The end of an unterminated last line is where a missing row is reported.
sed '38d' good.txt | head -c -1 > bad.txt
"$tool" bad.txt bad.ico 2> stderr.txt
expect "unterminated last line" "bad.txt:37:33: expected 32 pixel rows, found 31" "$(cat stderr.txt)"

# All faults are reported in one run, in file order.
sed '3s/.*/G = #00fg00/; 10s/.$//' good.txt > bad.txt
"$tool" bad.txt bad.ico 2> stderr.txt
expect "every fault reported" "bad.txt:3:9: bad colour: 'g' is not a hex digit|bad.txt:10:32: row is 31 characters wide; expected 32" \
  "$(paste -sd '|' stderr.txt)"

# The setup's side picture: 164x314 at 24 bpp, rows of 492 bytes bottom-up after a 54-byte header;
# the picture four times its size with its top left at (18,48), over a gradient that starts at
# #FFF0C0. Pixel (x,y) is at 54 + (313-y)*492 + 3x, blue first.
"$tool" --setup-picture good.txt good.bmp
expect "setup picture: exit status" 0 $?
expect "setup picture: file size" 154542 "$(wc -c < good.bmp)"
while IFS='|' read -r label offset length expected; do
  expect "setup picture: $label" "$expected" "$(bytes good.bmp "$offset" "$length")"
done <<'EOF'
BITMAPFILEHEADER|0|14|42 4d ae 5b 02 00 00 00 00 00 36 00 00 00
BITMAPINFOHEADER: 164x314, 1 plane, 24 bpp, BI_RGB, image size|14|24|28 00 00 00 a4 00 00 00 3a 01 00 00 01 00 18 00 00 00 00 00 78 5b 02 00
top left corner: the gradient's first colour|154050|3|c0 f0 ff
half-transparent red over the gradient, four pixels wide|130488|12|64 79 ff 64 79 ff 64 79 ff 64 79 ff
opaque green, top right of the picture|130860|3|00 ff 00
the pixel after it: the gradient again|130872|3|c9 f2 ff
EOF
sed '3s/.*/G = #00fg00/; 10s/.$//' good.txt > bad.txt
"$tool" --setup-picture bad.txt bad.bmp 2> stderr.txt
expect "setup picture: faults reported as for an icon" "bad.txt:3:9: bad colour: 'g' is not a hex digit|bad.txt:10:32: row is 31 characters wide; expected 32" \
  "$(paste -sd '|' stderr.txt)"
expect "setup picture: nothing written for a faulty picture" no "$([ -e bad.bmp ] && echo yes || echo no)"

# Command line and file system faults.
"$tool" good.txt 2> /dev/null
expect "one argument: usage status" 2 $?
"$tool" missing.txt out.ico 2> stderr.txt
expect "missing input: status" 1 $?
expect "missing input: message" "icontool: cannot open 'missing.txt': No such file or directory" "$(cat stderr.txt)"
"$tool" good.txt no-such-dir/out.ico 2> stderr.txt
expect "unwritable output: status" 1 $?
grep -q "^icontool: cannot write 'no-such-dir/out.ico.tmp'" stderr.txt
expect "unwritable output: message" 0 $?

finish
