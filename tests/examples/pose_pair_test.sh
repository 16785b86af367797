#!/usr/bin/env bash
# The example pair of examples/pose as a user builds and runs it on an
# install of this project: `cmake --install` into a prefix of the test's
# own (which the project's own configure then refuses to take for
# OpenRTM-aist); PoseSource and PoseLogger built with their Makefiles (rtm-config and
# rtm-skelwrapper first on PATH) and the logger's module also with CMake
# (find_package(OpenRTM)); rtm-skelwrapper on a user IDL; then both
# processes under a name server on a free loopback port, connected and
# activated with the installed rtctl, and the logger's listener and reads
# checked.
#
#   pose_pair_test.sh <build folder> <source folder> <omniNames>
set -euo pipefail
build=$1
source=$2
omninames=$3
. "$(dirname "$0")/support.sh"

# The install and its tools.
[ -x "$omninames" ] || { echo "omniNames not found (Debian package omniorb-nameserver)"; exit 77; }
install_build "$build"
[ "$(command -v rtm-config)" = "$prefix/bin/rtm-config" ] || fail "rtm-config is not the installed one"
[ "$(rtm-config --version)" = "1.1.2" ] || fail "rtm-config --version: $(rtm-config --version)"
[ "$(pkg-config --variable=rtm_runtime openrtm-aist)" = "bundled" ] || fail "openrtm-aist.pc: rtm_runtime"
[ "$(pkg-config --modversion openrtm-aist)" = "1.1.2" ] || fail "openrtm-aist.pc: Version"

# A staged install (DESTDIR, as packagers use it) writes the tools for the
# final prefix, under the staging folder.
DESTDIR="$work/staged" cmake --install "$build" --prefix /opt/quorvex > "$work/staged.log" 2>&1 \
  || fail "cmake --install with DESTDIR"
[ "$("$work/staged/opt/quorvex/bin/rtm-config" --prefix)" = /opt/quorvex ] \
  && grep -q "^prefix=/opt/quorvex$" "$work/staged/opt/quorvex/lib/pkgconfig/openrtm-aist.pc" \
  || fail "the staged install's tools do not name /opt/quorvex"

