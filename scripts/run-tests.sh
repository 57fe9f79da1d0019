#!/usr/bin/env bash
# Runs every test against an existing build: native unit tests (CTest), the
# interface's unit tests (Vitest) and the end-to-end tests of the real
# executable under Xvfb (node's test runner).
set -uo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"
status=0

echo "== native unit tests"
ctest --test-dir "$build" --output-on-failure -j "$(nproc)" || status=1

echo "== interface unit tests"
(cd ui && npx vitest run) || status=1
node --test tools/face_model/ || status=1

if compgen -G "tests/e2e/*.test.mjs" > /dev/null; then
  echo "== end-to-end tests"
  VANDREL_BUILD_DIR="$PWD/$build" xvfb-run -a -s "-screen 0 1600x1000x24" \
    node --test --test-concurrency=1 tests/e2e/ || status=1
fi

exit $status
