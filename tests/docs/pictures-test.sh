#!/usr/bin/env bash
# The pictures in docs/ are the ones `make pictures` takes: after program.pictures.win64 and
# setup.pages have taken them afresh, each picture of docs/ has its fresh copy, with the same
# pixels. The pictures carry no metadata (no time stamps), so a retake is the same file; the
# pixels are compared all the same, so that only what a reader sees can fail this.
#   pictures-test.sh SOURCE_DIR PICTURE_FOLDER...
set -u
top=$(realpath "${1:?usage: pictures-test.sh SOURCE_DIR PICTURE_FOLDER...}")
shift
. "$top/tests/lib/checks.sh"

declare -A fresh=()
for folder in "$@"; do
  for picture in "$folder"/*.png; do
    [ -f "$picture" ] && fresh[$(basename "$picture")]=$picture
  done
done
for doc in "$top"/docs/*.png; do
  name=$(basename "$doc")
  picture=${fresh[$name]:-}
  if [ -z "$picture" ]; then
    fail "docs/$name: no picture of that name was taken (in $*)"
  elif cmp -s "$doc" "$picture"; then
    pass "docs/$name: the same file as taken"
  else
    # compare prints the count of differing pixels on stderr; 0 is the same picture.
    differing=$(compare -metric AE "$doc" "$picture" null: 2>&1)
    if [ "$differing" = 0 ]; then
      pass "docs/$name: the same pixels as taken, in other bytes"
    else
      fail "docs/$name: ${differing} pixels differ from $picture; make pictures retakes it"
    fi
  fi
  unset "fresh[$name]"
done
for name in "${!fresh[@]}"; do
  fail "${fresh[$name]}: taken, but docs/ has no $name"
done
finish
