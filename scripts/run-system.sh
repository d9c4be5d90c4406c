#!/usr/bin/env bash
# Prepares run/ and runs the system there: the shipped database files and the
# template workbooks are copied in when missing, and a server.mdb that was
# just created gets the demo question bank and examinees imported. Then the
# exam service runs on it (until it exists, the command overview is shown).
set -euo pipefail
build=${1:-build}
top=$(pwd)
cli="$top/$build/bin/velmora-cli"
mkdir -p run
fresh_server=0
for f in server.mdb client.mdb; do
  if [ ! -f "run/$f" ] && [ -f "$build/shipped/$f" ]; then
    cp "$build/shipped/$f" "run/$f"
    if [ "$f" = server.mdb ]; then fresh_server=1; fi
  fi
done
for f in questions.xls examinee.xls; do
  if [ ! -f "run/$f" ] && [ -f "$build/shipped/$f" ]; then cp "$build/shipped/$f" "run/$f"; fi
done
cd run
if [ "$fresh_server" = 1 ]; then
  echo "Importing the demo question bank and examinees into run/server.mdb"
  if ! "$cli" import-questions "$top/$build/data/demo-questions.xls" ||
     ! "$cli" import-examinees "$top/$build/data/demo-examinees.xls"; then
    # Start again from a fresh file next time.
    rm -f server.mdb
    echo "The demo data could not be imported; run/server.mdb was removed." >&2
    exit 1
  fi
fi
# The exam service, once velmora-cli has it (its overview lists "serve").
if "$cli" --help 2>/dev/null | grep -qE '^[[:space:]]+serve([[:space:]]|$)'; then
  exec "$cli" serve
fi
exec "$cli" --help
