#!/usr/bin/env bash
# Prepares run/ with the shipped database files and runs the system there.
set -euo pipefail
build=${1:-build}
top=$(pwd)
mkdir -p run
for f in server.mdb client.mdb; do
  if [ ! -f "run/$f" ] && [ -f "$build/shipped/$f" ]; then cp "$build/shipped/$f" "run/$f"; fi
done
cd run
exec "$top/$build/bin/velmora-cli" --help
