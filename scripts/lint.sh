#!/usr/bin/env bash
# Checks the sources without building them: the C++ formatting
# (clang-format, .clang-format), the interface's and the JavaScript tests'
# lint (eslint) and formatting (prettier), and the interface's JSDoc types
# (svelte-check). `scripts/lint.sh --fix` rewrites what the formatters and
# eslint can mend by themselves.
set -uo pipefail
cd "$(dirname "$0")/.."
# prettier, eslint and svelte-check run under node.
source scripts/node-env.sh
vandrel_use_node || exit 1
fix=0
[ "${1:-}" = "--fix" ] && fix=1
status=0
bin=ui/node_modules/.bin

mapfile -t cxx < <(git ls-files 'src/*.cpp' 'src/*.h' 'tests/*.cpp' 'tests/*.h' 'tests/*.c' 'tools/*.cpp' 'tools/*.h')
# What prettier and eslint look at: the interface and the JavaScript tests
# and tools.
mapfile -t js < <(git ls-files 'ui/*.js' 'ui/*.svelte' 'ui/*.css' 'ui/*.mjs' 'tests/*.mjs' 'tests/*.js' 'tools/*.mjs' 'tools/*.js')

echo "-- clang-format"
if ((fix)); then
  clang-format -i "${cxx[@]}" || status=1
else
  clang-format --dry-run --Werror "${cxx[@]}" || status=1
fi

echo "-- prettier"
# From ui/, where prettier finds its Svelte plugin.
prettier_mode=--check
((fix)) && prettier_mode=--write
(cd ui && node_modules/.bin/prettier "$prettier_mode" --log-level warn "${js[@]/#/../}") || status=1

echo "-- eslint"
eslint_fix=()
((fix)) && eslint_fix=(--fix)
mapfile -t scripts < <(printf '%s\n' "${js[@]}" | grep -v '\.css$')
"$bin/eslint" -c ui/eslint.config.js "${eslint_fix[@]}" "${scripts[@]}" || status=1

echo "-- svelte-check"
(cd ui && node_modules/.bin/svelte-kit sync && node_modules/.bin/svelte-check --tsconfig ./jsconfig.json --threshold error --fail-on-warnings) || status=1

exit $status
