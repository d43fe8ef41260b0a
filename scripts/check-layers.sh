#!/usr/bin/env bash
# Fails when a layer includes a layer above it: core <- services <- model <- app <- sheets.
# Each layer may include itself and the layers below it, never one above. The program's entry,
# program/main.cpp, stands above every layer and puts them together.
set -euo pipefail
cd "$(dirname "$0")/.."
layers=(core services model app sheets)
status=0
for ((i = 0; i < ${#layers[@]}; i++)); do
  layer=${layers[i]}
  [ -d "$layer" ] || continue
  above=("${layers[@]:i+1}")
  [ ${#above[@]} -gt 0 ] || continue
  pattern="^[[:space:]]*#[[:space:]]*include[[:space:]]*\"($(IFS='|'; echo "${above[*]}"))/"
  if hits=$(grep -rnE "$pattern" "$layer" --include='*.h' --include='*.cpp'); then
    echo "$layer includes a layer above it:"
    echo "$hits"
    status=1
  fi
done
exit $status