# Every installed program and module finds its libraries from where it lies.
for binary in "$prefix"/bin/rtctl "$prefix"/bin/rtc_3DQuorvexControlComp "$prefix"/share/openrtm-1.1/rtc/*.so; do
  [ -e "$binary" ] || continue
  ! ldd "$binary" | grep "not found" || fail "${binary#$prefix/}: a library is not found"
done

# The project's own configure, offered this install through both the CMake
# package and pkg-config, builds its bundled runtime from source.
for how in package pkg-config; do
  extra=(-DCMAKE_PREFIX_PATH="$prefix")
  [ "$how" = pkg-config ] && extra=(-DCMAKE_DISABLE_FIND_PACKAGE_OpenRTM=ON)
  cmake -S "$source" -B "$work/project-$how" -DRTM_RUNTIME=auto "${extra[@]}" -DQUORVEX_BUILD_TESTS=OFF \
    -DQUORVEX_BUILD_DEMO=OFF -DQUORVEX_BUILD_BENCH=OFF > "$work/project-$how.log" 2>&1 \
    || fail "configuring the project beside the install ($how)"
  grep -q "install of this project's bundled runtime, not OpenRTM-aist; not taken" "$work/project-$how.log" \
    && grep -q "^-- Middleware: bundled runtime$" "$work/project-$how.log" \
    || fail "the project took the install for OpenRTM-aist ($how)"
done

# The pair, built as generated components are.
cp -r "$source/examples/pose" "$work/pose"
cd "$work/pose"
for name in PoseSource PoseLogger; do
  make -f "Makefile.$name" -j 2 > "$work/make-$name.log" 2>&1 || fail "make -f Makefile.$name"
  ! grep -i "warning" "$work/make-$name.log" || fail "make -f Makefile.$name warned"
done

# The logger's module once more through the CMake package.
cmake -S "$work/pose" -B "$work/cmake-build" -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_BUILD_TYPE=Release \
  > "$work/cmake.log" 2>&1 || fail "cmake configure of examples/pose"
grep -q "bundled runtime" "$work/cmake.log" || fail "the CMake package did not say it is the bundled runtime"
cmake --build "$work/cmake-build" --target PoseLogger >> "$work/cmake.log" 2>&1 \
  || fail "cmake build of PoseLogger"
! grep -i "warning" "$work/cmake.log" || fail "the CMake build warned"

# A user IDL that includes a standard one, wrapped and compiled as a
# generated Makefile does it.
mkdir "$work/idl"
cp "$source/tests/examples/Greeting.idl" "$work/idl/"
cd "$work/idl"
{
  "$(rtm-config --idlc)" $(rtm-config --idlflags) Greeting.idl &&
    rtm-skelwrapper --include-dir="" --skel-suffix=Skel --stub-suffix=Stub --idl-file=Greeting.idl &&
    for part in GreetingSkel GreetingStub; do
      g++ $(rtm-config --cflags) -I. -c -o "$part.o" "$part.cpp" || exit 1
    done
} > "$work/skelwrapper.log" 2>&1 || fail "omniidl, rtm-skelwrapper or compiling their output"
grep -q "^#ifndef _GREETINGSKEL_H" GreetingSkel.h || fail "GreetingSkel.h has no _GREETINGSKEL_H guard"
! grep -i "warning" "$work/skelwrapper.log" || fail "compiling the wrapped stubs warned"

# Both processes, under a name server of the test's own.
start_name_server "$omninames"
options=(-f /dev/null -o "corba.nameservers:127.0.0.1:$port" -o corba.endpoints:127.0.0.1:
         -o naming.formats:%n.rtc -o exec_cxt.periodic.rate:50 -o logger.enable:NO)
cd "$work/pose"
./PoseSourceComp "${options[@]}" > "$work/PoseSource.log" 2>&1 &
source_pid=$!
pids+=($source_pid)
./PoseLoggerComp "${options[@]}" > "$work/PoseLogger.log" 2>&1 &
logger_pid=$!
pids+=($logger_pid)
wait_bound PoseSource0.rtc PoseLogger0.rtc

rtctl -t 5 con "$ns/PoseSource0.rtc:pose" "$ns/PoseLogger0.rtc:pose" > "$work/rtctl.log" 2>&1 \
  || fail "rtctl con"
rtctl -t 5 act "$ns/PoseLogger0.rtc" "$ns/PoseSource0.rtc" >> "$work/rtctl.log" 2>&1 || fail "rtctl act"

log="$work/PoseLogger.log"
wait_line "$log" 20 "^PoseLogger: port PoseLogger0\.pose$" || fail "the logger did not list its port"
wait_line "$log" 5 "^dataport\.data_type: IDL:RTC/TimedPose2D:1\.0$" || fail "NVUtil::dump printed no data type"
wait_line "$log" 20 "^PoseLogger: connected pose_pose \(corba_cdr, push\)$" || fail "no connector listener line"
wait_line "$log" 20 "^PoseLogger: stored on pose_pose: heading 0\.3$" || fail "the data listener saw no fourth value"
wait_line "$log" 20 "^PoseLogger: read x 0\.955336 y 0\.29552 heading 0\.3 at [1-9][0-9]*\." \
  || fail "the logger read no fourth value with its time stamp"

rtctl -t 5 exit "$ns/PoseSource0.rtc" "$ns/PoseLogger0.rtc" >> "$work/rtctl.log" 2>&1 || fail "rtctl exit"
wait_gone 20 "$source_pid" || fail "PoseSourceComp did not end after exit"
wait_gone 20 "$logger_pid" || fail "PoseLoggerComp did not end after exit"
echo "examples/pose: built against the install, ran across two processes, connected by rtctl"
