#!/usr/bin/env bash
# Runs clang-tidy (with the root's .clang-tidy) or cppcheck over the project's own sources, as the
# compile databases of the native tree, the sanitized build and the x86-64 MinGW build list them.
# Usage: static-check.sh tidy|cppcheck SOURCE_DIR NATIVE_BUILD CHECKS_BUILD WIN64_BUILD
set -euo pipefail
tool=$1 source=$2 native=$3 checks=$4 win64=$5

# The translation units of one database under the source tree (not generated ones).
units() {
  local file
  grep -o '"file": *"[^"]*"' "$1/compile_commands.json" | sed 's/.*"\([^"]*\)"$/\1/' |
    while read -r file; do
      case $file in "$source"/build/*) continue ;; "$source"/*.cpp) echo "$file" ;; esac
    done | sort -u
}

# Each file once, checked as its first database compiles it.
native_units=$(units "$native")
checks_units=$(comm -23 <(units "$checks") <(echo "$native_units"))
win64_units=$(comm -23 <(units "$win64") <(sort -u <(echo "$native_units") <(echo "$checks_units")))

case $tool in
  tidy)
    # The MinGW compiler's own headers, which clang does not find by itself; gcc's link-time
    # optimisation flags, some of which clang does not know.
    gcc_dir=$(ls -d /usr/lib/gcc/x86_64-w64-mingw32/*-win32 | head -n1)
    mingw=(--extra-arg-before=--driver-mode=g++ --extra-arg-before=--target=x86_64-w64-mingw32
      "--extra-arg=-isystem$gcc_dir/include/c++" "--extra-arg=-isystem$gcc_dir/include/c++/x86_64-w64-mingw32"
      --extra-arg=-isystem/usr/x86_64-w64-mingw32/include --extra-arg=-Wno-ignored-optimization-argument)
    status=0
    echo "$native_units" | xargs -r -P 2 -n 4 clang-tidy --quiet -p "$native" 2>/dev/null || status=1
    echo "$checks_units" | xargs -r -n 4 clang-tidy --quiet -p "$checks" 2>/dev/null || status=1
    echo "$win64_units" | xargs -r -P 2 -n 4 clang-tidy --quiet -p "$win64" "${mingw[@]}" 2>/dev/null || status=1
    count=$(printf '%s\n' $native_units $checks_units $win64_units | wc -l)
    ((status == 0)) && echo "clang-tidy: $count files clean"
    exit $status
    ;;
  cppcheck)
    common=(--enable=warning,performance,portability --inline-suppr --error-exitcode=1
      --suppress=missingIncludeSystem --quiet --template=gcc)
    cd "$source"
    status=0
    # shellcheck disable=SC2086
    cppcheck "${common[@]}" --library=googletest -I framework/core -I src -I tests/unit \
      -DNOTIFIER_FORM_FILE='"Unit1.form"' $native_units $checks_units || status=1
    # shellcheck disable=SC2086
    cppcheck "${common[@]}" --library=windows --platform=win64 -D_WIN32 -DUNICODE -D_UNICODE \
      -I framework/core -I framework/win32 -I src -I tests/probe -I tests/program -I tests/win $win64_units || status=1
    count=$(printf '%s\n' $native_units $checks_units $win64_units | wc -l)
    ((status == 0)) && echo "cppcheck: $count files clean"
    exit $status
    ;;
  *)
    echo "usage: $0 tidy|cppcheck SOURCE_DIR NATIVE_BUILD CHECKS_BUILD WIN64_BUILD" >&2
    exit 2
    ;;
esac
