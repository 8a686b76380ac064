#!/usr/bin/env bash
# Checks the built program's image: PE32 GUI, loadable by Windows 2000 and later, no DLLs beyond Windows' own, and its resources.
# Usage: check-pe.sh EXE OBJDUMP FORM_DEF VERSION
#   OBJDUMP  an objdump that reads pei-i386 (i686-w64-mingw32-objdump)
#   FORM_DEF the file that must be embedded, byte for byte, as RCDATA TFORM1
#   VERSION  MAJOR.MINOR.PATCH that the version resource must carry
set -u
if [ $# -ne 4 ]; then
  echo "usage: check-pe.sh EXE OBJDUMP FORM_DEF VERSION" >&2
  exit 2
fi
exe=$1 objdump=$2 form=$3 version=$4

# Only DLLs that every Windows from 2000 on carries; a MinGW runtime DLL here means the image
# was not linked statically and will not start on a clean machine.
allowed_dlls="kernel32.dll user32.dll gdi32.dll shell32.dll comctl32.dll advapi32.dll msvcrt.dll"

# shellcheck source=tests/lib/checks.sh
. "$(dirname "${BASH_SOURCE[0]}")/../lib/checks.sh"

[ -f "$exe" ] || die "no such file: $exe"
[ -f "$form" ] || die "no such file: $form"
headers=$("$objdump" -p "$exe" 2>&1) || die "$objdump cannot read $exe: $headers"

# --- Headers, as objdump reads them.
field() { awk -v key="$1" '$1 == key { print $2; exit }' <<<"$headers"; }
expect "Magic (010b = PE32)" 010b "$(field Magic)"
expect "Subsystem (2 = Windows GUI)" 00000002 "$(field Subsystem)"
expect "MajorSubsystemVersion" 5 "$(field MajorSubsystemVersion)"
expect "MinorSubsystemVersion" 0 "$(field MinorSubsystemVersion)"

# --- Imported DLLs.
dlls=$(awk '$1 == "DLL" && $2 == "Name:" { print tolower($3) }' <<<"$headers" | sort -u)
grep -qx kernel32.dll <<<"$dlls" && pass "imports kernel32.dll" || fail "kernel32.dll not among the imports (objdump output not understood?)"
for dll in $dlls; do
  if [[ " $allowed_dlls " == *" $dll "* ]]; then
    pass "import $dll ships with Windows"
  else
    fail "imports $dll, which is not among the DLLs Windows ships: $allowed_dlls"
  fi
done

# --- Resources: a walk of the resource directory tree, read with od.
size=$(stat -c %s "$exe")
u() {  # u BYTES OFFSET: unsigned little-endian value, or nothing past the end of the file
  (($2 >= 0 && $2 + $1 <= size)) || return 1
  od -An -tu"$1" -j "$2" -N "$1" "$exe" | tr -d ' \n'
}
bytes() { tail -c +$(($1 + 1)) "$exe" | head -c "$2"; }

pe=$(u 4 60) && [ "$(bytes "$pe" 4 | od -An -tx1 | tr -d ' \n')" == 50450000 ] || { fail "no PE signature"; finish; }
sections=$(u 2 $((pe + 6)))
optional=$((pe + 24))
optional_size=$(u 2 $((pe + 20)))
case $(u 2 "$optional") in
  267) directories=$((optional + 96)) ;;   # PE32
  523) directories=$((optional + 112)) ;;  # PE32+
  *) fail "unknown optional header magic"; finish ;;
esac
rsrc_rva=$(u 4 $((directories + 2 * 8)))

# File offset of an RVA, through the section table.
declare -a section_rva section_span section_raw
for ((i = 0; i < sections; i++)); do
  s=$((optional + optional_size + 40 * i))
  section_rva[i]=$(u 4 $((s + 12)))
  virtual_size=$(u 4 $((s + 8))) raw_size=$(u 4 $((s + 16)))
  section_span[i]=$((virtual_size > raw_size ? virtual_size : raw_size))
  section_raw[i]=$(u 4 $((s + 20)))
