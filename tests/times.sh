#!/usr/bin/env bash
# Runs the whole test suite once, as `make test` does, and prints for each test its wall time
# and the processor time of every process it started (its Wine session's X server, wineserver
# and desktop included), so that it shows which tests wait and which compute. Prints the run as
# the Markdown of docs/testing.md's test times (the date, commit, Wine, the machine, the twenty
# longest tests, each kind's sums), to be pasted there whole, and every test into
# build/native/test-times.txt.
#   tests/times.sh [PRESET [CTEST_ARGUMENTS...]]
# Processor time is read from /proc every quarter second: a process that lives shorter than that
# is missed, so the figures are slightly low for tests that start many small ones.
set -euo pipefail
cd "$(dirname "$0")/.."
preset=${1:-default}
shift || true
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

ctest --preset "$preset" --show-only=json-v1 >"$out/tests.json"
load_before=$(cut -d' ' -f1-3 /proc/loadavg)
when=$(date -u '+%Y-%m-%d %H:%M UTC')
commit=$(git rev-parse --short HEAD)
git diff --quiet HEAD -- || commit="$commit with uncommitted changes"
cpu=$(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -n1)
started=$SECONDS
ctest --preset "$preset" "$@" >"$out/ctest.log" 2>&1 &
ctest_pid=$!
perl - "$ctest_pid" "$out/cpu.txt" <<'PERL' &
use strict;
use warnings;
my ($ctest, $report) = @_ = @ARGV;
my $tick = 100;    # USER_HZ
my (%cpu, %owner, %roots);
sub slurp { my $f = shift; open(my $h, '<', $f) or return undef; local $/; my $s = <$h>; close $h; return $s; }
while (kill 0, $ctest) {
  my %stat;
  opendir(my $proc, '/proc') or die;
  for my $pid (grep { /^\d+$/ } readdir $proc) {
    my $s = slurp("/proc/$pid/stat") // next;
    $s =~ s/^.*\) //s;    # after the command name, which may hold spaces
    my @f = split / /, $s;    # state is $f[0]; ppid $f[1]; utime $f[11]; stime $f[12]; start $f[19]
    $stat{$pid} = { ppid => $f[1], cpu => $f[11] + $f[12], key => "$pid:$f[19]" };
  }
  closedir $proc;
  for my $pid (keys %stat) {
    my $key = $stat{$pid}{key};
    unless (exists $owner{$key}) {
      # The test a process belongs to: the Wine case named in its environment (which holds for
      # daemons that left their parent), else its ancestor that ctest started.
      my $env = slurp("/proc/$pid/environ") // '';
      if ($env =~ /(?:^|\0)NOTIFIER_WINE_CASE=([^\0]+)/) {
        $owner{$key} = "name\t$1";
      } else {
        my ($p, $root) = ($pid, undef);
        for (1 .. 64) {
          my $up = $stat{$p} or last;
          if ($up->{ppid} == $ctest) { $root = $p; last; }
          $p = $up->{ppid};
        }
        if (defined $root) {
          my $rk = $stat{$root}{key};
          $roots{$rk} //= do { my $c = slurp("/proc/$root/cmdline") // ''; $c =~ s/\0+$//; $c =~ tr/\0\t\n/   /; "cmd\t$c" };
          $owner{$key} = $roots{$rk};
        } else {
          $owner{$key} = '';
        }
      }
    }
    $cpu{$key} = $stat{$pid}{cpu} if $owner{$key} ne '';
  }
  select(undef, undef, undef, 0.25);
}
my %sum;
$sum{$owner{$_}} += $cpu{$_} / $tick for keys %cpu;
open(my $r, '>', $report) or die;
print $r "$_\t$sum{$_}\n" for keys %sum;
PERL
sampler=$!
wait "$ctest_pid" && status=0 || status=$?
wait "$sampler" || true
load_after=$(cut -d' ' -f1-3 /proc/loadavg)
tail -n 25 "$out/ctest.log" >&2

