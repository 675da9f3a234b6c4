#!/usr/bin/env bash
# Soak: runs SESSIONS (default 300) random sessions of the built command line
# against simulated devices with a radio link's habits, faults and stops, and
# checks each with its own scrambling and dump decoding (scripts/soak.py says
# what). SEED (or SOAK_SEED) repeats a run; SOAK_JOBS sets how many sessions
# run at once; SOAK_CLI tries another command line. Needs scripts/build.sh
# first. Runs from any folder; --folder is taken from the caller's.
#   scripts/soak.sh [SESSIONS] [SEED] [--jobs N] [--session K] [--folder DIR]
set -euo pipefail
exec python3 "$(dirname "$0")/soak.py" "$@"
