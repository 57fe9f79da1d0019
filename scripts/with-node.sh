#!/usr/bin/env bash
# Runs a command under the Node.js that scripts/node-env.sh picks:
#
#   scripts/with-node.sh COMMAND [ARG...]
#
# The CMake build runs the interface's build through it, so a build folder
# keeps no node path of its own that could go stale; by hand it runs what
# the README's commands run, e.g. `scripts/with-node.sh node tests/bench/drag.mjs`.
set -euo pipefail
source "$(dirname "$0")/node-env.sh"
vandrel_use_node
exec "$@"
