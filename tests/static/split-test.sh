#!/usr/bin/env bash
# Which clang-tidy checks static-check.sh runs where: clang's path analyzer over the program, the
# framework and the tools, and over the tests and benchmarks only the other checks. A small tree
# of its own with the project's .clang-tidy: each file holds one fault that one kind of check
# finds, and must fail or pass the check as its folder says.
#   split-test.sh STATIC_CHECK SOURCE_DIR
set -u
script=${1:?usage: split-test.sh STATIC_CHECK SOURCE_DIR}
source=${2:?usage: split-test.sh STATIC_CHECK SOURCE_DIR}
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
cp "$source/.clang-tidy" "$tree/"
# shellcheck source=tests/lib/checks.sh
. "$(dirname "${BASH_SOURCE[0]}")/../lib/checks.sh"

# The faults are read by name, each row naming its own.
# A null pointer read on one of two paths: only the analyzer sees it.
# shellcheck disable=SC2034
null_read='int fault(bool given)
{
  int *value = nullptr;
  if (given)
    value = new int(1);
  const int read = *value;
  delete value;
  return read;
}'
# A string read after it was moved from: a check of its own, outside the analyzer.
# shellcheck disable=SC2034
moved_read='#include <string>
#include <utility>
std::size_t fault(std::string text)
{
  std::string kept = std::move(text);
  return kept.size() + text.size();
}'

# file, its fault, whether the check must fail, and the check that must name it
cases=(
  "framework/core/Null.cpp null_read fails clang-analyzer-core.NullDereference"
  "framework/win32/Null.cpp null_read fails clang-analyzer-core.NullDereference"
  "src/Null.cpp null_read fails clang-analyzer-core.NullDereference"
  "tools/Null.cpp null_read fails clang-analyzer-core.NullDereference"
  "tests/unit/Null.cpp null_read passes -"
  "bench/Null.cpp null_read passes -"
  "tests/unit/Moved.cpp moved_read fails bugprone-use-after-move"
  "framework/core/Moved.cpp moved_read fails bugprone-use-after-move"
)

mkdir -p "$tree/build/native" "$tree/build/checks" "$tree/build/win64"
echo '[]' >"$tree/build/checks/compile_commands.json"
echo '[]' >"$tree/build/win64/compile_commands.json"
entries=()
for row in "${cases[@]}"; do
  read -r file fault _ <<<"$row"
  mkdir -p "$tree/$(dirname "$file")"
  echo "${!fault}" >"$tree/$file"
  entries+=("{\"directory\": \"$tree/build/native\", \"file\": \"$tree/$file\", \"command\": \"clang++ -std=c++20 -o x.o -c $tree/$file\"}")
done
(
  IFS=,
  echo "[${entries[*]}]"
) >"$tree/build/native/compile_commands.json"

for row in "${cases[@]}"; do
  read -r file fault expected check <<<"$row"
  output=$(bash "$script" tidy "$tree" "$tree/build/native" "$tree/build/checks" "$tree/build/win64" "$tree/$file" 2>&1)
  status=$?
  if [ "$expected" = passes ] && ((status != 0)); then
    fail "$file ($fault): the check failed where it must pass:"
    echo "$output"
  elif [ "$expected" = fails ] && { ((status == 0)) || ! grep -qF "[$check" <<<"$output"; }; then
    fail "$file ($fault): status $status, and $check must fail it:"
    echo "$output"
  else
    pass "$file ($fault) $expected"
  fi
done
finish
