# Sourced by demo/run.sh and demo/distributed/run.sh once $repo and $build
# are set. demo_prepare SCRIPT FILE... checks that the build holds the demo's
# parts and FILE..., puts an installed OpenRTM-aist's library folders in
# front of the loader's path, and sets $modules, $results and $out: the
# results folder, emptied of an earlier run's jobs, with the results page
# and its scripts (three.js among them, when installed) copied in.
demo_prepare() {
  local script=$1 f libs
  shift
  modules="$build/demo"
  results="$modules/demo_results"
  for f in "$@" "$results" "$modules/TriCameraSource.so" "$modules/CommandConsole.so" \
           "$modules/Creation3DProvider.so" "$modules/page/index.html"; do
    if [ ! -e "$f" ]; then
      echo "$script: $f is missing; build the project first" >&2
      exit 2
    fi
  done
  # A build against an installed OpenRTM-aist names the folders of its
  # libraries (libRTC, libcoil) in demo/library-path; the bundled runtime's
  # are found through the build tree's run path.
  libs="$(cat "$modules/library-path" 2>/dev/null || true)"
  if [ -n "$libs" ]; then
    export LD_LIBRARY_PATH="$libs${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}"
  fi
  out="${DEMO_OUT:-$repo/demo-out}"
  mkdir -p "$out"
  out="$(cd "$out" && pwd)"
  rm -rf "$out"/job-[0-9]* "$out/results.js"
  cp "$modules"/page/* "$out"/
}

# The name server's port of a kept-up demo (--keep): the standard one, so
# that rtctl finds it without being told, when it is free.
demo_keep_port=2809

# demo_names WORK [PORT]: starts omniNames on loopback with a data folder in
# WORK, on PORT when given and free, else on a free port; sets names_pid
# and names_port once it listens. The caller stops it (SIGTERM).
demo_names() {
  local work=$1 wanted=${2:-} exe candidate
  exe="$(command -v omniNames || true)"
  if [ -z "$exe" ]; then
    echo "demo: omniNames is missing (tools/setup.sh installs it)" >&2
    exit 2
  fi
  for _ in $(seq 1 20); do
    candidate=${wanted:-$((20000 + RANDOM % 20000))}
    wanted=""
    if (exec 3<>"/dev/tcp/127.0.0.1/$candidate") 2>/dev/null; then
      continue
    fi
    rm -rf "$work/names"
    mkdir -p "$work/names"
    # A process group of its own, so that Ctrl-C in the terminal reaches
    # the demo's processes only, which unbind their names before it ends.
    set -m
    "$exe" -start "$candidate" -datadir "$work/names" -ORBendPoint "giop:tcp:127.0.0.1:$candidate" \
      >"$work/names.log" 2>&1 &
    names_pid=$!
    set +m
    # Listening, or gone: another process took the port in between.
    for _ in $(seq 1 100); do
      if (exec 3<>"/dev/tcp/127.0.0.1/$candidate") 2>/dev/null; then
        names_port=$candidate
        return 0
      fi
      kill -0 "$names_pid" 2>/dev/null || break
      sleep 0.1
    done
    kill -TERM "$names_pid" 2>/dev/null
    wait "$names_pid" 2>/dev/null
    names_pid=""
  done
  echo "demo: no name server could be started on a loopback port ($work/names.log says why)" >&2
  exit 1
}

# demo_keep_script WORK: the console's script without its "end", written to
# WORK/commands.txt, so that the system stays up after the walk.
demo_keep_script() {
  grep -Eiv '^[[:space:]]*[0-9.]+[[:space:]]+(end|quit|exit)([[:space:]#]|$)' \
    "$repo/demo/commands.txt" >"$1/commands.txt"
}

# demo_paste_lines CONTEXT: what to paste in a second terminal to explore
# the kept-up system, whose components are bound under CONTEXT
# (/127.0.0.1:PORT/HOST.host_cxt).
demo_paste_lines() {
  local cxt=$1
  cat <<LINES
demo: the system stays up until Ctrl-C. To explore it, paste in a second terminal:

  export PATH="$build/bin:\$PATH" RTCTL_NAMESERVER=${names_port:+127.0.0.1:$names_port} DEMO=$cxt
  rtctl ls -R
  rtctl cat \$DEMO/rtc_3DQuorvexControl0.rtc

LINES
}
