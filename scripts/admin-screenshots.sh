#!/usr/bin/env bash
# Draws the pictures of Velmora's windows in docs/ (admin-*.png) from the real
# window classes, on a fresh copy of the shipped server.mdb with the demo data.
#   bash scripts/admin-screenshots.sh [BUILD]
set -euo pipefail
build=${1:-build}
top=$(pwd)
cmake --build "$build" --target velmora-screenshots velmora-cli velmora_shipped velmora_workbooks >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$build/shipped/server.mdb" "$work/"
export XDG_CONFIG_HOME="$work/config"
(
  cd "$work"
  "$top/$build/bin/velmora-cli" import-questions "$top/$build/data/demo-questions.xls" >/dev/null
  "$top/$build/bin/velmora-cli" import-examinees "$top/$build/data/demo-examinees.xls" >/dev/null
  QT_QPA_PLATFORM=offscreen "$top/$build/bin/velmora-screenshots" "$top/docs"
)
