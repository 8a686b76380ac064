#!/usr/bin/env bash
# Checks in the linker's map that the build's binding of the C++ runtime's throw helpers took
# effect: each helper is the framework's function, and neither the runtime's own helpers nor the
# standard exception classes and the old string they bring are linked.
#   check-runtime.sh MAP HELPER=FUNCTION...
set -u
[ $# -ge 2 ] || { echo "usage: check-runtime.sh MAP HELPER=FUNCTION..." >&2; exit 2; }
map=$1
shift
# shellcheck source=tests/lib/checks.sh
. "$(dirname "${BASH_SOURCE[0]}")/../lib/checks.sh"

[ -f "$map" ] || die "no such file: $map"
# On i686 every C and C++ name carries a leading underscore.
bound() { grep -qE "^ +0x[0-9a-f]+ +_?$1 = _?$2\$" "$map"; }
unlinked() { ! grep -qF "libstdc++.a($1)" "$map"; }
for binding in "$@"; do
  helper=${binding%=*} own=${binding#*=}
  check "$helper is $own" bound "$helper" "$own"
done
for member in functexcept.o cow-stdexcept.o cow-string-inst.o string-inst.o; do
  check "the runtime's $member is not linked" unlinked "$member"
done
finish
