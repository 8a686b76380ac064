#!/usr/bin/env bash
# Runs clang-tidy (with the root's .clang-tidy) or cppcheck over the project's own sources, as the
# compile databases of the native tree, the sanitized build and the x86-64 MinGW build list them.
#   static-check.sh list SOURCE_DIR NATIVE_BUILD CHECKS_BUILD WIN64_BUILD
#       the translation units, one a line: the build whose database compiles it, and the file
#   static-check.sh tidy SOURCE_DIR NATIVE_BUILD CHECKS_BUILD WIN64_BUILD [FILE...]
#       clang-tidy over the given files (all without any); clang's path analyzer only over the
#       program, the framework and the tools
#   static-check.sh cppcheck SOURCE_DIR NATIVE_BUILD CHECKS_BUILD WIN64_BUILD [native|windows]
#       cppcheck over the portable sources and their tests, or the Windows ones (both without
#       either); each set in one run, so that its checks across files still see every file
set -euo pipefail
usage="usage: $0 list|tidy|cppcheck SOURCE_DIR NATIVE_BUILD CHECKS_BUILD WIN64_BUILD [FILE...|native|windows]"
[ $# -ge 5 ] || { echo "$usage" >&2; exit 2; }
tool=$1 source=$2 native=$3 checks=$4 win64=$5
shift 5
# shellcheck source=tests/lib/checks.sh
. "$(dirname "${BASH_SOURCE[0]}")/../lib/checks.sh"

# The translation units of one database under the source tree (not generated ones).
units() {
  local file
  [ -r "$1/compile_commands.json" ] || { echo "static-check: no $1/compile_commands.json: build first" >&2; return 1; }
  grep -o '"file": *"[^"]*"' "$1/compile_commands.json" | sed 's/.*"\([^"]*\)"$/\1/' |
    while read -r file; do
      case $file in "$source"/build/*) continue ;; "$source"/*.cpp) echo "$file" ;; esac
    done | sort -u
}

# Each file once, checked as its first database compiles it.
native_units=$(units "$native")
checks_units=$(comm -23 <(units "$checks") <(echo "$native_units"))
win64_units=$(comm -23 <(units "$win64") <(sort -u <(echo "$native_units") <(echo "$checks_units")))
# The build ("native", "checks" or "win64") whose database compiles a file.
build_of() {
  grep -qxF -- "$1" <<<"$native_units" && { echo native; return; }
  grep -qxF -- "$1" <<<"$checks_units" && { echo checks; return; }
  grep -qxF -- "$1" <<<"$win64_units" && { echo win64; return; }
  return 1
}

# The file's compile commands in a database, each way of compiling it once. A file built into
# several programs (the program's entry into its failing copies) has a command for each, and
# clang-tidy would analyse it once for every one: commands whose preprocessed text and flags
# (besides the object file and include folders) are the same compile the same code.
distinct_commands() {
  perl -MJSON::PP -e '
    use strict;
    use warnings;
    my ($database, $file) = @ARGV;
    open(my $in, "<", $database) or die "static-check: cannot read $database\n";
    my $entries = decode_json(do { local $/; <$in> });
    my (%seen, @kept);
    for my $entry (grep { $_->{file} eq $file } @$entries) {
      my $command = $entry->{command} // die "static-check: $database lists $file without a command\n";
      (my $flags = $command) =~ s/ -o \S+/ /;
      (my $text = $flags) =~ s/ -c (\S+)$/ -E $1/ or die "static-check: cannot read the command for $file\n";
      $flags =~ s/ -I\S+//g;
      open(my $cpp, "-|", "cd \Q$entry->{directory}\E && $text -o - 2>/dev/null") or die;
      my $preprocessed = do { local $/; <$cpp> };
      close($cpp) or die "static-check: preprocessing $file failed: $text\n";
      push @kept, $entry unless $seen{$flags . "\0" . $preprocessed}++;
    }
    @kept or die "static-check: $database has no command for $file\n";
    print JSON::PP->new->canonical->pretty->encode(\@kept);
  ' "$1" "$2"
}

case $tool in
  list)
    for build in native checks win64; do
      units_var=${build}_units
      for file in ${!units_var}; do echo "$build $file"; done
    done
    ;;
  tidy)
    # The MinGW compiler's own headers, which clang does not find by itself; gcc's link-time
    # optimisation flags, some of which clang does not know.
    gcc_dir=$(ls -d /usr/lib/gcc/x86_64-w64-mingw32/*-win32 | head -n1)
    mingw=(--extra-arg-before=--driver-mode=g++ --extra-arg-before=--target=x86_64-w64-mingw32
      "--extra-arg=-isystem$gcc_dir/include/c++" "--extra-arg=-isystem$gcc_dir/include/c++/x86_64-w64-mingw32"
      --extra-arg=-isystem/usr/x86_64-w64-mingw32/include --extra-arg=-Wno-ignored-optimization-argument)
    # The analyzer follows every path through a test's assertions until its budget runs out: most
    # of the checks' time, spent on code that the sanitized unit tests run anyway. The tests and
    # benchmarks keep the other checks.
    no_analyzer='--checks=-clang-analyzer-*'
    files=("$@")
    ((${#files[@]})) || mapfile -t files < <(printf '%s\n' $native_units $checks_units $win64_units)
    own=$(mktemp -d)
    trap 'rm -rf "$own"' EXIT
    for file in "${files[@]}"; do
      build=$(build_of "$file") || { fail "no compile database lists $file"; continue; }
      database=${!build}
      distinct_commands "$database/compile_commands.json" "$file" >"$own/compile_commands.json" ||
        { fail "no compile command for $file"; continue; }
      options=(--quiet -p "$own")
      case ${file#"$source"/} in framework/* | src/* | tools/*) ;; *) options+=("$no_analyzer") ;; esac
      [ "$build" != win64 ] || options+=("${mingw[@]}")
      check "clang-tidy: $file" clang-tidy "${options[@]}" "$file" 2>/dev/null
    done
    finish
    ;;
  cppcheck)
    set=${1:-both}
    common=("--enable=warning,performance,portability" --inline-suppr --error-exitcode=1
      --suppress=missingIncludeSystem --quiet --template=gcc)
    cd "$source"
    if [ "$set" == native ] || [ "$set" == both ]; then
      # shellcheck disable=SC2086
      check "cppcheck: the $(printf '%s\n' $native_units $checks_units | wc -l) portable files" \
        cppcheck "${common[@]}" --library=googletest -I framework/core -I src -I tests/unit \
        -DNOTIFIER_FORM_FILE='"Unit1.form"' $native_units $checks_units
    fi
    if [ "$set" == windows ] || [ "$set" == both ]; then
      # shellcheck disable=SC2086
      check "cppcheck: the $(printf '%s\n' $win64_units | wc -l) Windows files" \
        cppcheck "${common[@]}" --library=windows --platform=win64 -D_WIN32 -DUNICODE -D_UNICODE \
        -I framework/core -I framework/win32 -I src -I tests/probe -I tests/program -I tests/win $win64_units
    fi
    finish
    ;;
  *)
    echo "$usage" >&2
    exit 2
    ;;
esac
