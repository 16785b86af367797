#include "DataCommands.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <thread>

#include <sys/stat.h>

#include "Errors.h"
#include "ImageFiles.h"
#include "PrivatePort.h"
#include "TakeOver.h"

namespace rtctl {
namespace {

std::atomic<bool> gInterrupted{false};

extern "C" void interrupt(int) { gInterrupted = true; }

// Ctrl-C and SIGTERM end print and inject at their next step, which then
// removes its connection.
void catchInterrupts() {
  static_assert(std::atomic<bool>::is_always_lock_free, "a flag a signal handler may set");
  gInterrupted = false;
  std::signal(SIGINT, interrupt);
  std::signal(SIGTERM, interrupt);
}

constexpr std::chrono::milliseconds kStep{100};
constexpr std::array<const char*, 6> kStatusNames{
    {"PORT_OK", "PORT_ERROR", "BUFFER_FULL", "BUFFER_EMPTY", "BUFFER_TIMEOUT", "UNKNOWN_ERROR"}};
static_assert(kStatusNames.size() == OpenRTM::UNKNOWN_ERROR + 1, "one name per OpenRTM::PortStatus");
constexpr const char* kImagesId = "IDL:RTC/MultiCameraImages:1.0";

// A count of values: a whole number from 0 (no end) up.
unsigned long countOption(const Arguments& args, unsigned long fallback) {
  if (!args.has("count")) {
    return fallback;
  }
  const std::string text = args.value("count");
  char* end = nullptr;
  errno = 0;
  const unsigned long value = std::strtoul(text.c_str(), &end, 10);
  if (text.empty() || text[0] == '-' || *end != '\0' || errno == ERANGE) {
    throw UsageError("-n takes a whole number of values (0: until Ctrl-C), not '" + text + "'");
  }
  return value;
}

// The period between values of -r HZ: from 0.001 to 1000 a second.
std::chrono::microseconds periodOption(const Arguments& args) {
  const std::string text = args.value("rate", "1");
  char* end = nullptr;
  const double hz = std::strtod(text.c_str(), &end);
  if (text.empty() || *end != '\0' || !(hz >= 0.001 && hz <= 1000)) {
    throw UsageError("-r takes values a second from 0.001 to 1000, not '" + text + "'");
  }
  return std::chrono::microseconds(static_cast<long long>(1e6 / hz));
}

// Waits until deadline, or until interrupted; true when interrupted.
bool interruptedBefore(std::chrono::steady_clock::time_point deadline) {
  while (!gInterrupted && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(
        kStep, deadline - std::chrono::steady_clock::now()));
  }
  return gInterrupted;
}

// Removes the connection; a line on err when the component could not be told.
int closed(PrivatePort& port, const std::string& label, std::ostream& err, int status) {
  const std::string why = port.close();
  if (!why.empty()) {
    err << "rtctl: " << label << ": the connection could not be removed (" << why << ")\n";
    return 1;
  }
  return status;
}

// How long the last value needs to be read: the component reads its
// inputs once a tick, and a connection removed before that would take an
// unread value with it. Two periods of its own context, at least 0.1 s,
// at most 3 s; 1 s when the rate cannot be read.
std::chrono::milliseconds readingTime(const PortHandle& target) {
  double rate = 0;
  try {
    RTC::ExecutionContextList_var owned = target.owner->get_owned_contexts();
    if (owned->length() > 0 && !CORBA::is_nil(owned[0])) {
      rate = owned[0]->get_rate();
    }
  } catch (const CORBA::Exception&) {
    rate = 0;
  }
  const double ms = rate > 0 ? std::min(3000.0, std::max(100.0, 2000.0 / rate)) : 1000.0;
  return std::chrono::milliseconds(static_cast<long long>(ms));
}

// A connector made meanwhile by someone else may have come ahead of the
// private port's; then nothing injected would be read.
void refuseBehindOthers(Remote& remote, const PortHandle& target, PrivatePort& port) {
  std::vector<ConnectorFacts> ahead = connectorsOf(remote, target);
  const auto own = std::find_if(ahead.begin(), ahead.end(),
                                [&](const ConnectorFacts& c) { return c.id == port.id(); });
  if (own == ahead.begin()) {
    return;
  }
  ahead.erase(own, ahead.end());
  port.close();
  throw Failure(refusalLine(target.facts.label, ahead));
}

void nowStamp(std::uint32_t& seconds, std::uint32_t& nanoseconds) {
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  const auto whole = std::chrono::duration_cast<std::chrono::seconds>(since);
  seconds = static_cast<std::uint32_t>(whole.count());
  nanoseconds = static_cast<std::uint32_t>(
      std::chrono::duration_cast<std::chrono::nanoseconds>(since - whole).count());
}

}  // namespace

