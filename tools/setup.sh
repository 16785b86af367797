#!/usr/bin/env bash
# Installs what a fresh Debian 12 machine lacks to build, test and run the
# project. Idempotent: prints nothing when everything is already there.
set -euo pipefail

packages=(
  g++ cmake make pkg-config
  omniidl omniorb omniorb-idl omniorb-nameserver libomniorb4-dev
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  libopencv-dev libpng-dev
  uuid-dev
  chromium
)

# Node.js and npm, for the demo's results page and its browser test, unless
# some other install already put them on PATH.
if ! command -v node >/dev/null || ! command -v npm >/dev/null; then
  packages+=(nodejs npm)
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  if [ "$(id -u)" -ne 0 ]; then
    sudo="sudo"
  fi
  echo "setup: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -qq
  $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# three.js for the results page and playwright-core for its browser test,
# at the versions of demo/page/package-lock.json, into demo/page/node_modules
# (not committed). playwright-core drives Debian's chromium and downloads no
# browser of its own.
page="$(cd "$(dirname "$0")/../demo/page" && pwd)"
current='
  const want = require("./package.json");
  const deps = { ...want.dependencies, ...want.devDependencies };
  for (const [name, version] of Object.entries(deps)) {
    try {
      if (require("./node_modules/" + name + "/package.json").version !== version) process.exit(1);
    } catch { process.exit(1); }
  }'
if ! (cd "$page" && node -e "$current"); then
  echo "setup: installing the results page's npm packages"
  (cd "$page" && PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 npm ci --no-audit --no-fund --loglevel=error >/dev/null)
fi
