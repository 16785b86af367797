#!/usr/bin/env bash
# Prints where a demo run's results are, one line per job from the job
# folders' summary.json, and the address of the results page.
#
#   demo/summary.sh RESULTS_DIR
set -uo pipefail
out="$1"

# Prints the value of a flat key of a summary.json.
field() {
  sed -n "s/^ *\"$2\": \"\{0,1\}\([^\",]*\)\"\{0,1\},\{0,1\}$/\1/p" "$1" | head -n 1
}

echo
echo "Results in $out (per job: pair1.png pair2.png depth.png cloud.ply summary.json)"
found=0
for summary in "$out"/job-[0-9]*/summary.json; do
  [ -e "$summary" ] || continue
  found=1
  job="$(field "$summary" job)"
  result="$(field "$summary" result)"
  duration="$(field "$summary" duration_s)"
  if [ "$result" != "completed" ]; then
    echo "job $job: failed after $duration s: $(field "$summary" error)"
    continue
  fi
  valid="$(field "$summary" valid_fraction)"
  rel="$(field "$summary" median_rel)"
  if [ -n "$rel" ]; then
    error="$(awk -v r="$rel" -v a="$(field "$summary" median_abs_m)" \
      -v m="$(field "$summary" mean_abs_m)" -v t="$(field "$summary" time_s)" \
      'BEGIN { printf "depth error %.2f %% median (%.3f m), %.1f cm mean", 100 * r, a, 100 * m
               if (t != "") printf " (scene at %.2f s)", t }')"
  else
    error="depth error unknown (no ground truth for these images)"
  fi
  awk -v j="$job" -v d="$duration" -v e="$error" -v v="$valid" \
    'BEGIN { printf "job %s: %.2f s, %s, %.1f %% of the pixels with depth\n", j, d, e, 100 * v }'
done
if [ $found -eq 0 ]; then
  echo "no job was run"
fi
echo
echo "Results page (open it in a browser):"
echo "  file://$out/index.html"
