#include "Player.h"

#include <exception>
#include <vector>

#include "Images.h"
#include "Script.h"
#include "Transcript.h"
#include "Rig.h"

namespace scenario {
namespace {

// The rig's manager takes the player's name as argv[0].
rig::Options rigOptions(const std::vector<std::string>& managerOptions) {
  rig::Options options;
  options.program = "rtc_3DQuorvexControlScenario";
  options.managerOptions = managerOptions;
  return options;
}

using rig::CommandInput;
using rig::ImageInput;

// The transcript's names of return codes and lifecycle states.
const char* nameOf(RTC::ReturnCode_t code) {
  switch (code) {
    case RTC::RTC_OK: return "RTC_OK";
    case RTC::RTC_ERROR: return "RTC_ERROR";
    case RTC::BAD_PARAMETER: return "BAD_PARAMETER";
    case RTC::UNSUPPORTED: return "UNSUPPORTED";
    case RTC::OUT_OF_RESOURCES: return "OUT_OF_RESOURCES";
    case RTC::PRECONDITION_NOT_MET: return "PRECONDITION_NOT_MET";
  }
  // Reached for a value that none of the cases names, so the caller still has text to print.
  return "UNKNOWN";
}

const char* nameOf(RTC::LifeCycleState state) {
  switch (state) {
    case RTC::CREATED_STATE: return "CREATED";
    case RTC::INACTIVE_STATE: return "INACTIVE";
    case RTC::ACTIVE_STATE: return "ACTIVE";
    case RTC::ERROR_STATE: return "ERROR";
  }
  return "UNKNOWN";
}

// Carries the directives out on the rig and writes the player's lines.
class Player {
 public:
  // The state found here is the baseline for reportState, so the transcript gets no state line for
  // it.
  Player(rig::Rig& system, Transcript& transcript)
      : m_rig(system), m_transcript(transcript), m_state(system.state()) {
    m_rig.provider().setAckListener([this](CORBA::ULong request) {
      m_transcript.line("@ ack " + std::to_string(request));
    });
  }
  // The listener holds this, so it has to be removed before the player is gone; a later
  // acknowledgement would otherwise call into a destroyed object.
  ~Player() { m_rig.provider().setAckListener(nullptr); }

  void play(const Directive& d) {
    switch (d.kind) {
      case DirectiveKind::Activate:
        lifecycle("activate", m_rig.activate());
        return;
      case DirectiveKind::Deactivate:
        lifecycle("deactivate", m_rig.deactivate());
        return;
      case DirectiveKind::Reset:
        lifecycle("reset", m_rig.reset());
        return;
      case DirectiveKind::Cycle:
        for (std::uint32_t i = 0; i < d.count; ++i) {
          cycle();
        }
        return;
      case DirectiveKind::Mode:
        m_rig.send(CommandInput::Mode, d.text);
        return;
      case DirectiveKind::Start:
        m_rig.send(CommandInput::Start, d.text);
        return;
      case DirectiveKind::Camera:
        sendImages(ImageInput::Camera, d.images);
        return;
      case DirectiveKind::Capture:
        sendImages(ImageInput::Capture, d.images);
        return;
      case DirectiveKind::Cloud:
        sendImages(ImageInput::Cloud, d.images);
        return;
      case DirectiveKind::Provider:
        m_rig.provider().queueAnswers(d.answers);
        return;
      case DirectiveKind::Service:
        m_rig.bindService(d.service);
        return;
      case DirectiveKind::Ack:
        m_rig.provider().setAckRaises(d.raises);
        return;
      case DirectiveKind::Output:
        m_rig.connectOutput(d.output, d.on);
        return;
    }
  }

 private:
  // Checks the state after a refusal too, so a refused operation that still changed the state
  // gives both lines, the refusal first.
  void lifecycle(const char* operation, RTC::ReturnCode_t rc) {
    if (rc != RTC::RTC_OK) {
      m_transcript.line(std::string("@ ") + operation + " refused: " + nameOf(rc));
    }
    reportState();
  }

