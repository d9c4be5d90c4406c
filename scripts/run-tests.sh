#!/usr/bin/env bash
# Runs every test of the project through CTest:
#   1. the core, service and client tests under AddressSanitizer and
#      UndefinedBehaviorSanitizer (build-asan, without the desktop programs);
#   2. the connection-engine tests (label "engine") under ThreadSanitizer (build-tsan);
#   3. the whole project (desktop programs included) in the given build folder.
# Set VELMORA_SANITIZERS=0 to run only the last stage.
set -euo pipefail
build=${1:-build}
top=$(pwd)
jobs=$(nproc)

if [ "${VELMORA_SANITIZERS:-1}" != "0" ]; then
  echo "== tests under AddressSanitizer and UndefinedBehaviorSanitizer =="
  cmake -S "$top" -B "$top/build-asan" -G Ninja -DVELMORA_SANITIZE=address -DVELMORA_GUI=OFF \
    -DCMAKE_BUILD_TYPE=Debug >/dev/null
  cmake --build "$top/build-asan" -j "$jobs"
  (cd "$top/build-asan" && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
    UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 ctest --output-on-failure -j "$jobs")

  echo "== connection-engine tests under ThreadSanitizer =="
  # With the desktop parts: the service window's teardown test is labelled "engine" too.
  cmake -S "$top" -B "$top/build-tsan" -G Ninja -DVELMORA_SANITIZE=thread -DVELMORA_GUI=ON \
    -DCMAKE_BUILD_TYPE=Debug >/dev/null
  cmake --build "$top/build-tsan" -j "$jobs" --target velmora_engine_tests
  (cd "$top/build-tsan" && TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
    ctest --output-on-failure -j "$jobs" -L engine)
fi

# The whole suite last, so its summary closes the output.
echo "== tests =="
(cd "$build" && ctest --output-on-failure -j "$jobs")
