#!/usr/bin/env bash
# Runs every test of the project through CTest.
set -euo pipefail
build=${1:-build}
cd "$build"
ctest --output-on-failure -j "$(nproc)"
