# Shared by the example tests: a work folder removed at exit with every
# process started, failure with the logs' tails, bounded waits, the build
# installed into a prefix of the test's own with its tools first on PATH,
# and a name server on a free loopback port. Source it after setting
# `set -euo pipefail`.
work=$(mktemp -d "${TMPDIR:-/tmp}/examples.XXXXXX")
pids=()

cleanup() {
  for pid in "${pids[@]}"; do
    kill "$pid" 2>/dev/null || true
  done
  for pid in "${pids[@]}"; do
    wait "$pid" 2>/dev/null || true
  done
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  for log in "$work"/*.log; do
    [ -f "$log" ] && { echo "== ${log##*/}"; tail -n 30 "$log"; } >&2
  done
  exit 1
}

# Waits, at most $2 seconds, until file $1 holds a line matching $3.
wait_line() {
  local file=$1 seconds=$2 pattern=$3 i
  for ((i = 0; i < seconds * 20; ++i)); do
    grep -q -E -- "$pattern" "$file" 2>/dev/null && return 0
    sleep 0.05
  done
  return 1
}

# Waits, at most $1 seconds, until process $2 has ended.
wait_gone() {
  local seconds=$1 pid=$2 i
  for ((i = 0; i < seconds * 20; ++i)); do
    kill -0 "$pid" 2>/dev/null || return 0
    sleep 0.05
  done
  return 1
}

# Installs build folder $1 into $work/prefix and puts its tools first.
install_build() {
  prefix="$work/prefix"
  cmake --install "$1" --prefix "$prefix" > "$work/install.log" 2>&1 || fail "cmake --install"
  export PATH="$prefix/bin:$PATH"
  export PKG_CONFIG_PATH="$prefix/lib/pkgconfig"
}

# Starts omniNames $1 on a free loopback port; sets ns to the name server's
# path prefix for rtctl ("/127.0.0.1:PORT") and port to its port.
start_name_server() {
  [ -x "$1" ] || { echo "omniNames not found (Debian package omniorb-nameserver)"; exit 77; }
  port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
  mkdir "$work/names"
  "$1" -start "$port" -datadir "$work/names" -ORBendPoint "giop:tcp:127.0.0.1:$port" \
    > "$work/omniNames.log" 2>&1 &
  pids+=($!)
  wait_line "$work/omniNames.log" 20 "Checkpointing completed" || fail "omniNames did not start"
  ns="/127.0.0.1:$port"
}

# Waits, at most 10 s, until every name given is bound under $ns.
wait_bound() {
  local listing="" name missing i
  for ((i = 0; i < 200; ++i)); do
    listing=$(rtctl -t 2 ls "$ns" 2>/dev/null || true)
    missing=0
    for name in "$@"; do
      grep -q "$name" <<< "$listing" || missing=1
    done
    [ "$missing" = 0 ] && return 0
    sleep 0.05
  done
  fail "not bound under $ns: $* (listing: $listing)"
}
