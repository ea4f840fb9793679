#!/usr/bin/env bash
# Installs what is needed, builds the programs (not the tests), and starts the
# main program in simulation on the user's own copy of the sample project.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
KESTRANE_TARGETS="kestrane tolvander" bash scripts/build.sh
# The first start copies the installation's templates into the user's
# documents folder; the sample is opened there, never from build/bin, whose
# templates every build copies anew.
docs=${XDG_DOCUMENTS_DIR:-}
if [ -z "$docs" ] && command -v xdg-user-dir >/dev/null 2>&1; then
  docs=$(xdg-user-dir DOCUMENTS 2>/dev/null || true)
  # Without a documents entry xdg-user-dir answers the home folder.
  [ "$docs" = "${HOME:-}" ] && docs=""
fi
docs=${docs:-$HOME/Documents}
sample="$docs/Halvornex/Tavmoren V10/Projects/MHJF/Sample/Sample.WS"
template="build/bin/CommonFiles/Halvornex/Tavmoren V10/Documents/Projects/MHJF/Sample/Sample.WS"
args=(/S)
# Before the first start the copy is not there yet, but the start makes it.
if [ -f "$sample" ] || { [ -f "$template" ] && [ ! -d "$docs/Halvornex/Tavmoren V10" ]; }; then
  args+=("/L:$sample")
fi
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display found: starting under a virtual X server (xvfb-run)."
  exec xvfb-run -a build/bin/kestrane "${args[@]}"
fi
exec build/bin/kestrane "${args[@]}"
