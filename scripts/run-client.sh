#!/usr/bin/env bash
# Starts the examinee's program build/bin/Client in run/ (beside the demo exam
# service that `make run` starts there). run/client.mdb is copied from the
# shipped, empty file when it is missing. The Client connects to the port in
# VELMORA_PORT (default 5561), the same variable `make run` reads; type the
# address 127.0.0.1, a name and seat of the demo list (e.g. 王伟, seat 1).
set -euo pipefail
build=${1:-build}
top=$(pwd)
mkdir -p run
if [ ! -f run/client.mdb ] && [ -f "$build/shipped/client.mdb" ]; then
  cp "$build/shipped/client.mdb" run/client.mdb
fi
cd run
exec "$top/$build/bin/Client"
