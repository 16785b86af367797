/*
 * Sends scripted or typed commands as RTC::TimedString data from the component's own periodic
 * tick. onInitialize settles the source: a script parsed whole into m_script, or standard input,
 * for which onActivated starts a reader thread that fills m_typed. onExecute passes the commands
 * that are due to send, which writes one of the two ports or terminates the manager. Reader and
 * tick share m_typed and m_inputEnded under m_typedMutex, and stopReader ends the thread through
 * the atomic m_stopReader.
 */
#include "CommandConsole.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>

#include "DemoConfig.h"

namespace demo {
namespace {

constexpr const char* kName = "CommandConsole";

// How long the reader waits for input before it looks at its stop flag.
constexpr int kReaderPollMs = 100;
// Seconds from the end of standard input to the end of the demo, so that the
// commands given last still reach the control component and take effect.
constexpr double kEndOfInputGrace = 2.0;

}  // namespace

CommandConsole::CommandConsole(RTC::Manager* manager)
    : RTC::DataFlowComponentBase(manager),
      m_ModeOutOut("ModeOut", m_ModeOut),
      m_StartOutOut("StartOut", m_StartOut),
      m_interactive(false),
      m_next(0),
      m_ended(false),
      m_endAt(-1.0),
      m_stopReader(false),
      m_inputEnded(false) {}

// Destroying a std::thread that is still joinable calls std::terminate, so the reader is joined
// here in case no callback has done it.
CommandConsole::~CommandConsole() { stopReader(); }

RTC::ReturnCode_t CommandConsole::onInitialize() {
  addOutPort("ModeOut", m_ModeOutOut);
  addOutPort("StartOut", m_StartOutOut);
  std::string path = configText(*this, "console.script", "");
  m_interactive = path.empty();
  if (m_interactive) {
    logLine(kName, "reading commands from standard input");
    return RTC::RTC_OK;
  }
  std::ifstream in(path);
  if (!in) {
    // The code after this relies on failStart not returning, as the stream is not checked again.
    failStart(kName, "cannot read the script '" + path + "'");
  }
  std::string error;
  if (!parseScript(in, m_script, error)) {
    failStart(kName, "script '" + path + "', " + error);
  }
  logLine(kName, std::to_string(m_script.size()) + " commands from " + path);
  return RTC::RTC_OK;
}

RTC::ReturnCode_t CommandConsole::onFinalize() {
  stopReader();
  return RTC::RTC_OK;
}

RTC::ReturnCode_t CommandConsole::onActivated(RTC::UniqueId) {
  m_activated = std::chrono::steady_clock::now();
  // A new activation replays the script from its first command, timed from this moment.
  m_next = 0;
  m_ended = false;
  m_endAt = -1.0;
  if (m_interactive && !m_reader.joinable()) {
    logLine(kName,
            "commands: camera, capture, cloud, storeddata, play, stop, mode <text>, "
            "start <text>, end");
    // Cleared before the thread starts: a flag left set by an earlier stopReader would end the new
    // reader at once.
    m_stopReader = false;
    m_reader = std::thread(&CommandConsole::readInput, this);
  }
  return RTC::RTC_OK;
}

RTC::ReturnCode_t CommandConsole::onDeactivated(RTC::UniqueId) {
  stopReader();
  return RTC::RTC_OK;
}

RTC::ReturnCode_t CommandConsole::onExecute(RTC::UniqueId) {
  const double now =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - m_activated).count();
  // With commands at 1.0 and 1.5 s, a tick at 1.6 s sends both. An End command sets m_ended, which
  // stops the loop.
  while (!m_ended && m_next < m_script.size() && m_script[m_next].at <= now) {
    send(m_script[m_next++], now);
  }
  std::deque<ConsoleCommand> typed;
  bool input_ended = false;
  {
    // Queue and end flag are taken under one lock. The reader queues its last commands before it
    // sets the flag, so a set flag means that nothing typed is still to come.
    std::lock_guard<std::mutex> lock(m_typedMutex);
    typed.swap(m_typed);
    input_ended = m_inputEnded;
  }
  for (const ConsoleCommand& command : typed) {
    if (!m_ended) {
      send(command, now);
    }
  }
  // Runs once per activation, as m_endAt is no longer negative afterwards. An end seen at 5.0 s
  // gives 7.0 s, and the first tick from then on sends a default ConsoleCommand, which serves as
  // End.
  if (input_ended && m_endAt < 0.0 && !m_ended) {
    m_endAt = now + kEndOfInputGrace;
    char text[64];
    std::snprintf(text, sizeof text, "end of standard input: the demo ends in %.0f s",
                  kEndOfInputGrace);
    logLine(kName, text);
  }
  if (m_endAt >= 0.0 && now >= m_endAt && !m_ended) {
    send(ConsoleCommand{}, now);
  }
  return RTC::RTC_OK;
}