done
offset_of() {
  for ((i = 0; i < sections; i++)); do
    if (($1 >= section_rva[i] && $1 < section_rva[i] + section_span[i])); then
      echo $(($1 - section_rva[i] + section_raw[i]))
      return
    fi
  done
  return 1
}

# A name is either "#ID" or the string it is stored as (UTF-16, shown as ASCII).
name_of() {
  local entry=$1 value length
  value=$(u 4 "$entry")
  if ((value & 0x80000000)); then
    local at=$((rsrc + (value & 0x7fffffff)))
    length=$(u 2 "$at")
    bytes $((at + 2)) $((2 * length)) | od -An -v -tu2 -w1000000 |
      awk '{ for (i = 1; i <= NF; i++) printf "%c", ($i >= 32 && $i < 127) ? $i : 63 }'
  else
    echo "#$value"
  fi
}
entries() {  # entries DIRECTORY: prints "NAME-ENTRY TARGET" for each entry
  local dir=$1 count
  count=$(($(u 2 $((dir + 12))) + $(u 2 $((dir + 14)))))
  for ((e = 0; e < count; e++)); do
    echo "$((dir + 16 + 8 * e)) $(u 4 $((dir + 16 + 8 * e + 4)))"
  done
}

# Each resource as a line: TYPE NAME LANGUAGE FILE-OFFSET SIZE
resources=""
if [ "$rsrc_rva" -ne 0 ] && rsrc=$(offset_of "$rsrc_rva"); then
  while read -r type_entry type_target; do
    type=$(name_of "$type_entry")
    while read -r name_entry name_target; do
      name=$(name_of "$name_entry")
      while read -r lang_entry data; do
        rva=$(u 4 $((rsrc + data))) length=$(u 4 $((rsrc + data + 4)))
        at=$(offset_of "$rva") || { fail "resource $type/$name points outside the sections"; continue; }
        resources+="$type $name $(name_of "$lang_entry") $at $length"$'\n'
      done < <(entries $((rsrc + (name_target & 0x7fffffff))))
    done < <(entries $((rsrc + (type_target & 0x7fffffff))))
  done < <(entries "$rsrc")
fi
echo "resources (type name language offset size):"
printf '%s' "$resources" | sed 's/^/  /'

# One resource of TYPE and NAME, in any language: sets at and length.
find_resource() {
  local matches
  matches=$(awk -v t="$1" -v n="$2" '$1 == t && $2 == n' <<<"$resources")
  if [ -z "$matches" ]; then fail "no resource $3"; return 1; fi
  if [ "$(wc -l <<<"$matches")" -ne 1 ]; then fail "more than one resource $3"; return 1; fi
  read -r _ _ _ at length <<<"$matches"
  pass "resource $3 present ($length bytes)"
}

# Icon group MAINICON (type 14): one 32x32 32-bpp entry whose icon (type 3) has that shape too.
if find_resource "#14" MAINICON "icon group MAINICON"; then
  expect "MAINICON header (reserved, type, count)" "0 1 1" "$(u 2 "$at") $(u 2 $((at + 2))) $(u 2 $((at + 4)))"
  e=$((at + 6))
  expect "MAINICON entry (width height colours reserved planes bpp)" "32 32 0 0 1 32" \
    "$(u 1 "$e") $(u 1 $((e + 1))) $(u 1 $((e + 2))) $(u 1 $((e + 3))) $(u 2 $((e + 4))) $(u 2 $((e + 6)))"
  icon_size=$(u 4 $((e + 8))) icon_id=$(u 2 $((e + 12)))
  if find_resource "#3" "#$icon_id" "icon #$icon_id"; then
    expect "icon #$icon_id size equals its group entry's" "$icon_size" "$length"
    expect "icon #$icon_id DIB (header size, width, height with mask, planes, bpp)" "40 32 64 1 32" \
      "$(u 4 "$at") $(u 4 $((at + 4))) $(u 4 $((at + 8))) $(u 2 $((at + 12))) $(u 2 $((at + 14)))"
  fi
