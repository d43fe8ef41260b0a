#!/usr/bin/env bash
# Fails when a test of the build lacks what every test carries: a time-out, the label of the layer its
# program belongs to (so `ctest -L <layer>` runs that layer's tests), and a session bus address (so none
# launches a bus of its own); and when a layer with tests selects none.
#
#   check-test-properties.sh CTEST BUILD_DIR
set -euo pipefail
ctest=$1
build=$2
layers='["core","services","model","app","sheets"]'

listing=$("$ctest" --test-dir "$build" -N --show-only=json-v1)
faults=$(jq -r --argjson layers "$layers" '
  .tests[]
  | . as $test
  | ([.properties[]? | {(.name): .value}] | add // {}) as $p
  | ($p.LABELS // []) as $labels
  | if ($labels | index("checks")) then empty else
      ([$test.command[]? | capture("/(?<layer>[a-z]+)_[a-z0-9_]+_test$") | .layer | select(. as $l | $layers | index($l))]
       | first) as $layer
      | (if ($p.TIMEOUT // 0) <= 0 then "\($test.name): no time-out" else empty end),
        (if $layer == null then "\($test.name): its program belongs to no layer"
         elif ($labels | index($layer)) == null then "\($test.name): lacks the label \($layer) (has \($labels | join(",")))"
         else empty end),
        (if ([($p.ENVIRONMENT // [])[] | select(startswith("DBUS_SESSION_BUS_ADDRESS="))] | length) == 0
         then "\($test.name): no session bus address" else empty end)
    end' <<<"$listing")
status=0
if [ -n "$faults" ]; then
  echo "$faults"
  status=1
fi
for layer in $(jq -r '.[]' <<<"$layers"); do
  [ -d "$(dirname "$0")/../tests/$layer" ] || continue
  count=$(jq --arg layer "$layer" '[.tests[] | select([.properties[]? | select(.name == "LABELS") | .value[]] | index($layer))] | length' <<<"$listing")
  if [ "$count" -eq 0 ]; then
    echo "ctest -L $layer selects no test"
    status=1
  fi
done
exit $status
