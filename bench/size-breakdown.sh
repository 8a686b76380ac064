#!/usr/bin/env bash
# Where an executable's bytes go, from the linker's map: own code, the C and C++ runtime, unwind
# tables of each, resources, imports, relocations, and headers with alignment padding.
#   size-breakdown.sh MAP EXE
set -euo pipefail
[ $# -eq 2 ] || { echo "usage: size-breakdown.sh MAP EXE" >&2; exit 2; }
map=$1 exe=$2
awk -v total="$(stat -c %s "$exe")" '
  function hex(text,    value, i) {
    text = tolower(text); sub(/^0x/, "", text); value = 0
    for (i = 1; i <= length(text); i++) value = value * 16 + index("0123456789abcdef", substr(text, i, 1)) - 1
    return value
  }
  function add(section, size, file,    kind, owner) {
    if (section ~ /debug/ || size == 0) return
    if (section ~ /^\.(bss|tls)/) return  # no bytes in the file
    if (file ~ /libnotifier_|main\.cpp\.obj|Baseline\.cpp\.obj|ltrans/) owner = "own code"
    else owner = "runtime"
    if (section ~ /^\.(eh_frame|xdata|pdata|gcc_except_table)/) kind = "unwind tables, " owner
    else if (section ~ /^\.rsrc/) kind = "resources"
    else if (section ~ /^\.idata/ || file ~ /^dll stuff/) kind = "imports"
    else if (section ~ /^\.reloc/) kind = "relocations"
    else kind = owner
    bytes[kind] += size
  }
  /^Linker script and memory map/ { started = 1; next }
  !started { next }
  /^ [.][^ ]+$/ { pending = $1; next }
  /^ [.][^ ]+ +0x[0-9a-f]+ +0x[0-9a-f]+ / { add($1, hex($3), $4); pending = ""; next }
  pending != "" && /^ +0x[0-9a-f]+ +0x[0-9a-f]+ / { add(pending, hex($2), $3); pending = ""; next }
  { pending = "" }
  END {
    n = split("own code|unwind tables, own code|runtime|unwind tables, runtime|resources|imports|relocations", order, "|")
    for (i = 1; i <= n; i++) { printf "  %-36s %8d %7.1f KiB\n", order[i], bytes[order[i]], bytes[order[i]] / 1024; sum += bytes[order[i]] }
    printf "  %-36s %8d %7.1f KiB\n", "headers, alignment padding", total - sum, (total - sum) / 1024
    printf "  %-36s %8d %7.1f KiB\n", "file", total, total / 1024
  }' "$map"