# Each test's command as ctest runs it, to match the processes ctest started to their tests.
perl -MJSON::PP -e '
  my $j = decode_json(do { local $/; <STDIN> });
  for my $t (@{ $j->{tests} }) {
    my $env = "";
    for my $p (@{ $t->{properties} // [] }) {
      next unless $p->{name} eq "ENVIRONMENT";
      for (@{ $p->{value} }) { $env = $1 if /^NOTIFIER_WINE_CASE=(.*)/ }
    }
    print join("\t", $t->{name}, join("\x01", @{ $t->{command} // [] }), $env), "\n";
  }' <"$out/tests.json" >"$out/commands.txt"

all=build/native/test-times.txt
heading="$when, commit $commit, $(/usr/lib/wine/wine64 --version), $(nproc) cores (${cpu:-unknown processor}),"
heading+=" load average $load_before before and $load_after after;"
(($#)) && heading+=" \`ctest $*\`," || heading+=" the whole suite,"
heading+=" $((SECONDS - started)) s from start to end"
# name, wall seconds (ctest's), processor seconds, share of the wall time spent computing
perl -e '
  my ($commands, $usage, $log, $heading, $all) = @ARGV;
  my (@tests, %case, %cpu, %wall, %result);
  open(my $c, "<", $commands) or die;
  while (<$c>) { chomp; my ($n, $cm, $e) = split /\t/, $_, 3; push @tests, [$n, [split /\x01/, $cm]]; $case{$e} = $n if $e ne ""; }
  # A command line (which Wine and script interpreters rewrite) matches the test with the most
  # of its arguments in it, its last one among them.
  sub test_of {
    my $line = shift;
    my ($best, $score) = (undef, 0);
    for my $t (@tests) {
      my @a = @{ $t->[1] };
      shift @a if @a > 1;
      next unless @a && index($line, $a[-1]) >= 0;
      my $s = 0;
      for (@a) { $s += length($_) + 1 if index($line, $_) >= 0 }
      ($best, $score) = ($t->[0], $s) if $s > $score;
    }
    return $best;
  }
  open(my $u, "<", $usage) or die;
  while (<$u>) { chomp; my ($kind, $what, $s) = split /\t/; my $n = $kind eq "cmd" ? test_of($what) : $case{$what}; $cpu{$n // "(other: $what)"} += $s; }
  open(my $l, "<", $log) or die;
  while (<$l>) {
    next unless /Test +#\d+: (\S+) \.+[* ]*(\S.*?) +([\d.]+) sec/;
    $wall{$1} = $3;
    $result{$1} = $2;
  }
  my ($tw, $tc, $failed) = (0, 0, 0);
  $tw += $_ for values %wall;
  $tc += $cpu{$_} // 0 for keys %wall;
  $failed += $result{$_} ne "Passed" for keys %wall;
  my @names = sort { $wall{$b} <=> $wall{$a} or $a cmp $b } keys %wall;
  my $share = sub { my $n = shift; $wall{$n} > 0 ? 100 * ($cpu{$n} // 0) / $wall{$n} : 0 };

  open(my $every, ">", $all) or die "cannot write $all\n";
  printf $every "%-56s %8s %8s %6s  %s\n", "test", "wall s", "cpu s", "cpu %", "result";
  printf $every "%-56s %8.1f %8.1f %5.0f%%  %s\n", $_, $wall{$_}, $cpu{$_} // 0, $share->($_), $result{$_} for @names;
  printf $every "(processes of no test: %s %.1f s)\n", $_, $cpu{$_} for grep { /^\(other/ } sort keys %cpu;

  # A kind: what a name says before its file or case; a Windows-side case also by its build.
  sub kind_of {
    my @p = split /\./, shift;
    return "$p[0].$p[1]" if $p[0] eq "static" || $p[0] eq "sanitized" || $p[0] eq "wine";
    return "$p[0].*.$p[-1]" if $p[0] =~ /^(program|stress|framework)$/;
    return "$p[0].*";
  }
  my (%kind_count, %kind_wall, %kind_cpu);
  for (@names) { my $k = kind_of($_); $kind_count{$k}++; $kind_wall{$k} += $wall{$_}; $kind_cpu{$k} += $cpu{$_} // 0; }

  print "### The last run\n\n";
  printf "%s: %d tests, %s; %.0f s of test time, %.0f s of processor time.\n\n", $heading, scalar @names,
    $failed ? "$failed failed" : "all passed", $tw, $tc;
  print "The twenty longest:\n\n";
  print "| test | wall s | processor s | computing |\n|---|---:|---:|---:|\n";
  printf "| `%s` | %.1f | %.1f | %.0f %% |\n", $_, $wall{$_}, $cpu{$_} // 0, $share->($_) for grep { defined } @names[0 .. 19];
  print "\nBy kind:\n\n";
  print "| kind | tests | wall s | processor s |\n|---|---:|---:|---:|\n";
  printf "| `%s` | %d | %.1f | %.1f |\n", $_, $kind_count{$_}, $kind_wall{$_}, $kind_cpu{$_}
    for sort { $kind_cpu{$b} <=> $kind_cpu{$a} or $a cmp $b } keys %kind_cpu;
' "$out/commands.txt" "$out/cpu.txt" "$out/ctest.log" "$heading" "$all"
echo
echo "Every test: $all" >&2
exit "$status"
