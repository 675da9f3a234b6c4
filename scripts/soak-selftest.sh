#!/usr/bin/env bash
# The soak's own test: a short soak of a deliberately lying command line
# (scripts/lying_cli.py wrapped around the build's) must fail, for each lie,
# with the failure that names it; the same wrapper telling no lie must pass.
# Needs scripts/build.sh first. Runs from any folder.
#   scripts/soak-selftest.sh [SEED]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
seed="${1:-4711}"
sessions="${SOAK_SELFTEST_SESSIONS:-12}"
export LYING_CLI_REAL="$here/../build/bin/kvupdate-cli"
folder="$(mktemp -d)"
trap 'rm -rf "$folder"' EXIT

# lie, the commands its soak runs, and the failure the soak must report.
cases=(
  "verdict|verify-db|FAIL .*verdict .*the soak's own comparison says"
  "dump|dump,verify-db|FAIL .*does not show the device's flash"
  "scramble|update-db|FAIL .*flash is not the file scrambled with the device's keys"
  "none|open,update-db,dump,verify-db|"
)
failed=0
for case in "${cases[@]}"; do
  IFS='|' read -r lie commands expected <<<"$case"
  log="$folder/$lie.log"
  status=0
  LYING_CLI_LIE="$lie" python3 "$here/soak.py" "$sessions" "$seed" --commands "$commands" \
    --cli "$here/lying_cli.py" --folder "$folder/$lie" >"$log" 2>&1 || status=$?
  closing="$(tail -n 1 "$log")"
  if [[ -z "$expected" ]]; then
    if [[ $status -ne 0 || "$closing" != *" passed, 0 failed" ]]; then
      echo "soak-selftest: the honest wrapper failed the soak ($closing):"
      cat "$log"
      failed=$((failed + 1))
    else
      echo "soak-selftest: no lie: $closing, as it must"
    fi
  elif [[ $status -eq 0 ]] || ! grep -Eq "$expected" "$log" || [[ "$closing" == *" 0 failed" ]]; then
    echo "soak-selftest: the lie '$lie' was not caught ($closing):"
    cat "$log"
    failed=$((failed + 1))
  else
    echo "soak-selftest: lie '$lie' caught: $closing, $(grep -Ec "$expected" "$log") failures name it"
  fi
done
echo "$((${#cases[@]} - failed)) passed, $failed failed"
[[ $failed -eq 0 ]]
