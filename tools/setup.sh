#!/usr/bin/env bash
# Installs what a fresh Debian 12 machine lacks to build, test and run the
# project: Debian packages with apt, and the results page's npm packages.
# Idempotent: prints nothing when everything is already there. Otherwise it
# says what it is about to fetch and how much, shows the progress of each
# step, and on a failure names the step and its likely cause. A proxy is
# honoured through http_proxy and https_proxy, as apt and npm read them.
set -euo pipefail

packages=(
  g++ cmake make pkg-config
  omniidl omniorb omniorb-idl omniorb-nameserver libomniorb4-dev
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  libopencv-dev libpng-dev
  uuid-dev
  libtinyxml2-dev libyaml-cpp-dev
  iproute2 nftables vde2
  chromium
)

# Node.js and npm, for the demo's results page and its browser test, unless
# some other install already put them on PATH.
if ! command -v node >/dev/null || ! command -v npm >/dev/null; then
  packages+=(nodejs npm)
fi

log="${TMPDIR:-/tmp}/quorvex-setup.log"

say() { echo "setup: $*"; }

# The likeliest cause of a failed apt or npm step, from its output.
cause() {
  local text
  text="$(tail -n 60 "$log")"
  case "$text" in
    *"Could not get lock"*|*"Unable to acquire the dpkg"*)
      echo "another apt or dpkg is running; wait for it to end, then run this again" ;;
    *"Temporary failure resolving"*|*ENOTFOUND*|*EAI_AGAIN*)
      echo "no name resolution: no network, or a proxy is needed (set http_proxy and https_proxy)" ;;
    *"Could not connect"*|*"Connection timed out"*|*"Network is unreachable"*|*ECONNREFUSED*|*ETIMEDOUT*|*ECONNRESET*)
      echo "the server cannot be reached: no network, or a proxy is needed (set http_proxy and https_proxy)" ;;
    *CERT*|*certificate*|*SELF_SIGNED*|*UNABLE_TO_GET_ISSUER*)
      echo "a certificate is not trusted, often a proxy that inspects TLS: add its certificate authority (for npm: npm config set cafile FILE)" ;;
    *"Unable to locate package"*|*"has no installation candidate"*)
      echo "a package is unknown to apt: not Debian 12, or its sources lack 'main' (see /etc/apt/sources.list)" ;;
    *"No space left"*|*"You don't have enough free space"*)
      echo "the disk is full" ;;
    *NO_PUBKEY*|*"is not signed"*|*"not valid yet"*)
      echo "the archive's signature cannot be checked: its keyring is missing or the clock is wrong" ;;
    *E403*|*E404*|*" 403 "*|*" 404 "*)
      echo "the server refused a file: a proxy or mirror that does not serve it" ;;
    *) echo "see the output above" ;;
  esac
}

fail() {
  local step=$1
  echo "setup: FAILED: $step" >&2
  echo "setup: likely cause: $(cause)" >&2
  echo "setup: its last lines (all of it in $log):" >&2
  tail -n 15 "$log" | sed 's/^/  | /' >&2
  exit 1
}

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  # sudo resets the environment: the proxy settings are passed on.
  apt=(env DEBIAN_FRONTEND=noninteractive LC_ALL=C
       ${http_proxy:+http_proxy=$http_proxy} ${https_proxy:+https_proxy=$https_proxy}
       apt-get -o Dpkg::Use-Pty=0)
  if [ "$(id -u)" -ne 0 ]; then
    apt=(sudo "${apt[@]}")
  fi
  say "missing Debian packages: ${missing[*]}"
  say "reading the Debian archive's package lists (apt-get update)"
  "${apt[@]}" update >"$log" 2>&1 || fail "apt-get update"

  # What apt would install, dependencies included, and how much that is.
  "${apt[@]}" -s install --no-install-recommends "${missing[@]}" >"$log" 2>&1 ||
    fail "apt-get install (working out what to fetch)"
  mapfile -t closure < <(sed -n 's/^Inst \([^ ]*\) .*/\1/p' "$log")
  sizes="$(LC_ALL=C apt-cache show --no-all-versions "${closure[@]}" 2>/dev/null |
    awk '/^Size:/ { d += $2 } /^Installed-Size:/ { i += $2 }
         END { printf "%.0f MB to download, %.0f MB once installed", d / 1e6, i / 1024 }')"
  say "about to fetch ${#closure[@]} package(s) from the Debian archive: $sizes"

  # apt's output goes to the log; its progress is shown every tenth of the
  # packages fetched and every tenth set up.
  set +e
  "${apt[@]}" install -y --no-install-recommends "${missing[@]}" 2>&1 | tee "$log" |
    awk -v n="${#closure[@]}" '
      function step(count, what) {
        if (n > 0 && int(10 * count / n) > int(10 * (count - 1) / n) || count == n)
          printf "setup: %s %d of %d packages\n", what, count, n
        fflush()
      }
      /^Get:/        { step(++got, "fetched") }
      /^Setting up / { step(++set, "set up") }'
  status=${PIPESTATUS[0]}
  set -e
  [ "$status" -eq 0 ] || fail "apt-get install"
  say "Debian packages installed"
fi

# three.js for the results page and playwright-core for its browser test,
# at the versions of demo/page/package-lock.json, into demo/page/node_modules
# (not committed). playwright-core drives Debian's chromium and downloads no
# browser of its own. Without them the demo still runs; its page shows no 3D
# views and says why, and the browser test is skipped.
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
  say "fetching the results page's npm packages from the npm registry:" \
    "three 0.147.0 and playwright-core 1.57.0, about 11 MB to download, 45 MB on disk" \
    "(when the registry cannot be reached, npm tries for a minute or so)"
  if (cd "$page" && PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 npm ci --no-audit --no-fund --loglevel=error) >"$log" 2>&1; then
    say "npm packages installed in demo/page/node_modules"
  else
    echo "setup: FAILED: npm ci in demo/page; likely cause: $(cause)" >&2
    echo "setup: its last lines (all of it in $log):" >&2
    tail -n 8 "$log" | sed 's/^/  | /' >&2
    echo "setup: going on without them: the demo runs, its results page shows no 3D views" \
      "(it says why), and the page's browser test is skipped; run tools/setup.sh again once" \
      "the npm registry can be reached" >&2
  fi
fi
