# shellcheck shell=bash
# The shell tests' one set of pass/fail helpers, sourced by every test script:
#   . "$top/tests/lib/checks.sh"
# A caller may set two hooks before its first check: `on_first_failure`, a command run once, at
# the first failure (a screenshot, say), and `on_finish`, a command run by `finish` before it
# prints the count (a session stopped, say).

passed=0 failed=0
on_first_failure=${on_first_failure:-}
on_finish=${on_finish:-}

pass() { passed=$((passed + 1)); echo "ok   $*"; }

fail() {
  failed=$((failed + 1))
  echo "FAIL $*"
  if [ "$failed" -eq 1 ] && [ -n "$on_first_failure" ]; then
    $on_first_failure || true
  fi
}

# check DESCRIPTION COMMAND...: passes when the command succeeds.
check() {
  local what=$1
  shift
  if "$@"; then pass "$what"; else fail "$what"; fi
}

# expect WHAT EXPECTED ACTUAL: passes when the two texts are equal.
expect() {
  if [ "$2" == "$3" ]; then pass "$1: $3"; else fail "$1: expected '$2', found '$3'"; fi
}

# Ends the script: it succeeds only if something was checked and nothing failed, so that a run
# that stopped before its checks, or skipped them all, is no pass.
finish() {
  if [ -n "$on_finish" ]; then
    $on_finish >/dev/null 2>&1 || true
  fi
  echo "$passed passed, $failed failed"
  [ "$failed" -eq 0 ] && [ "$passed" -gt 0 ]
  exit
}

die() {
  fail "$*"
  finish
}

# await SECONDS COMMAND...: polls the command until it succeeds or the seconds run out.
await() {
  local until=$((SECONDS + $1))
  shift
  until "$@"; do
    ((SECONDS < until)) || return 1
    sleep 0.1
  done
}
