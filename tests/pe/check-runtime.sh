#!/usr/bin/env bash
# Checks in the linker's map that the build's binding of the C++ runtime's throw helpers took
# effect: each helper is the framework's function, and neither the runtime's own helpers nor the
# standard exception classes and the old string they bring are linked.
#   check-runtime.sh MAP HELPER=FUNCTION...
set -u
[ $# -ge 2 ] || { echo "usage: check-runtime.sh MAP HELPER=FUNCTION..." >&2; exit 2; }
map=$1
shift
[ -f "$map" ] || { echo "FAIL no such file: $map"; exit 1; }
failures=0
for binding in "$@"; do
  helper=${binding%=*} own=${binding#*=}
  # On i686 every C and C++ name carries a leading underscore.
  if grep -qE "^ +0x[0-9a-f]+ +_?$helper = _?$own\$" "$map"; then
    echo "ok   $helper is $own"
  else
    echo "FAIL $helper is not bound to $own"
    failures=$((failures + 1))
  fi
done
for member in functexcept.o cow-stdexcept.o cow-string-inst.o string-inst.o; do
  if grep -qF "libstdc++.a($member)" "$map"; then
    echo "FAIL the runtime's $member is linked"
    failures=$((failures + 1))
  else
    echo "ok   no $member"
  fi
done
exit $((failures > 0))
