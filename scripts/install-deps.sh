#!/usr/bin/env bash
# Installs what Vandrel needs on Debian 12: the Debian packages (only when one
# is missing), a Node.js that builds the interface where the machine's own is
# missing or too old, and the interface's npm packages.
#
#   scripts/install-deps.sh [run|test|lint]
#
# run: what building and starting the program needs. test (the default): that
# and what the tests and benchmarks need besides. lint: what scripts/lint.sh
# needs, no compilers or libraries.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/node-env.sh
set_name="${1:-test}"

run_packages=(
  build-essential cmake pkg-config
  libgtk-3-dev libwebkit2gtk-4.1-dev libbrotli-dev nlohmann-json3-dev zlib1g-dev
)
test_packages=(
  git python3 libgtest-dev libbenchmark-dev clang-format
  webkit2gtk-driver xvfb xauth xdotool x11-utils procps imagemagick libimage-exiftool-perl
  locales libc-l10n libglib2.0-data
)
lint_packages=(git clang-format)
case "$set_name" in
  run) packages=("${run_packages[@]}") ;;
  test) packages=("${run_packages[@]}" "${test_packages[@]}") ;;
  lint) packages=("${lint_packages[@]}") ;;
  *) echo "usage: $0 [run|test|lint]" >&2; exit 2 ;;
esac

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
# The machine's own Node.js builds the interface where it fits. Where it is
# missing or too old, the pinned one in tools/node/ does, and whatever npm
# the machine has fetches it; a machine with none gets Debian's (18 with
# npm 9) for that.
pinned_node_stale() {
  [ ! -f tools/node/node_modules/.package-lock.json ] \
    || [ tools/node/package-lock.json -nt tools/node/node_modules/.package-lock.json ]
}
use_pinned_node=0
if ! vandrel_machine_node_fits; then
  use_pinned_node=1
  if pinned_node_stale && { ! command -v node > /dev/null || ! command -v npm > /dev/null; }; then
    missing+=(nodejs npm)
  fi
fi
if ((${#missing[@]})); then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

if ((use_pinned_node)) && pinned_node_stale; then
  echo "The interface's tools need $vandrel_node_wanted; the machine has $(node --version)." \
    "Installing the Node.js and npm pinned in tools/node/."
  # npm ci checks each package against the integrity in the lock file; the
  # pinned packages run no install scripts. An old npm warns of every package
  # of the new npm that wants a newer node, which only the new node runs.
  (cd tools/node && npm ci --ignore-scripts --no-audit --no-fund --loglevel error)
fi
if ((use_pinned_node)); then
  # One folder with just node, npm and npx for PATH: an older npm links no
  # bin named node into node_modules/.bin.
  mkdir -p tools/node/bin
  rm -f tools/node/bin/node
  for node in tools/node/node_modules/node-linux-*/bin/node; do
    if [ -x "$node" ]; then ln -sfn "../${node#tools/node/}" tools/node/bin/node; fi
  done
  ln -sfn ../node_modules/npm/bin/npm-cli.js tools/node/bin/npm
  ln -sfn ../node_modules/npm/bin/npx-cli.js tools/node/bin/npx
fi
vandrel_use_node
echo "Node.js $(node --version) at $(command -v node), npm $(npm --version)"

# npm ci only when the lock file changed since the last install. The program's
# build needs the interface's packages as much as its tests do.
if [ ! -f ui/node_modules/.package-lock.json ] || [ ui/package-lock.json -nt ui/node_modules/.package-lock.json ]; then
  (cd ui && npm ci --no-audit --no-fund)
fi