void CommandConsole::send(const ConsoleCommand& command, double at) {
  char when[32];
  std::snprintf(when, sizeof when, "%.1f s", at);
  if (command.target == CommandTarget::End) {
    logLine(kName, std::string(when) + ": end of the demo");
    m_ended = true;
    m_pManager->terminate();
    return;
  }
  const bool mode = command.target == CommandTarget::Mode;
  RTC::TimedString& data = mode ? m_ModeOut : m_StartOut;
  data.data = command.text.c_str();
  stampNow(data.tm);
  const std::string what = "\"" + command.text + "\" ";
  if (mode ? m_ModeOutOut.write() : m_StartOutOut.write()) {
    logLine(kName, std::string(when) + ": " + what + (mode ? "on ModeOut" : "on StartOut"));
  } else {
    logLine(kName, std::string(when) + ": " + what + "not sent: " +
                       (mode ? "ModeOut" : "StartOut") + " is not connected");
  }
}

void CommandConsole::readInput() {
  std::string pending;
  while (!m_stopReader) {
    pollfd fd{STDIN_FILENO, POLLIN, 0};
    // The timeout brings the loop back to m_stopReader; a plain blocking read could hold up the
    // join in stopReader until something is typed.
    int ready = ::poll(&fd, 1, kReaderPollMs);
    if (ready == 0 || (ready < 0 && errno == EINTR)) {
      continue;
    }
    char buf[512];
    ssize_t n = ready > 0 ? ::read(STDIN_FILENO, buf, sizeof buf) : 0;
    if (n > 0) {
      pending.append(buf, static_cast<std::size_t>(n));
    }
    // A last line without a newline gets one here, so that the loop below still parses it.
    if (n <= 0 && !pending.empty()) {
      pending += '\n';
    }
    std::size_t eol;
    // A read may end in mid-line: "play\nst" yields "play" now, and "st" stays in pending until
    // the rest arrives.
    while ((eol = pending.find('\n')) != std::string::npos) {
      ConsoleCommand command;
      std::string error;
      LineKind kind = parseCommandLine(pending.substr(0, eol), command, error);
      pending.erase(0, eol + 1);
      if (kind == LineKind::Invalid) {
        logLine(kName, error);
      } else if (kind == LineKind::Command) {
        std::lock_guard<std::mutex> lock(m_typedMutex);
        m_typed.push_back(command);
      }
    }
    if (n <= 0) {
      std::lock_guard<std::mutex> lock(m_typedMutex);
      m_inputEnded = true;
      return;
    }
  }
}

void CommandConsole::stopReader() {
  m_stopReader = true;
  if (m_reader.joinable()) {
    m_reader.join();
  }
}

}  // namespace demo

extern "C" void CommandConsoleInit(RTC::Manager* manager) {
  demo::registerFactory<demo::CommandConsole>(
      manager, demo::kName, "Command console of the 3D-creation demo");
}
