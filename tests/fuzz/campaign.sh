#!/usr/bin/env bash
# A fuzzing campaign on the definition reader and loader: `campaign.sh FUZZER SECONDS`. The corpus
# it grows is kept in build/fuzz-corpus for the next campaign; crashes land in build/fuzz-findings.
set -euo pipefail
fuzzer=$1 seconds=$2
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
corpus=$root/build/fuzz-corpus findings=$root/build/fuzz-findings
mkdir -p "$corpus" "$findings"

status=0
"$fuzzer" -max_total_time="$seconds" -timeout=5 -print_final_stats=1 -dict="$here/tokens.dict" \
  -artifact_prefix="$findings/" "$corpus" "$here/seeds" 2>&1 | tee "$findings/last-campaign.log" || status=$?
echo "campaign: $seconds s, corpus $(find "$corpus" -type f | wc -l) inputs, $(find "$findings" -type f ! -name '*.log' | wc -l) findings in $findings"
exit $status
