#include "rtc_3DQuorvexControl.h"

namespace {

using Control = rtc_3DQuorvexControl;

struct Transition {
  CORBA::UShort next;    // state to store before the action, or NO_CHANGE
  CORBA::UShort action;  // number in the action list, or NO_CHANGE for none
};

constexpr CORBA::UShort kKeep = Control::NO_CHANGE;
constexpr CORBA::UShort kNone = Control::NO_CHANGE;

// Row = event, column = state: entry (event, state) is at event * 4 + state.
// clang-format off
constexpr Transition kModeTable[] = {
    // camera       capture      cloud        stored data
    {kKeep, 0},  {0, 1},      {0, 1},      {0, 1},       // EV_CAMERA
    {1, 2},      {kKeep, 0},  {1, 2},      {1, 2},       // EV_CAPTURE
    {2, 3},      {2, 3},      {kKeep, 0},  {2, 3},       // EV_CLOUD
    {3, 4},      {3, 4},      {3, 4},      {kKeep, 0},   // EV_STOREDDATA
    {kKeep, 5},  {kKeep, 5},  {kKeep, 5},  {kKeep, 5},   // EV_PLAY
    {kKeep, 6},  {kKeep, 6},  {kKeep, 6},  {kKeep, 6},   // EV_STOP
};
// clang-format on
static_assert(sizeof(kModeTable) / sizeof(kModeTable[0]) == 6 * 4,
              "6 mode events x 4 mode states");

// Row = event, column = state: entry (event, state) is at event * 2 + state.
// Only the actions' results change the creation state.
// clang-format off
constexpr Transition kCreateTable[] = {
    // idle            waiting
    {kKeep, 7},     {kKeep, kNone},  // EV_NEW_CAMERA
    {kKeep, 8},     {kKeep, 12},     // EV_NEW_CAPTURE
    {kKeep, 9},     {kKeep, 13},     // EV_NEW_CLOUD
    {kKeep, kNone}, {kKeep, 10},     // EV_RESULT_OK
    {kKeep, kNone}, {kKeep, 11},     // EV_RESULT_NG
};
// clang-format on
static_assert(sizeof(kCreateTable) / sizeof(kCreateTable[0]) == 5 * 2,
              "5 creation events x 2 creation states");

}  // namespace

void rtc_3DQuorvexControl::runCycle() {
  const CORBA::UShort e = decodeInput();
  // The mode state is always inside its table; the design screens it anyway.
  if (e < kModeEvents && m_uhwModeState < kModeStates) {
    m_uhwModeEvent = e;
    dispatch(e, m_uhwModeState, kModeMachine);
  }
  const CORBA::UShort s = m_uhwCreateState;
  // Never true: the design screens the creation state against its table too.
  if (s >= kCreateStates) {
    return;
  }
  const CORBA::UShort c = s == CREATE_WAITING ? pollResult() : checkNewImage();
  if (c >= kCreateEvents) {
    return;
  }
  m_uhwCreateEvent = c;
  dispatch(c, m_uhwCreateState, kCreateMachine);
}

void rtc_3DQuorvexControl::dispatch(CORBA::UShort event, CORBA::UShort state,
                                    CORBA::UShort machine) {
  using Action = CORBA::UShort (rtc_3DQuorvexControl::*)();
  // Numbered by position: the tables name actions by these numbers.
  // clang-format off
  static constexpr Action kActions[] = {
      // no.  action
      &rtc_3DQuorvexControl::actNoStatusChange,      // 0
      &rtc_3DQuorvexControl::actChangeToCamera,      // 1
      &rtc_3DQuorvexControl::actChangeToCapture,     // 2
      &rtc_3DQuorvexControl::actChangeToCloud,       // 3
      &rtc_3DQuorvexControl::actChangeToStoredData,  // 4
      &rtc_3DQuorvexControl::actCreateEnable,        // 5
      &rtc_3DQuorvexControl::actCreateDisable,       // 6
      &rtc_3DQuorvexControl::actCreateCamera,        // 7
      &rtc_3DQuorvexControl::actCreateCapture,       // 8
      &rtc_3DQuorvexControl::actCreateCloud,         // 9
      &rtc_3DQuorvexControl::actJudgeResult,         // 10
      &rtc_3DQuorvexControl::actJudgeError,          // 11
      &rtc_3DQuorvexControl::actBackupCapture,       // 12
      &rtc_3DQuorvexControl::actBackupCloud,         // 13
  };
  // clang-format on
  constexpr CORBA::UShort kActionCount = sizeof(kActions) / sizeof(kActions[0]);
  static_assert(kActionCount == 14, "fourteen actions, numbered 0 to 13");

  Transition entry;
  CORBA::UShort* field;
  if (machine == kModeMachine) {
    entry = kModeTable[event * kModeStates + state];
    field = &m_uhwModeState;
  } else if (machine == kCreateMachine) {
    entry = kCreateTable[event * kCreateStates + state];
    field = &m_uhwCreateState;
  } else {
    // The cycle names only the two machines; the design has dispatch ignore
    // any other selector.
    return;
  }
  if (entry.next != NO_CHANGE) {
    *field = entry.next;
  }
  // The cells without an action (kNone) are events their state never
  // produces; the design keeps them in the tables.
  if (entry.action >= kActionCount) {
    return;
  }
  const CORBA::UShort r = (this->*kActions[entry.action])();
  if (r != NO_CHANGE) {
    *field = r;
  }
}

CORBA::UShort rtc_3DQuorvexControl::checkNewImage() {
  if (m_uhwModeState == MODE_CAMERA && m_ImgIn_CameraIn.isNew()) {
    return EV_NEW_CAMERA;
  }
  if (m_uhwModeState == MODE_CAPTURE && m_ImgIn_CaptureIn.isNew()) {
    return EV_NEW_CAPTURE;
  }
  if (m_uhwModeState == MODE_CLOUD && m_ImgIn_CloudIn.isNew()) {
    return EV_NEW_CLOUD;
  }
  return NO_CHANGE;
}
