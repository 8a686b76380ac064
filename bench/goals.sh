#!/usr/bin/env bash
# The benchmarks' goals, in this one place, and their verdicts: reads the Markdown tables that
# program_bench prints (stdin), writes them again (stdout) with each judged row's goal and
# whether the run meets it, then a line naming every goal missed or not measured.
#   program_bench ... | bench/goals.sh
# Exits 0 whatever the verdicts: a figure is reported, not a test.
set -euo pipefail
# Each latency median within this many times the baseline's; private bytes at start-up within
# this many times the baseline's; the rest needs no number: no growth of any memory figure from
# the first hide and show to the last toggle (the first show may make what stays, such as a
# cached object), no CPU time and no wake-up while idle, no module the baseline does not load.
latency=1.03
private=1.02

awk -v latency="$latency" -v private="$private" '
  function trim(s) { gsub(/^[[:space:]]+|[[:space:]]+$/, "", s); return s }
  function cells(line, out,   n, i, parts) {
    n = split(line, parts, "|")
    for (i = 2; i < n; i++) out[i - 1] = trim(parts[i])
    return n - 2
  }
  function judge(name, verdict) {
    order[++goals] = name
    result[name] = verdict
    return verdict
  }
  function row(goal, verdict) { printf "%s %s | %s |\n", $0, goal, verdict }
  function latest(figures,   parts, n) { n = split(figures, parts, " / "); return n == 3 ? parts[3] : "" }
  function middle(figures,   parts, n) { n = split(figures, parts, " / "); return n == 3 ? parts[2] : "" }
  BEGIN {
    latency_goal = sprintf("at most %.3f x", latency)
    private_goal = sprintf("at most %.3f x; no growth after the first hide and show", private)
    growth_goal = "no growth after the first hide and show"
  }
  /^### / {
    section = ""
    if ($0 ~ /^### (Start and close|Tray clicks)/) section = "latency"
    else if ($0 ~ /^### Idle/) section = "idle"
    else if ($0 ~ /^### Memory/) section = "memory"
    else if ($0 ~ /^### Loaded modules/) section = "modules"
    print
    next
  }
  section != "" && /^\| (figure|modules) \|/ { print $0 " goal | met |"; next }
  section != "" && /^\|---/ { print $0 "---|---|"; next }
  section != "" && /^\| / {
    n = cells($0, c)
    if (section == "latency" && n == 4) {
      ratio = c[4]
      if (ratio == "equal") verdict = "met"
      else if (ratio !~ /^[0-9.]+$/) verdict = "not measured"
      else verdict = (ratio + 0 <= latency + 0) ? "met" : "not met (" ratio ")"
      row(latency_goal, judge(c[1], verdict))
      next
    }
    if (section == "idle" && n == 3 && (c[1] == "CPU time" || c[1] ~ /^wake-ups/)) {
      value = c[3]; sub(/ ms$/, "", value)
      verdict = (value ~ /^[0-9.]+$/ && value + 0 == 0) ? "met" : "not met (" c[3] ")"
      row(c[1] == "CPU time" ? "0 ms" : "0", judge("idle " c[1], verdict))
      next
    }
    # GetGuiResources rows read n/a where it is not implemented (Wine): the windows and the GDI
    # handle table stand in for them, so only a measured row is judged.
    if (section == "memory" && n == 4 && !(c[1] ~ /GetGuiResources/ && c[3] ~ /n\/a/)) {
      after2 = middle(c[3]); last = latest(c[3])
      if (after2 !~ /^[0-9]+$/ || last !~ /^[0-9]+$/) verdict = "not measured"
      else verdict = (last + 0 <= after2 + 0) ? "met" : "not met (" after2 " to " last ")"
      goal = growth_goal
      if (c[1] ~ /^private bytes/) {
        goal = private_goal
        if (c[4] !~ /^[0-9.]+$/) verdict = "not measured"
        else if (c[4] + 0 > private + 0) verdict = (verdict == "met" ? "not met (" c[4] ")" : verdict ", " c[4])
      }
      row(goal, judge(c[1], verdict))
      next
    }
    if (section == "modules" && n == 3 && c[1] == "loaded by Notifier only") {
      row("none", judge("no module beyond the baseline'\''s", c[2] == "0" ? "met" : "not met (" c[3] ")"))
      next
    }
    row("", "")
    next
  }
  { print }
  END {
    expected = "start to tray icon registered|start to \"Form1\" visible|close (`WM_CLOSE`) to process exit|tray click to window hidden|tray click to window shown|idle CPU time|idle wake-ups (context switches)|working set (KiB)|private bytes (KiB)|windows of the process|GDI objects in the process'\''s handle table|no module beyond the baseline'\''s"
    count = split(expected, wanted, "|")
    for (i = 1; i <= count; i++) if (!(wanted[i] in result)) judge(wanted[i], "not measured (missing from the run)")
    for (i = 1; i <= goals; i++) {
      name = order[i]
      if (result[name] == "met") met++
      else if (result[name] ~ /^not met/) missed = missed (missed == "" ? "" : "; ") name " " substr(result[name], 9)
      else unmeasured = unmeasured (unmeasured == "" ? "" : "; ") name substr(result[name], 13)
    }
    printf "Goals: %d of %d met", met, goals
    if (missed != "") printf "; not met: %s", missed
    if (unmeasured != "") printf "; not measured: %s", unmeasured
    printf ".\n"
  }'
