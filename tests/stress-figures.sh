#!/usr/bin/env bash
# Runs the flood and fault tests (stress.*) and prints what each one printed, as the Markdown
# of docs/testing.md's table of their last run (the date, commit, Wine, the machine and its load,
# then one row a test, then whether the machine was quiet), to be pasted there whole.
#   tests/stress-figures.sh [PRESET [CTEST_ARGUMENTS...]]
set -euo pipefail
cd "$(dirname "$0")/.."
preset=${1:-default}
shift || true
log=$(mktemp)
trap 'rm -f "$log"' EXIT

. tests/lib/figures.sh
figures_begin
ctest --preset "$preset" -R '^stress\.' -V "$@" >"$log" 2>&1 && status=0 || status=$?

figures_open tests/stress-figures.sh
echo "What the last recorded run printed ($(figures_heading)):"
echo
echo "| test | result | what it printed |"
echo "|---|---|---|"
# ctest -V prefixes each line of a test with its number; what ctest and the Wine session say
# about the run is left out, what the test printed is kept.
TOP=$PWD perl -e '
  my (%name, %said, %result, @order);
  while (<>) {
    chomp;
    if (/^\s*Start\s+(\d+): (\S+)/) { $name{$1} = $2; push @order, $1; next }
    if (/Test +#(\d+): (\S+) \.+[* ]*(\S.*?) +([\d.]+) sec/) { $result{$1} = lc($3) . " in $4 s"; next }
    next unless /^(\d+): (.*)$/;
    my ($n, $text) = ($1, $2);
    next if $text =~ /^(Test command|Working Directory|Environment variables|Test timeout computed|wine session:|\s|$)/;
    push @{ $said{$n} }, $text;
  }
  for my $n (@order) {
    my $text = join("; ", @{ $said{$n} // [] });
    # Paths of this checkout, named from its top as the docs name them.
    $text =~ s/\Q$ENV{TOP}\E\///g;
    $text =~ s/\|/\\|/g;
    printf "| `%s` | %s | %s |\n", $name{$n}, $result{$n} // "not run", $text eq "" ? "(nothing)" : $text;
  }
' "$log"
echo
figures_end
exit "$status"
