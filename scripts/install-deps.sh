#!/usr/bin/env bash
# Installs what Vandrel needs on Debian 12: the Debian packages (only when one
# is missing) and the interface's npm packages.
#
#   scripts/install-deps.sh [run|test]
#
# run: what building and starting the program needs. test (the default): that
# and what the tests and benchmarks need besides.
set -euo pipefail
cd "$(dirname "$0")/.."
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
case "$set_name" in
  run) packages=("${run_packages[@]}") ;;
  test) packages=("${run_packages[@]}" "${test_packages[@]}") ;;
  *) echo "usage: $0 [run|test]" >&2; exit 2 ;;
esac

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
# Node.js 20 or later with npm builds the interface; machines of this kind
# come with it. Only where there is none, take Debian's.
if ! command -v node > /dev/null || ! command -v npm > /dev/null; then
  missing+=(nodejs npm)
fi
if ((${#missing[@]})); then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# npm ci only when the lock file changed since the last install. The program's
# build needs the interface's packages as much as its tests do.
if [ ! -f ui/node_modules/.package-lock.json ] || [ ui/package-lock.json -nt ui/node_modules/.package-lock.json ]; then
  (cd ui && npm ci --no-audit --no-fund)
fi
