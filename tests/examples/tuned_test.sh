#!/usr/bin/env bash
# The example examples/tuned as a user builds and runs it on an install of
# this project: Tuner built with its Makefile, started with its rtc.conf
# (which names its configuration file and the set written at start), its
# sets listed and changed at run time with the installed rtctl conf, and
# each change seen by the component at the point OpenRTM-aist 1.1 gives.
#
#   tuned_test.sh <build folder> <source folder> <omniNames>
set -euo pipefail
build=$1
source=$2
omninames=$3
. "$(dirname "$0")/support.sh"

install_build "$build"
cp -r "$source/examples/tuned" "$work/tuned"
cd "$work/tuned"
make -f Makefile.Tuner -j 2 > "$work/make.log" 2>&1 || fail "make -f Makefile.Tuner"
! grep -i "warning" "$work/make.log" || fail "make -f Makefile.Tuner warned"

start_name_server "$omninames"
./TunerComp -f rtc.conf -o "corba.nameservers:127.0.0.1:$port" -o corba.endpoints:127.0.0.1: \
  -o naming.formats:%n.rtc -o logger.enable:NO > "$work/Tuner.log" 2>&1 &
tuner_pid=$!
pids+=($tuner_pid)
wait_bound Tuner0.rtc
tuner="$ns/Tuner0.rtc"

# Three sets: the profile's default, and two from tuner.conf.
sets=$(rtctl -t 5 conf "$tuner") || fail "rtctl conf"
expected="default  (active)
  gain     1.0
  count    3
  label    left
  enabled  1
  weights  0.5,0.5
fast
  gain   4.5
  count  10
slow
  gain     0.25
  label    slow lane
  weights  1,0,0"
[ "$sets" = "$expected" ] || fail "rtctl conf listed: $sets"

log="$work/Tuner.log"
# The set tuner.conf names is written at start, over the defaults, and the
# active set stays "default".
rtctl -t 5 act "$tuner" > "$work/rtctl.log" 2>&1 || fail "rtctl act"
wait_line "$log" 20 "^Tuner: activated with gain 4.5 count 10 label 'left' enabled 1 weights 0.5,0.5 \(set default\)$" \
  || fail "Tuner did not start with the set its configuration names"

# A value set in the active set, then another set activated: each reaches
# the running component at the end of a cycle; a set writes only what it
# holds.
rtctl -t 5 conf "$tuner" set gain 2 >> "$work/rtctl.log" 2>&1 || fail "rtctl conf set"
[ "$(rtctl -t 5 conf "$tuner" get gain)" = "2" ] || fail "rtctl conf get gain"
wait_line "$log" 20 "^Tuner: now gain 2 count 3 label 'left' enabled 1 weights 0.5,0.5 \(set default\)$" \
  || fail "Tuner did not take the changed value"
rtctl -t 5 conf "$tuner" act slow >> "$work/rtctl.log" 2>&1 || fail "rtctl conf act slow"
wait_line "$log" 20 "^Tuner: now gain 0.25 count 3 label 'slow lane' enabled 1 weights 1,0,0 \(set slow\)$" \
  || fail "Tuner did not take the activated set"
! rtctl -t 5 conf "$tuner" act __nosuch__ 2>> "$work/rtctl.log" || fail "an unknown set was activated"

rtctl -t 5 exit "$tuner" >> "$work/rtctl.log" 2>&1 || fail "rtctl exit"
wait_gone 20 "$tuner_pid" || fail "TunerComp did not end after exit"
echo "examples/tuned: built against the install, its sets listed and changed by rtctl conf"
