// Command console of the demo: writes RTC::TimedString commands on ModeOut
// (for ModeIn_3DSystem) and StartOut (for StartIn_3DSystem), from a script of
// timed commands or typed on standard input, one per line (the grammar is in
// CommandScript.h). The command "end" ends the demo: the console asks the
// manager to terminate, which shuts every component down and lets the
// process exit. The end of standard input ends it too, 2 s later, so that
// the last commands piped in still take effect.
//
// Script commands are timed from the console's activation; each tick sends
// every command that is due, in order. Typed lines are read on a thread of
// the console's own and sent at the next tick; a line that is no command is
// reported and dropped. Every command sent is reported as a line on standard
// error.
//
// Configuration key (instance properties):
//   console.script  the script file; empty (default) to read standard input
// A script that cannot be read or parsed ends the process with exit status 1
// in onInitialize, after one line on standard error.
#ifndef DEMO_COMMANDCONSOLE_H
#define DEMO_COMMANDCONSOLE_H

#include <rtm/idl/BasicDataTypeSkel.h>

#include <rtm/DataFlowComponentBase.h>
#include <rtm/DataOutPort.h>
#include <rtm/Manager.h>

#include <atomic>
#include <chrono>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "CommandScript.h"

namespace demo {

class CommandConsole : public RTC::DataFlowComponentBase {
 public:
  explicit CommandConsole(RTC::Manager* manager);
  ~CommandConsole() override;

  RTC::ReturnCode_t onInitialize() override;
  RTC::ReturnCode_t onFinalize() override;
  RTC::ReturnCode_t onActivated(RTC::UniqueId ec_id) override;
  RTC::ReturnCode_t onDeactivated(RTC::UniqueId ec_id) override;
  RTC::ReturnCode_t onExecute(RTC::UniqueId ec_id) override;

 private:
  // Sends one command, or ends the demo for End.
  void send(const ConsoleCommand& command, double at);
  // Body of the reader thread: queues typed commands until stopped or until
  // standard input ends (then it sets m_inputEnded).
  void readInput();
  void stopReader();

  RTC::TimedString m_ModeOut;
  RTC::OutPort<RTC::TimedString> m_ModeOutOut;
  RTC::TimedString m_StartOut;
  RTC::OutPort<RTC::TimedString> m_StartOutOut;

  bool m_interactive;
  std::vector<ConsoleCommand> m_script;
  std::size_t m_next;
  bool m_ended;
  double m_endAt;  // seconds since activation; below 0 while not set
  std::chrono::steady_clock::time_point m_activated;

  std::thread m_reader;
  std::atomic<bool> m_stopReader;
  std::mutex m_typedMutex;
  std::deque<ConsoleCommand> m_typed;
  bool m_inputEnded;  // standard input has ended; guarded by m_typedMutex
};

}  // namespace demo

extern "C" void CommandConsoleInit(RTC::Manager* manager);

#endif
