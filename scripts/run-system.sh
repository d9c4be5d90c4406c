#!/usr/bin/env bash
# Prepares run/ and runs the system there: the shipped database files and the
# template workbooks are copied in when missing, and a server.mdb that was
# just created gets the demo question bank and examinees imported. Then, when
# a display is available, the administrator's program Velmora starts there;
# without one the exam service runs headless on port 5561 until Ctrl+C (the
# demo bank holds 30/15/15 questions and 20 examinees on seats 1 to 20).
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
# The administrator's program when there is a screen to show it on.
if [ -n "${WAYLAND_DISPLAY:-}" ] ||
   { [ -n "${DISPLAY:-}" ] && xdotool getdisplaygeometry >/dev/null 2>&1; }; then
  echo "Starting Velmora in run/ (log in as kt2097 with the password of the settings; default 628)"
  exec "$top/$build/bin/Velmora"
fi
echo "No display available: running the exam service headless instead of Velmora."
# Settings of the demo exam; override them through the environment, e.g.
#   VELMORA_PAPER_TYPE=随机卷 make run
exec "$cli" serve \
  --single "${VELMORA_SINGLE:-10}" --judge "${VELMORA_JUDGE:-5}" --multi "${VELMORA_MULTI:-5}" \
  --minutes "${VELMORA_MINUTES:-60}" --paper-type "${VELMORA_PAPER_TYPE:-统一卷}" \
  --name "${VELMORA_EXAM_NAME:-}" --port "${VELMORA_PORT:-5561}"
