// Plays a scenario file against one rtc_3DQuorvexControl and writes its
// transcript.
//
// The transcript holds every line the component writes, in order, as
// "out: TEXT" (standard output) or "err: TEXT" (standard error), starting
// with the lines of its creation, and the player's own lines:
//   @ cycle N                      before each execution cycle (N from 1)
//   @ ImgOut_2dcdp1 <- IMG IMG     after a cycle, per set received on an
//                                  output (ImgOut_2dcdp1 first), IMG being
//                                  LABEL:WxH,bpp=B,fdiv=F,fmt="S",px=N
//   @ ack N                        when the provider receives an
//                                  acknowledgement with argument N
//   @ state INACTIVE|ACTIVE|ERROR  when the component's state changed,
//                                  after the directive or the cycle
//   @ activate refused: CODE       (also deactivate, reset) when the
//                                  execution context refuses the operation;
//                                  nothing is ticked then
//   @ end                          after the last directive; the lines of
//                                  the manager's shutdown follow
#ifndef SCENARIO_PLAYER_H
#define SCENARIO_PLAYER_H

#include <istream>
#include <ostream>
#include <string>
#include <vector>

namespace scenario {

constexpr int kPlayed = 0;
constexpr int kFailed = 1;
constexpr int kUnparsable = 2;

// Reads the whole scenario from in, then plays it, writing the transcript to
// transcript. managerOptions are "key:value" settings of the manager, after
// the rig's own (exec_cxt.sync_activation:YES, for example). Returns
// kPlayed when it was played to its end; kUnparsable, playing nothing, when
// a line cannot be parsed ("NAME:LINE: what is wrong" on errors, NAME being
// name or "line" when name is empty); kFailed, with a line on errors, when
// the system cannot be set up.
int playScenario(std::istream& in, std::ostream& transcript, std::ostream& errors,
                 const std::string& name = "",
                 const std::vector<std::string>& managerOptions = {});

// Compares a transcript with the expected one, line by line. Returns true
// when they are equal; else writes the first line that differs, as
// "EXPECTED_NAME:LINE:" with the expected and the actual line, to report.
bool compareTranscripts(std::istream& actual, std::istream& expected,
                        const std::string& expectedName, std::ostream& report);

}  // namespace scenario

#endif