int runPrint(Remote& remote, const Arguments& args, std::ostream& out, std::ostream& err) {
  const unsigned long wanted = countOption(args, 0);
  const std::string dir = args.value("save");
  PortHandle target = remote.port(parsePath(args.operands[0]));
  const std::string& label = target.facts.label;
  if (!dir.empty()) {
    struct stat info {};
    if (target.facts.dataType != kImagesId) {
      throw Failure(label + ": --save writes image sets (" + kImagesId + "), and this port carries " +
                    target.facts.dataType);
    }
    if (::stat(dir.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
      throw Failure(dir + ": no such folder");
    }
  }
  catchInterrupts();
  PrivatePort port(remote, target, PrivatePort::Role::Input);
  unsigned long shown = 0;
  int status = 0;
  while (!gInterrupted && (wanted == 0 || shown < wanted)) {
    Octets value;
    if (!port.next(value, kStep)) {
      if (port.droppedByPeer()) {
        err << "rtctl: " << label << ": the component ended the connection\n";
        return 1;
      }
      continue;
    }
    out << describeValue(target.facts.dataType, value) << std::endl;
    ++shown;
    if (!dir.empty()) {
      for (const std::string& problem : saveImageSet(value, dir, shown)) {
        err << "rtctl: " << problem << "\n";
        status = 1;
      }
    }
  }
  return closed(port, label, err, status);
}

int runInject(Remote& remote, const Arguments& args, std::ostream& out, std::ostream& err) {
  const unsigned long wanted = countOption(args, 1);
  const std::chrono::microseconds period = periodOption(args);
  const bool takeOver = args.has("take-over");
  PortHandle target = remote.port(parsePath(args.operands[0]));
  const std::string& label = target.facts.label;
  const std::string& text = args.operands[1];
  std::uint32_t seconds = 0, nanoseconds = 0;
  try {
    valueFromText(target.facts.dataType, text, 0, 0);
  } catch (const Failure& refused) {
    throw Failure(label + ": " + refused.what());
  }
  if (!takeOver && !target.facts.connectors.empty() && target.facts.portType == "DataInPort") {
    throw Failure(refusalLine(label, target.facts.connectors));
  }
  catchInterrupts();
  // Declared first, so that it gives the connectors back after the private
  // port is gone, also when a Failure ends the run.
  TakeOver taken(remote, target, out, err);
  PrivatePort port(remote, target, PrivatePort::Role::Output);
  if (takeOver) {
    taken.clearAhead(port.id());
  } else {
    refuseBehindOthers(remote, target, port);
  }
  int status = 0;
  auto next = std::chrono::steady_clock::now();
  for (unsigned long sent = 0; !gInterrupted && (wanted == 0 || sent < wanted); ++sent) {
    if (sent > 0 && interruptedBefore(next)) {
      break;
    }
    nowStamp(seconds, nanoseconds);
    const OpenRTM::PortStatus answer = port.put(valueFromText(target.facts.dataType, text, seconds, nanoseconds));
    if (answer != OpenRTM::PORT_OK) {
      const auto code = static_cast<std::size_t>(answer);
      err << "rtctl: " << label << ": value " << sent + 1 << " not taken ("
          << (code < kStatusNames.size() ? kStatusNames[code] : "unknown answer") << ")\n";
      status = 1;
    }
    next += period;
  }
  interruptedBefore(std::chrono::steady_clock::now() + readingTime(target));
  status = closed(port, label, err, status);
  return std::max(status, taken.giveBack());
}

}  // namespace rtctl
