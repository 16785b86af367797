#include "Player.h"

#include <exception>
#include <vector>

#include "Harness.h"
#include "Images.h"
#include "Script.h"
#include "Transcript.h"

namespace scenario {
namespace {

constexpr const char* kOutputNames[Harness::kOutputs] = {"ImgOut_2dcdp1", "ImgOut_2dcdp2"};

// Carries the directives out on a harness and writes the player's lines.
class Player {
 public:
  Player(Harness& harness, Transcript& transcript)
      : m_harness(harness), m_transcript(transcript), m_state(harness.state()) {
    m_harness.provider().setAckListener([this](CORBA::ULong request) {
      m_transcript.line("@ ack " + std::to_string(request));
    });
  }
  ~Player() { m_harness.provider().setAckListener(nullptr); }

  void play(const Directive& d) {
    switch (d.kind) {
      case DirectiveKind::Activate:
        lifecycle("activate", m_harness.activate());
        return;
      case DirectiveKind::Deactivate:
        lifecycle("deactivate", m_harness.deactivate());
        return;
      case DirectiveKind::Reset:
        lifecycle("reset", m_harness.reset());
        return;
      case DirectiveKind::Cycle:
        for (std::uint32_t i = 0; i < d.count; ++i) {
          cycle();
        }
        return;
      case DirectiveKind::Mode:
        m_harness.send(CommandInput::Mode, d.text);
        return;
      case DirectiveKind::Start:
        m_harness.send(CommandInput::Start, d.text);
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
        m_harness.provider().queueAnswers(d.answers);
        return;
      case DirectiveKind::Service:
        m_harness.bindService(d.service);
        return;
      case DirectiveKind::Ack:
        m_harness.provider().setAckRaises(d.raises);
        return;
      case DirectiveKind::Output:
        m_harness.connectOutput(d.output, d.on);
        return;
    }
  }

 private:
  void lifecycle(const char* operation, RTC::ReturnCode_t rc) {
    if (rc != RTC::RTC_OK) {
      m_transcript.line(std::string("@ ") + operation + " refused: " + RTC::toString(rc));
    }
    reportState();
  }

  void cycle() {
    m_transcript.line("@ cycle " + std::to_string(++m_cycles));
    m_harness.cycle();
    for (std::size_t output = 0; output < Harness::kOutputs; ++output) {
      RTC::MultiCameraImages set;
      while (m_harness.takeReceived(output, set)) {
        std::string line = std::string("@ ") + kOutputNames[output] + " <-";
        for (CORBA::ULong i = 0; i < set.images.length(); ++i) {
          line += " " + m_catalog.describe(set.images[i]);
        }
        m_transcript.line(line);
      }
    }
    reportState();
  }

  void sendImages(ImageInput input, const std::vector<ScriptImage>& images) {
    RTC::MultiCameraImages set;
    set.tm.sec = 0;
    set.tm.nsec = 0;
    set.images.length(static_cast<CORBA::ULong>(images.size()));
    for (std::size_t i = 0; i < images.size(); ++i) {
      set.images[static_cast<CORBA::ULong>(i)] = makeImage(images[i]);
      m_catalog.remember(images[i].label, set.images[static_cast<CORBA::ULong>(i)]);
    }
    m_harness.send(input, set);
  }

  void reportState() {
    const RTC::LifeCycleState now = m_harness.state();
    if (now != m_state) {
      m_state = now;
      m_transcript.line(std::string("@ state ") + RTC::toString(now));
    }
  }

  Harness& m_harness;
  Transcript& m_transcript;
  RTC::LifeCycleState m_state;
  ImageCatalog m_catalog;
  unsigned long m_cycles = 0;
};

}  // namespace

int playScenario(std::istream& in, std::ostream& transcript, std::ostream& errors,
                 const std::string& name) {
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
      Harness harness;
      {
        Player player(harness, lines);
        for (const Directive& d : directives) {
          player.play(d);
        }
      }
      lines.line("@ end");
      harness.shutdown();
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
