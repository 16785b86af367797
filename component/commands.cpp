#include "rtc_3DQuorvexControl.h"

#include <cstddef>

namespace {

struct Keyword {
  const char* text;
  CORBA::UShort event;
};

// Tried in order; a text matches a keyword only as a whole.
// clang-format off
constexpr Keyword kModeKeywords[] = {
    // text          event
    {"camera",     rtc_3DQuorvexControl::EV_CAMERA},
    {"capture",    rtc_3DQuorvexControl::EV_CAPTURE},
    {"cloud",      rtc_3DQuorvexControl::EV_CLOUD},
    {"storeddata", rtc_3DQuorvexControl::EV_STOREDDATA},
};
constexpr Keyword kStartKeywords[] = {
    // text    event
    {"play", rtc_3DQuorvexControl::EV_PLAY},
    {"stop", rtc_3DQuorvexControl::EV_STOP},
};
// clang-format on
static_assert(sizeof(kModeKeywords) / sizeof(kModeKeywords[0]) == 4,
              "one entry per mode command");
static_assert(sizeof(kStartKeywords) / sizeof(kStartKeywords[0]) == 2,
              "one entry per start command");

template <std::size_t N>
CORBA::UShort matchKeyword(const Keyword (&keywords)[N],
                           const std::string& text) {
  for (const Keyword& keyword : keywords) {
    if (text == keyword.text) {
      return keyword.event;
    }
  }
  return rtc_3DQuorvexControl::NO_CHANGE;
}

}  // namespace

// The read() result is not examined: the data variable holds what is decoded.
// A text ends at its first NUL.
CORBA::UShort rtc_3DQuorvexControl::decodeInput() {
  if (m_ModeIn_3DSystemIn.isNew()) {
    m_ModeIn_3DSystemIn.read();
    return decodeCommand(COMMAND_MODE, std::string(m_ModeIn_3DSystem.data));
  }
  if (m_StartIn_3DSystemIn.isNew()) {
    m_StartIn_3DSystemIn.read();
    return decodeCommand(COMMAND_START, std::string(m_StartIn_3DSystem.data));
  }
  return NO_CHANGE;
}

// Lowers A to Z only, as tolower does in the "C" locale; other bytes, those
// above 0x7F included, stay as they are.
CORBA::UShort rtc_3DQuorvexControl::decodeCommand(CORBA::UShort kind,
                                                  std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') {
      c = static_cast<char>(c - 'A' + 'a');
    }
  }
  if (kind == COMMAND_MODE) {
    return matchModeCommand(text);
  }
  if (kind == COMMAND_START) {
    return matchStartCommand(text);
  }
  // Only the two inputs decode; the design has any other kind give no event.
  return NO_CHANGE;
}

CORBA::UShort rtc_3DQuorvexControl::matchModeCommand(const std::string& text) {
  return matchKeyword(kModeKeywords, text);
}

CORBA::UShort rtc_3DQuorvexControl::matchStartCommand(
    const std::string& text) {
  return matchKeyword(kStartKeywords, text);
}
