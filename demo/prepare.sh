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