fi

# RCDATA (type 10) TFORM1: exactly the stored main window's file.
if find_resource "#10" TFORM1 "RCDATA TFORM1"; then
  if bytes "$at" "$length" | cmp -s - "$form"; then
    pass "RCDATA TFORM1 equals $form"
  else
    fail "RCDATA TFORM1 differs from $form ($length bytes embedded, $(stat -c %s "$form") in the file)"
  fi
fi

# Manifest (type 24) number 1, the one the loader reads for an EXE.
if find_resource "#24" "#1" "manifest #1"; then
  manifest=$(bytes "$at" "$length" | tr '\r\n\t' '   ')
  identities=$(grep -o '<assemblyIdentity[^>]*>' <<<"$manifest")
  attribute() { grep -q "[[:space:]]$1=[\"']$2[\"']" <<<"$3"; }
  common_controls=$(grep "name=[\"']Microsoft.Windows.Common-Controls[\"']" <<<"$identities")
  if [ -z "$common_controls" ]; then
    fail "manifest has no dependency on Microsoft.Windows.Common-Controls"
  else
    for pair in version=6.0.0.0 publicKeyToken=6595b64144ccf1df 'processorArchitecture=\*' type=win32 'language=\*'; do
      if attribute "${pair%%=*}" "${pair#*=}" "$common_controls"; then
        pass "manifest common controls ${pair//\\/}"
      else
        fail "manifest common controls lack ${pair//\\/}: $common_controls"
      fi
    done
  fi
  level=$(grep -o '<requestedExecutionLevel[^>]*>' <<<"$manifest")
  for pair in level=asInvoker uiAccess=false; do
    if attribute "${pair%%=*}" "${pair#*=}" "$level"; then
      pass "manifest execution level $pair"
    else
      fail "manifest execution level lacks $pair: ${level:-no requestedExecutionLevel}"
    fi
  done
fi

# Version (type 16) number 1: the fixed part's numbers and the texts Explorer shows.
if find_resource "#16" "#1" "version #1"; then
  expect "version resource key" VS_VERSION_INFO "$(bytes $((at + 6)) 30 | tr -d '\0')"
  expect "VS_FIXEDFILEINFO signature" feef04bd "$(printf %x "$(u 4 $((at + 40)))")"
  IFS=. read -r major minor patch <<<"$version"
  packed() { echo "$(($1 >> 16)).$(($1 & 65535)).$(($2 >> 16)).$(($2 & 65535))"; }
  expect "file version" "$major.$minor.$patch.0" "$(packed "$(u 4 $((at + 48)))" "$(u 4 $((at + 52)))")"
  expect "product version" "$major.$minor.$patch.0" "$(packed "$(u 4 $((at + 56)))" "$(u 4 $((at + 60)))")"
  # Each string is its UTF-16 name, a terminating zero, padding to four bytes, then its value.
  u16() { printf %s "$1" | iconv -t UTF-16LE | od -An -v -tx1 | tr -d ' \n'; }
  block=$(bytes "$at" "$length" | od -An -v -tx1 | tr -d ' \n')
  # What Explorer's Properties, Task Manager and Windows' prompts show of the program.
  while IFS='|' read -r key value; do
    if [[ $block =~ $(u16 "$key")0000(0000)?$(u16 "$value")0000 ]]; then
      pass "$key text $value"
    else
      fail "$key text is not $value"
    fi
  done <<EOF
FileVersion|$version
ProductVersion|$version
FileDescription|Notifier
ProductName|Notifier
CompanyName|The Notifier authors
LegalCopyright|$(grep -m1 '^Copyright' "$(dirname "$0")/../../LICENSE")
OriginalFilename|Notifier.exe
InternalName|Notifier
EOF
fi

finish
