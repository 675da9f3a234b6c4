#!/usr/bin/env bash
# Soak: runs SESSIONS (default 300) random sessions of the built command line
# against simulated devices with a radio link's habits, faults and stops, and
# checks each (scripts/soak.py says what). SEED (or SOAK_SEED) repeats a run;
# SOAK_JOBS sets how many sessions run at once. Needs scripts/build.sh first.
#   scripts/soak.sh [SESSIONS] [SEED] [--jobs N] [--session K]
set -euo pipefail
cd "$(dirname "$0")/.."
exec python3 scripts/soak.py "$@"
