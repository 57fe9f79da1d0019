#!/usr/bin/env bash
# Checks that a clean clone builds on a machine whose only Node.js is the one
# Debian 12 ships (18.20.4 with npm 9.2.0), too old for the interface's tools:
# the install step must bring the pinned one from tools/node/ and the whole
# build must run under it. Slow (a full build), so run by hand, as root (it
# hides the machine's node in a mount namespace of its own):
#
#   scripts/check-old-node.sh [--source REPO] [--keep] [MAKE_TARGET...]
#
# The clone (of REPO's checked-out branch, this repository unless given) runs
# `make MAKE_TARGET...` (default: build) with the Node.js 18 and npm 9 of
# tools/node/debian12/ first on PATH and every other node, nodejs, npm and
# npx on PATH replaced by a stub that fails loudly. It passes when make does,
# the program and the interface's page are there, and no stub was run.
# Variables such as JOBS=3 pass through to make. The clone is removed at the
# end unless --keep is given. The machine needs git and an npm of any version
# to fetch the old pair (checked against tools/node/debian12/package-lock.json).
set -euo pipefail

source_repo="$(git -C "$(dirname "$0")" rev-parse --show-toplevel)"
keep=0
targets=()
while (($#)); do
  case "$1" in
    --source) source_repo="$2"; shift 2 ;;
    --keep) keep=1; shift ;;
    -h|--help) sed -n '2,17p' "$0"; exit 0 ;;
    *) targets+=("$1"); shift ;;
  esac
done
((${#targets[@]})) || targets=(build)
if [ "$(id -u)" -ne 0 ]; then
  echo "$0: run as root: it bind-mounts over the machine's node" >&2
  exit 2
fi

holder="$(mktemp -d /tmp/vandrel-old-node-XXXXXX)"
trap '((keep)) || rm -rf "$holder"' EXIT
clone="$holder/vandrel"
branch="$(git -C "$source_repo" rev-parse --abbrev-ref HEAD)"
git clone -q --branch "$branch" "$source_repo" "$clone"
echo "clone of $source_repo ($branch at $(git -C "$clone" rev-parse --short HEAD)) in $clone"

# The old pair, from the clone's own pin, with the machine's npm.
old="$holder/debian12"
cp -r "$clone/tools/node/debian12" "$old"
(cd "$old" && npm ci --ignore-scripts --no-audit --no-fund --loglevel error)
old_bin="$holder/old-bin"
mkdir "$old_bin"
ln -s "$old"/node_modules/node-linux-*/bin/node "$old_bin/node"
ln -s "$old/node_modules/npm/bin/npm-cli.js" "$old_bin/npm"
ln -s "$old/node_modules/npm/bin/npx-cli.js" "$old_bin/npx"

# Every node, nodejs, npm and npx the rest of PATH has gets this stub laid
# over it; it leaves a mark so that a run that reached one fails even where
# the caller swallowed the error.
stub="$holder/hidden-node"
marks="$holder/hidden-node-runs"
cat > "$stub" << EOF
#!/bin/sh
echo "check-old-node: \$0 is hidden here (\$*)" >&2
echo "\$0 \$*" >> "$marks"
exit 127
EOF
chmod +x "$stub"
hidden=()
IFS=: read -ra path_dirs <<< "$PATH"
for dir in "${path_dirs[@]}"; do
  for name in node nodejs npm npx; do
    [ -e "$dir/$name" ] || continue
    real="$(realpath "$dir/$name")"
    [[ " ${hidden[*]} " == *" $real "* ]] || hidden+=("$real")
  done
done

# Inside a mount namespace of its own, so the stubs cover the machine's node
# for this run alone.
inside="$holder/inside.sh"
cat > "$inside" << 'EOF'
set -euo pipefail
old_bin="$1" clone="$2" stub="$3"
shift 3
while [ "$1" != "--" ]; do
  mount --bind "$stub" "$1"
  echo "hidden: $1"
  shift
done
shift
export PATH="$old_bin:$PATH"
echo "first on PATH: node $(node --version) at $(command -v node), npm $(npm --version) at $(command -v npm)"
cd "$clone"
make "$@"
EOF
status=0
unshare -m --propagation private bash "$inside" "$old_bin" "$clone" "$stub" "${hidden[@]}" -- "${targets[@]}" < /dev/null || status=$?

problems=()
((status == 0)) || problems+=("make ${targets[*]} failed (status $status)")
[ ! -s "$marks" ] || problems+=("a hidden node or npm was run: $(sort -u "$marks" | tr '\n' ';')")
for built in build/src/vandrel build/src/assets/ui/build/index.html; do
  [ -e "$clone/$built" ] || problems+=("$built is missing")
done
if ((${#problems[@]})); then
  printf 'FAIL: %s\n' "${problems[@]}"
  exit 1
fi
echo "pass: built under $("$clone/tools/node/bin/node" --version) from tools/node/"
