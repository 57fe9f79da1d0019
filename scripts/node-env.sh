# Sourced by every script that runs node, npm or a tool of the interface's
# packages, and through scripts/with-node.sh by the CMake build: the one
# place that picks the Node.js they run under.
#
# The interface's build and test tools (vite, its Svelte plugin, vitest's
# jsdom) need Node.js ^20.19, ^22.12 or 24 and later; Debian 12's own nodejs
# is 18. Where the node on PATH fits and has an npm beside it, that one is
# used. Otherwise the Node.js and npm pinned in tools/node/package-lock.json,
# which scripts/install-deps.sh installs into tools/node/node_modules/ and
# links into tools/node/bin/, go first on PATH, so npm, npx, the
# `#!/usr/bin/env node` tools of ui/node_modules/.bin and plain `node` all
# run under it.

vandrel_pinned_node_bin="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/tools/node/bin"
vandrel_node_wanted="Node.js 20.19+, 22.12+ or 24+"

# vandrel_node_fits NODE: whether NODE runs the interface's tools.
vandrel_node_fits() {
  local version
  version="$("$1" --version 2> /dev/null)" || return 1
  [[ "$version" =~ ^v([0-9]+)\.([0-9]+)\. ]] || return 1
  local major=${BASH_REMATCH[1]} minor=${BASH_REMATCH[2]}
  ((major == 20 && minor >= 19 || major == 22 && minor >= 12 || major >= 24))
}

# vandrel_machine_node_fits: whether the machine's own node and npm (PATH
# without the pinned folder) do. Takes the pinned folder off PATH, so that
# the choice is made afresh however often this file is sourced.
vandrel_machine_node_fits() {
  local path=":$PATH:"
  while [[ "$path" == *":$vandrel_pinned_node_bin:"* ]]; do
    path="${path//:$vandrel_pinned_node_bin:/:}"
  done
  path="${path#:}"
  PATH="${path%:}"
  local node
  node="$(command -v node)" && vandrel_node_fits "$node" && command -v npm > /dev/null
}

# vandrel_pinned_node_fits: whether the pinned Node.js and npm are installed.
vandrel_pinned_node_fits() {
  [ -x "$vandrel_pinned_node_bin/npm" ] && vandrel_node_fits "$vandrel_pinned_node_bin/node"
}

# vandrel_use_node: puts the Node.js to use first on PATH; says why and
# fails where there is none that fits.
vandrel_use_node() {
  vandrel_machine_node_fits && return 0
  if vandrel_pinned_node_fits; then
    PATH="$vandrel_pinned_node_bin:$PATH"
    return 0
  fi
  local found="none"
  command -v node > /dev/null && found="$(node --version 2> /dev/null) at $(command -v node)"
  echo "The interface's tools need $vandrel_node_wanted with npm (found: $found)." >&2
  echo "scripts/install-deps.sh installs the pinned one into tools/node/." >&2
  return 1
}
