#!/usr/bin/env bash
# Runs test suites against an existing build, every suite unless named:
#
#   scripts/run-tests.sh [BUILD_DIR] [lint] [unit] [ui] [e2e]
#
# lint: formatting, lint and JSDoc types of the sources (scripts/lint.sh).
# unit: the native unit tests (CTest). ui: the interface's unit tests (Vitest)
# and the face-model tool's. e2e: the end-to-end tests of the real executable
# under Xvfb (node's test runner). BUILD_DIR (default build) is absolute or
# relative to the repository's top.
set -uo pipefail
cd "$(dirname "$0")/.."
# The interface's tools and node's test runner run under the Node.js this
# picks (vandrel_use_node, for each suite but the native one).
source scripts/node-env.sh
build="build"
case "${1:-}" in
  "" | lint | unit | ui | e2e) ;;
  *) build="$1"; shift ;;
esac
suites=("$@")
((${#suites[@]})) || suites=(lint unit ui e2e)
status=0

for suite in "${suites[@]}"; do
  case "$suite" in
    lint)
      echo "== formatting, lint and types"
      ./scripts/lint.sh || status=1
      ;;
    unit)
      echo "== native unit tests"
      # A build folder configured without the tests has none: that fails.
      ctest --test-dir "$build" --output-on-failure --no-tests=error -j "$(nproc)" || status=1
      ;;
    ui)
      echo "== interface unit tests"
      vandrel_use_node || { status=1; continue; }
      (cd ui && npx vitest run) || status=1
      # Test files by name: node --test of Node.js 22 and later takes no folder.
      node --test tools/face_model/*.test.mjs || status=1
      ;;
    e2e)
      echo "== end-to-end tests"
      vandrel_use_node || { status=1; continue; }
      build_dir="$(cd "$build" && pwd)" || { status=1; continue; }
      VANDREL_BUILD_DIR="$build_dir" xvfb-run -a -s "-screen 0 1600x1000x24" \
        node --test --test-concurrency=1 tests/e2e/*.test.mjs || status=1
      ;;
    *)
      echo "unknown suite: $suite (lint, unit, ui or e2e)" >&2
      exit 2
      ;;
  esac
done

exit $status
