#!/usr/bin/env bash
# Installs what is needed, builds, and starts the main program in simulation
# on the bundled sample project.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh
sample="build/bin/CommonFiles/Halvornex/Tavmoren V10/Documents/Projects/MHJF/Sample/Sample.WS"
args=(/S)
[ -f "$sample" ] && args+=("/L:$(realpath "$sample")")
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display found: starting under a virtual X server (xvfb-run)."
  exec xvfb-run -a build/bin/kestrane "${args[@]}"
fi
exec build/bin/kestrane "${args[@]}"
