/*
 * Turns the lines into events by matching their text exactly. line() takes one line at a time and
 * tries a request line, a return code, the resend line and then a table of fixed lines. Two
 * members carry state between calls: the mode of a request whose code has not come yet, and the
 * current mode, which a resend event reports. Lines must therefore be passed in the order they
 * came.
 */
#include "ControlLog.h"

namespace demo {
namespace {

struct Headline {
  const char* text;  // the whole line
  const char* kind;
  // Empty when the kind needs no detail. For kind "mode" it also becomes the current mode.
  const char* detail;
};

// clang-format off
constexpr Headline kHeadlines[] = {
    // text                                         kind          detail
    {"Status change to camera",                     "mode",       "camera"},
    {"Status change to capture",                    "mode",       "capture"},
    {"Status change to cloud",                      "mode",       "cloud"},
    {"Status change to stored data",                "mode",       "storeddata"},
    {"3D images creation enable",                   "enable",     ""},
    {"3D images creation disable",                  "disable",    ""},
    {"Back up the image of capture",                "backup",     "capture"},
    {"Back up the image of cloud",                  "backup",     "cloud"},
    {"3D images creation completion!!!",            "completed",  ""},
    {"Failed to create the 3D images-object!!!",    "failed",     ""},
    {"Failed to create the 3D images-object!",      "timeout",    ""},
    {"[nil] object reference is not assigned.",     "unanswered", "nil"},
    {"[inactive] provider is inactive.",            "unanswered", "inactive"},
    {"Unknown exception.",                          "unanswered", "exception"},
    {"onActivated execution",                       "state",      "active"},
    {"onDeactivated execution",                     "state",      "inactive"},
    {"onAborting execution",                        "state",      "error"},
    {"onReset execution",                           "state",      "reset"},
};
// clang-format on
static_assert(sizeof(kHeadlines) / sizeof(kHeadlines[0]) == 18, "eighteen headlines");

constexpr const char* kRequestPrefix = "3D image creation of ";
constexpr const char* kRequestSuffix = " image";

}  // namespace

bool ControlLog::line(double t, const std::string& text) {
  const std::string prefix = kRequestPrefix;
  const std::string suffix = kRequestSuffix;
  // The size test is strict, so at least one character is left for the mode: "3D image creation of
  // cloud image" has 32 characters, 21 of prefix and 6 of suffix, which leaves "cloud".
  if (text.compare(0, prefix.size(), prefix) == 0 && text.size() > prefix.size() + suffix.size() &&
      text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0) {
    m_pendingRequest = text.substr(prefix.size(), text.size() - prefix.size() - suffix.size());
    return false;
  }
  if (text.compare(0, 11, "auhwRetCode") == 0) {
    std::string mode;
    // The swap clears the pending mode whatever the code is, so one request makes at most one
    // event and a later code cannot reuse it.
    mode.swap(m_pendingRequest);
    if (mode.empty() || text != "auhwRetCode:1") {
      return false;
    }
    m_events.push_back(ControlEvent{t, "request", mode});
    return true;
  }
  if (text == "Recreate the 3D image") {
    m_events.push_back(ControlEvent{t, "resend", m_mode});
    return true;
  }
  for (const Headline& h : kHeadlines) {
    if (text == h.text) {
      if (std::string(h.kind) == "mode") {
        // Kept for later "resend" events, whose line does not name a mode.
        m_mode = h.detail;
      }
      m_events.push_back(ControlEvent{t, h.kind, h.detail});
      return true;
    }
  }
  return false;
}

}  // namespace demo