  // The number runs on across directives: "cycle 2" followed by "cycle" writes cycles 1, 2 and 3.
  // It is written before the tick so that whatever the tick causes to be written comes below it.
  void cycle() {
    m_transcript.line("@ cycle " + std::to_string(++m_cycles));
    m_rig.tick();
    for (std::size_t output = 0; output < rig::kOutputs; ++output) {
      RTC::MultiCameraImages set;
      // Empties the output before going on to the next, one line per set. A set without images
      // still gets a line, which then ends in "<-".
      while (m_rig.takeReceived(output, set)) {
        std::string line = std::string("@ ") + rig::kOutputPorts[output] + " <-";
        for (CORBA::ULong i = 0; i < set.images.length(); ++i) {
          line += " " + m_catalog.describe(set.images[i]);
        }
        m_transcript.line(line);
      }
    }
    reportState();
  }

  // An empty list still sends a set, one of length 0. Every image is remembered before the set is
  // sent, so the catalog knows them all by the time an output is read.
  void sendImages(ImageInput input, const std::vector<ScriptImage>& images) {
    RTC::MultiCameraImages set;
    set.tm.sec = 0;
    set.tm.nsec = 0;
    set.images.length(static_cast<CORBA::ULong>(images.size()));
    for (std::size_t i = 0; i < images.size(); ++i) {
      set.images[static_cast<CORBA::ULong>(i)] = makeImage(images[i]);
      m_catalog.remember(images[i].label, set.images[static_cast<CORBA::ULong>(i)]);
    }
    m_rig.send(input, set);
  }

  // Compares with the state last reported, so a change that is undone between two calls leaves no
  // line.
  void reportState() {
    const RTC::LifeCycleState now = m_rig.state();
    if (now != m_state) {
      m_state = now;
      m_transcript.line(std::string("@ state ") + nameOf(now));
    }
  }

  rig::Rig& m_rig;
  Transcript& m_transcript;
  RTC::LifeCycleState m_state;
  ImageCatalog m_catalog;
  unsigned long m_cycles = 0;
};

}  // namespace

int playScenario(std::istream& in, std::ostream& transcript, std::ostream& errors,
                 const std::string& name, const std::vector<std::string>& managerOptions) {
  std::vector<Directive> directives;
  ScriptError error;
  if (!parseScript(in, directives, error)) {
    errors << (name.empty() ? "line" : name) << ":" << error.line << ": "
           << error.message << std::endl;
    return kUnparsable;
  }
  // Both buffers are taken before std::cout and std::cerr are captured, so
  // that they reach the original streams even when those are the arguments.
  std::ostream failures(errors.rdbuf());
  Transcript lines(transcript.rdbuf());
  int result = kPlayed;
  {
    StandardStreamCapture capture(lines);
    try {
      rig::Rig system(rigOptions(managerOptions));
      {
        Player player(system, lines);
        for (const Directive& d : directives) {
          player.play(d);
        }
      }
      lines.line("@ end");
      system.shutdown();
    } catch (const std::exception& e) {
      failures << (name.empty() ? "scenario" : name) << ": " << e.what() << std::endl;
      result = kFailed;
    } catch (const CORBA::Exception& e) {
      failures << (name.empty() ? "scenario" : name) << ": CORBA exception " << e._name()
               << std::endl;
      result = kFailed;
    }
  }
  return result;
}

bool compareTranscripts(std::istream& actual, std::istream& expected,
                        const std::string& expectedName, std::ostream& report) {
  std::string a;
  std::string e;
  for (int line = 1;; ++line) {
    const bool hasActual = static_cast<bool>(std::getline(actual, a));
    const bool hasExpected = static_cast<bool>(std::getline(expected, e));
    if (!hasActual && !hasExpected) {
      return true;
    }
    // The strings alone cannot tell an empty line from the end of a stream, so both flags are
    // needed as well.
    if (hasActual && hasExpected && a == e) {
      continue;
    }
    report << expectedName << ":" << line << ": transcript differs\n"
           << "  expected: " << (hasExpected ? e : "<end of transcript>") << "\n"
           << "  actual:   " << (hasActual ? a : "<end of transcript>") << std::endl;
    return false;
  }
}

}  // namespace scenario
