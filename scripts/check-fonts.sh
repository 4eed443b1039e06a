#!/usr/bin/env bash
# Checks that every font family the style sheets name resolves, through fontconfig, to that
# family or a metric-compatible equivalent that has Cyrillic letters. Exits non-zero naming
# each family that does not.
set -uo pipefail

if ! command -v fc-match >/dev/null 2>&1; then
  echo "check-fonts: fc-match not found (install fontconfig)" >&2
  exit 1
fi

# family | accepted resolutions (the family itself or its metric-compatible equivalents)
families=(
  "Times New Roman|Times New Roman|Tinos|Liberation Serif"
  "Tinos|Tinos|Times New Roman|Liberation Serif"
  "Liberation Serif|Liberation Serif|Tinos|Times New Roman"
  "Century Schoolbook L|Century Schoolbook L|C059|TeX Gyre Schola"
  "FreeSans|FreeSans"
  "FreeSerif|FreeSerif"
)

failed=0
for entry in "${families[@]}"; do
  IFS='|' read -r -a parts <<<"$entry"
  family=${parts[0]}
  accepted=("${parts[@]:1}")
  resolved=$(fc-match -f '%{family[0]}' -- "$family" 2>/dev/null)
  langs=$(fc-match -f '%{lang}' -- "$family" 2>/dev/null)
  file=$(fc-match -f '%{file}' -- "$family" 2>/dev/null)
  match=0
  for a in "${accepted[@]}"; do
    [[ "$resolved" == "$a" ]] && match=1
  done
  if ((!match)); then
    echo "check-fonts: \"$family\" resolves to \"$resolved\" ($file), not to ${accepted[*]}" >&2
    failed=1
    continue
  fi
  if ! tr '|' '\n' <<<"$langs" | grep -qx 'ru'; then
    echo "check-fonts: \"$family\" resolves to \"$resolved\" ($file), which has no Cyrillic" >&2
    failed=1
    continue
  fi
  echo "check-fonts: \"$family\" -> \"$resolved\" ($file)"
done
exit "$failed"
