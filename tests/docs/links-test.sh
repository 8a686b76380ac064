#!/usr/bin/env bash
# The documentation's links hold: every relative link and picture in README.md, CHANGELOG.md and
# docs/*.md names a file or folder of the tree, an #anchor names a heading of the Markdown file
# it points into, and every picture has alt text. Links with a scheme (https:, mailto:) are left
# alone. Prints one line per fault and fails on any.
#   links-test.sh SOURCE_DIR
set -u
export LC_ALL=C.UTF-8
top=$(realpath "${1:?usage: links-test.sh SOURCE_DIR}")
# shellcheck source=tests/lib/checks.sh
. "$(dirname "${BASH_SOURCE[0]}")/../lib/checks.sh"

# The anchors a heading gets when the file is shown: its text lower-cased, without markup and
# punctuation, spaces as hyphens; a repeated one gets -1, -2, ... Headings in code blocks are none.
anchors() {
  local line text slug fence=""
  declare -A seen=()
  while IFS= read -r line || [ -n "$line" ]; do
    if [[ $line =~ ^[[:space:]]{0,3}(\`\`\`|~~~) ]]; then
      if [ -z "$fence" ]; then fence=${BASH_REMATCH[1]}; elif [ "${BASH_REMATCH[1]}" = "$fence" ]; then fence=""; fi
      continue
    fi
    [ -n "$fence" ] && continue
    [[ $line =~ ^[[:space:]]{0,3}#{1,6}[[:space:]]+(.*)$ ]] || continue
    text=$(sed -E 's/[[:space:]]+#+[[:space:]]*$//; s/!?\[([^]]*)\]\([^)]*\)/\1/g' <<<"${BASH_REMATCH[1]}")
    slug=$(sed -E 's/[^[:alnum:] _-]//g; s/ /-/g' <<<"${text,,}")
    if [ -n "${seen[$slug]+set}" ]; then
      seen[$slug]=$((seen[$slug] + 1))
      echo "$slug-${seen[$slug]}"
    else
      seen[$slug]=0
      echo "$slug"
    fi
  done <"$1"
}

# Percent-escapes in a link's path, such as %20, stand for their bytes.
decode() {
  printf '%b' "${1//%/\\x}"
}

# The anchors of each Markdown file pointed into, read once.
declare -A headings=()

# check_target FILE LINE KIND TARGET [ALT]: KIND is "link" or "picture".
check_target() {
  local file=$1 line=$2 kind=$3 target=$4 where="$1:$2:" path anchor resolved
  if [ "$kind" = picture ] && [[ ! ${5:-} =~ [^[:space:]] ]]; then
    fail "$where picture $target has no alt text"
  fi
  target=${target#<}
  target=${target%>}
  [[ $target =~ ^[A-Za-z][A-Za-z0-9+.-]*: ]] && return
  if [ -z "$target" ]; then
    fail "$where $kind with an empty target"
    return
  fi
  path=${target%%#*}
  anchor=""
  [[ $target == *"#"* ]] && anchor=${target#*#}
  if [ -z "$path" ]; then
    resolved=$(realpath -m "$file")
  else
    [[ $path == *%* ]] && path=$(decode "$path")
    if [[ $file == */* ]]; then path=${file%/*}/$path; fi
    resolved=$(realpath -m "$path")
  fi
  case $resolved in
    "$top" | "$top"/*) ;;
    *)
      fail "$where $kind $target points outside the tree"
      return
      ;;
  esac
  if [ ! -e "$resolved" ]; then
    fail "$where $kind $target: no such file or folder"
    return
  fi
  if [ "$kind" = picture ] && [ ! -f "$resolved" ]; then
    fail "$where picture $target is not a file"
    return
  fi
  [ -n "$anchor" ] || return
  if [[ $resolved != *.md ]]; then
    fail "$where $kind $target: an anchor into a file that is not Markdown cannot be checked"
  elif [ -z "${headings[$resolved]+set}" ] && ! headings[$resolved]=$(anchors "$resolved"); then
    fail "$where $kind $target: the headings of $resolved cannot be read"
  elif [[ $'\n'${headings[$resolved]}$'\n' != *$'\n'"$anchor"$'\n'* ]]; then
    fail "$where $kind $target: $(realpath --relative-to="$top" "$resolved") has no heading #$anchor"
  fi
}

# Every link, picture and link definition of one Markdown file, outside code blocks and code
# spans; adds how many it found to `found`.
found=0
check_file() {
  local file=$1 number=0 line rest fence="" re_link re_def re_img whole bang text target tag src alt
  re_link='(!?)\[([^]]*)\]\(([^)[:space:]]*)([[:space:]]+"[^"]*")?\)'
  re_def='^[[:space:]]{0,3}\[[^]]+\]:[[:space:]]+([^[:space:]]+)'
  re_img='<img[[:space:]][^>]*>'
  while IFS= read -r line || [ -n "$line" ]; do
    number=$((number + 1))
    if [[ $line =~ ^[[:space:]]{0,3}(\`\`\`|~~~) ]]; then
      if [ -z "$fence" ]; then fence=${BASH_REMATCH[1]}; elif [ "${BASH_REMATCH[1]}" = "$fence" ]; then fence=""; fi
      continue
    fi
    [ -n "$fence" ] && continue
    rest=$line
    while [[ $rest =~ ^([^\`]*)\`[^\`]*\`(.*)$ ]]; do
      rest=${BASH_REMATCH[1]}${BASH_REMATCH[2]}
    done
    while [[ $rest =~ $re_link ]]; do
      whole=${BASH_REMATCH[0]} bang=${BASH_REMATCH[1]} text=${BASH_REMATCH[2]} target=${BASH_REMATCH[3]}
      rest=${rest#*"$whole"}
      found=$((found + 1))
      if [ "$bang" = "!" ]; then
        check_target "$file" "$number" picture "$target" "$text"
      else
        check_target "$file" "$number" link "$target"
      fi
    done
    if [[ $line =~ $re_def ]]; then
      target=${BASH_REMATCH[1]}
      found=$((found + 1))
      check_target "$file" "$number" link "$target"
    fi
    rest=$line
    while [[ $rest =~ $re_img ]]; do
      tag=${BASH_REMATCH[0]}
      rest=${rest#*"$tag"}
      src=$(sed -nE 's/.*[[:space:]]src="([^"]*)".*/\1/p' <<<"$tag")
      alt=$(sed -nE 's/.*[[:space:]]alt="([^"]*)".*/\1/p' <<<"$tag")
      found=$((found + 1))
      check_target "$file" "$number" picture "$src" "$alt"
    done
  done <"$file"
}

cd "$top" || exit 1
files=(README.md)
[ -f CHANGELOG.md ] && files+=(CHANGELOG.md)
for doc in docs/*.md; do
  [ -f "$doc" ] && files+=("$doc")
done
for file in "${files[@]}"; do
  found=0
  before=$failed
  check_file "$file"
  # The README is the index: a reader that finds no link in it is broken itself.
  if [ "$file" = README.md ] && ((found == 0)); then
    fail "README.md: no link found"
  fi
  ((failed > before)) || pass "$file: its $found links and pictures resolve"
done
finish
