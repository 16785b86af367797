// The RT-component rtc_3DQuorvexControl: it feeds image sets from a
// three-camera source to a 3D-object-creation provider and follows the
// provider's result over the service port Control3DQuorvexServ.
#ifndef RTC_3DQUORVEXCONTROL_H
#define RTC_3DQUORVEXCONTROL_H

// The data types and the provider interface come before the framework
// headers, as OpenRTM-aist's headers require.
#include <rtm/idl/BasicDataTypeSkel.h>
#include <rtm/idl/InterfaceDataTypesSkel.h>

#include "Creation3DResultStatus.hh"

#include <rtm/CorbaConsumer.h>
#include <rtm/CorbaPort.h>
#include <rtm/DataFlowComponentBase.h>
#include <rtm/DataInPort.h>
#include <rtm/DataOutPort.h>
#include <rtm/Manager.h>

#include <string>

// Periodic data-flow component driven by two table-driven state machines,
// each advanced at most one step per onExecute, the mode machine first.
//
// ModeMachine (m_uhwModeState): MODE_CAMERA, MODE_CAPTURE, MODE_CLOUD and
// MODE_STOREDDATA. A command on ModeIn_3DSystem naming a mode moves to that
// mode from any mode; naming the current mode keeps it. "play" and "stop" on
// StartIn_3DSystem keep the mode and set or clear m_uhwCreateEnable. One
// command is taken per cycle, ModeIn_3DSystem before StartIn_3DSystem; a text
// that is no keyword of its input (after lowering A-Z) is dropped silently,
// and on ModeIn_3DSystem it still holds StartIn_3DSystem back for the cycle.
//
// CreateMachine (m_uhwCreateState): CREATE_IDLE and CREATE_WAITING. Idle, a
// new set on the current mode's input (none in stored-data mode) is read and,
// when creation is enabled and its first three images are valid, stored in
// m_workImages and sent as [1, 0] on ImgOut_2dcdp1 and [1, 2] on
// ImgOut_2dcdp2; the machine waits only when both writes succeed. A refused
// set is consumed and the machine stays idle. Waiting, each cycle polls the
// provider once: a change to code 2 with the latched job number is a
// completion, a change to code 0xFFFF a failure (both acknowledged with 0),
// and the 30th poll without either is a time-out failure. Any of the three
// ends the wait, or re-sends the pending backup of the current capture or
// cloud mode (creation enabled) and waits again; a failed re-send goes idle
// and keeps the backup pending. New capture or cloud sets on the current
// mode's input during a wait become that source's backup when they are valid
// and creation is enabled; otherwise they are read and dropped. Camera sets
// stay unread during a wait. Mode changes and "stop" never end a wait.
class rtc_3DQuorvexControl : public RTC::DataFlowComponentBase {
 public:
  // Codes of both machines: events, states and "no event / no change".
  //
  // The constants of this class have no definition outside it: from C++17
  // on they are inline variables, and the component's own C++14 sources only
  // ever use their values (never bind a reference to them).
  static constexpr CORBA::UShort NO_CHANGE = 0xFFFF;

  static constexpr CORBA::UShort EV_CAMERA = 0;
  static constexpr CORBA::UShort EV_CAPTURE = 1;
  static constexpr CORBA::UShort EV_CLOUD = 2;
  static constexpr CORBA::UShort EV_STOREDDATA = 3;
  static constexpr CORBA::UShort EV_PLAY = 4;
  static constexpr CORBA::UShort EV_STOP = 5;

  static constexpr CORBA::UShort MODE_CAMERA = 0;
  static constexpr CORBA::UShort MODE_CAPTURE = 1;
  static constexpr CORBA::UShort MODE_CLOUD = 2;
  static constexpr CORBA::UShort MODE_STOREDDATA = 3;

  static constexpr CORBA::UShort EV_NEW_CAMERA = 0;
  static constexpr CORBA::UShort EV_NEW_CAPTURE = 1;
  static constexpr CORBA::UShort EV_NEW_CLOUD = 2;
  static constexpr CORBA::UShort EV_RESULT_OK = 3;
  static constexpr CORBA::UShort EV_RESULT_NG = 4;

  static constexpr CORBA::UShort CREATE_IDLE = 0;
  static constexpr CORBA::UShort CREATE_WAITING = 1;

  // Input kinds of decodeCommand.
  static constexpr CORBA::UShort COMMAND_MODE = 0;
  static constexpr CORBA::UShort COMMAND_START = 1;

  // Machine selectors of dispatch.
  static constexpr CORBA::UShort kModeMachine = 0;
  static constexpr CORBA::UShort kCreateMachine = 1;

  // Returned by getResultStatus when no status word was obtained.
  static constexpr CORBA::ULong NO_ANSWER = 0xFFFFFFFE;

  explicit rtc_3DQuorvexControl(RTC::Manager* manager);

  RTC::ReturnCode_t onInitialize() override;
  RTC::ReturnCode_t onFinalize() override;
  RTC::ReturnCode_t onActivated(RTC::UniqueId ec_id) override;
  RTC::ReturnCode_t onDeactivated(RTC::UniqueId ec_id) override;
  RTC::ReturnCode_t onExecute(RTC::UniqueId ec_id) override;
  RTC::ReturnCode_t onAborting(RTC::UniqueId ec_id) override;
  RTC::ReturnCode_t onReset(RTC::UniqueId ec_id) override;

 protected:
  // Mode events are below kModeEvents, mode states below kModeStates, and
  // likewise for the creation machine; the reset stores the event counts as
  // "no event yet".
  static constexpr CORBA::UShort kModeEvents = 6;
  static constexpr CORBA::UShort kModeStates = 4;
  static constexpr CORBA::UShort kCreateEvents = 5;
  static constexpr CORBA::UShort kCreateStates = 2;
  // Polls of one wait before it times out.
  static constexpr CORBA::UShort kWaitPolls = 30;
  // m_ulLastStatus after a reset: equal to no 16-bit status code.
  static constexpr CORBA::ULong kNoLastStatus = 0xFFFFFFFF;

  // Sizes every image sequence (inputs and stored sets 3, outputs 2) and
  // resets both machines, the event record, the result tracking, the backup
  // flags, the enable flag and the wait count. Leaves image contents alone.
  void resetControl();
  // Resets both machines, the event record, the result tracking, the backup
  // flags and the enable flag (onDeactivated's part of resetControl).
  void resetStates();

  // One control cycle: at most one mode event, then at most one creation
  // event, each screened against its table's size before dispatch.
  void runCycle();
  // Applies the entry (event, state) of the machine's table: stores its next
  // state unless NO_CHANGE, runs its action unless above 13, and stores the
  // action's result unless NO_CHANGE. Does nothing for a machine other than
  // kModeMachine and kCreateMachine. Checks neither event nor state.
  void dispatch(CORBA::UShort event, CORBA::UShort state,
                CORBA::UShort machine);
  // Returns the creation event of a new set on the current mode's input, or
  // NO_CHANGE (always in stored-data mode). Reads no port.
  CORBA::UShort checkNewImage();

  // Returns the mode event of the one command taken this cycle (ModeIn first),
  // or NO_CHANGE when neither input has unread data or the text is no
  // keyword of its input.
  CORBA::UShort decodeInput();
  // Returns the event of the lowered text for the input kind, NO_CHANGE for
  // any other kind or text.
  CORBA::UShort decodeCommand(CORBA::UShort kind, std::string text);
  // Returns EV_CAMERA to EV_STOREDDATA for an exact keyword, else NO_CHANGE.
  CORBA::UShort matchModeCommand(const std::string& text);
  // Returns EV_PLAY or EV_STOP for an exact keyword, else NO_CHANGE.
  CORBA::UShort matchStartCommand(const std::string& text);

  // The action list, numbered 0 to 13 in this order. Each reports on standard
  // output and returns the machine's new state or NO_CHANGE.
  CORBA::UShort actNoStatusChange();
  CORBA::UShort actChangeToCamera();
  CORBA::UShort actChangeToCapture();
  CORBA::UShort actChangeToCloud();
  CORBA::UShort actChangeToStoredData();
  CORBA::UShort actCreateEnable();
  CORBA::UShort actCreateDisable();
  CORBA::UShort actCreateCamera();
  CORBA::UShort actCreateCapture();
  CORBA::UShort actCreateCloud();
  CORBA::UShort actJudgeResult();
  CORBA::UShort actJudgeError();
  CORBA::UShort actBackupCapture();
  CORBA::UShort actBackupCloud();

  // Returns true when each of the first three images is non-empty, at most
  // m_ulMaxWidth x m_ulMaxHeight, 24 bits per pixel and holds at least
  // width x height x 3 pixel octets. Examines all three and writes one line
  // on standard error per empty (or missing), oversized or incomplete image.
  bool validateImages(const RTC::MultiCameraImages& set);
  // Copies the first three images of a valid source into destination (which
  // holds at least three). Refuses, leaving destination as it was, when
  // validateImages refuses the source.
  bool storeImages(RTC::MultiCameraImages& destination,
                   const RTC::MultiCameraImages& source);
  // Gives set count images, keeping the images it has and their pixel
  // buffers: a longer list takes the pixels over instead of copying them, and
  // its new images are empty (zero size).
  static void sizeImages(RTC::MultiCameraImages& set, CORBA::ULong count);
  // Copies images 0 to 2 of source into images 0 to 2 of destination.
  void copyImages(RTC::MultiCameraImages& destination,
                  const RTC::MultiCameraImages& source);
  // Fills output with the index's pair of images of source and writes it on
  // ImgOut_2dcdp1 (index 0) or ImgOut_2dcdp2 (index 1). Returns false, with a
  // line on standard error, for an index above 1 (output untouched) or when
  // the port's write() fails.
  bool writeOutput(RTC::MultiCameraImages& output,
                   const RTC::MultiCameraImages& source, CORBA::Octet index);
  // Stores input in m_workImages and sends it on both outputs. Returns
  // CREATE_WAITING, with a fresh wait count, when both writes succeeded, else
  // NO_CHANGE. Refuses (nothing checked or stored) in stored-data mode or
  // while creation is disabled.
  CORBA::UShort requestCreation(const RTC::MultiCameraImages& input);

  // Returns at most one event per poll while waiting, in this priority: a
  // judged result, the time-out, a new set to back up.
  CORBA::UShort pollResult();
  // Judges one status word against the previous code: EV_RESULT_OK on a
  // change to 2 with the latched job number, EV_RESULT_NG on a change to
  // 0xFFFF, both acknowledged; NO_CHANGE otherwise. Codes 0 and 1 latch job.
  CORBA::UShort judgeStatus(CORBA::ULong code, CORBA::ULong job);
  // Counts one poll; returns EV_RESULT_NG on the poll that empties the count.
  CORBA::UShort countDown();
  // Returns EV_NEW_CAPTURE or EV_NEW_CLOUD for a new set on the input of the
  // current capture or cloud mode, else NO_CHANGE. Reads no port.
  CORBA::UShort checkBackupImage();
  // Sends a backup set on both outputs. Returns NO_CHANGE, with a fresh wait
  // count and the backup's flag (0 capture, 1 cloud) cleared, when both
  // writes succeeded; else 0 (CREATE_IDLE), leaving the backup pending.
  CORBA::UShort recreate(const RTC::MultiCameraImages& set,
                         CORBA::UShort which);

  // Returns the provider's status word, or NO_ANSWER when no provider is
  // bound, it reports itself inactive, or a call raises. Writes one line
  // (two when the query raises after a good probe) on standard output.
  CORBA::ULong getResultStatus();

  RTC::MultiCameraImages m_ImgIn_Camera;
  RTC::InPort<RTC::MultiCameraImages> m_ImgIn_CameraIn;
  RTC::MultiCameraImages m_ImgIn_Capture;
  RTC::InPort<RTC::MultiCameraImages> m_ImgIn_CaptureIn;
  RTC::MultiCameraImages m_ImgIn_Cloud;
  RTC::InPort<RTC::MultiCameraImages> m_ImgIn_CloudIn;
  RTC::TimedString m_ModeIn_3DSystem;
  RTC::InPort<RTC::TimedString> m_ModeIn_3DSystemIn;
  RTC::TimedString m_StartIn_3DSystem;
  RTC::InPort<RTC::TimedString> m_StartIn_3DSystemIn;
  RTC::MultiCameraImages m_ImgOut_2dcdp1;
  RTC::OutPort<RTC::MultiCameraImages> m_ImgOut_2dcdp1Out;
  RTC::MultiCameraImages m_ImgOut_2dcdp2;
  RTC::OutPort<RTC::MultiCameraImages> m_ImgOut_2dcdp2Out;
  RTC::CorbaPort m_Control3DQuorvexServPort;
  RTC::CorbaConsumer<Creation3DObjResultStatusServ::Creation3DObjResultStatus>
      m_Creation3DObjResultStatus;
  CORBA::ULong m_ulMaxWidth;
  CORBA::ULong m_ulMaxHeight;
  CORBA::UShort m_uhwBackupCapture;
  CORBA::UShort m_uhwBackupCloud;
  RTC::MultiCameraImages m_workImages;
  RTC::MultiCameraImages m_backupCapture;
  RTC::MultiCameraImages m_backupCloud;
  CORBA::UShort m_uhwModeEvent;
  CORBA::UShort m_uhwCreateEvent;
  CORBA::UShort m_uhwModeState;
  CORBA::UShort m_uhwCreateState;
  CORBA::UShort m_uhwWaitCount;
  CORBA::ULong m_ulLastStatus;
  CORBA::ULong m_ulJobId;
  CORBA::UShort m_uhwCreateEnable;

 private:
  // Writes an action's report: its headline, then "InEvent:" and "Mode:"
  // with the given event and state.
  void reportAction(const char* headline, CORBA::UShort event,
                    CORBA::UShort state) const;
  // Writes "auhwRetCode:" with an action's result.
  void reportResult(CORBA::UShort result) const;
  // Actions 7 to 9: reads port into set and requests creation from it.
  CORBA::UShort createFrom(const char* headline,
                           RTC::InPort<RTC::MultiCameraImages>& port,
                           const RTC::MultiCameraImages& set);
  // Actions 12 and 13: reads port into set and, while creation is enabled,
  // keeps a valid set as backup and sets flag to whether it was valid.
  CORBA::UShort backupFrom(const char* headline,
                           RTC::InPort<RTC::MultiCameraImages>& port,
                           const RTC::MultiCameraImages& set,
                           RTC::MultiCameraImages& backup,
                           CORBA::UShort& flag);
};

// Registers the component's factory with manager under its profile. Defined
// with the process entry's registration (app/), exported unmangled so that
// modules loaded by the manager can call it.
extern "C" __attribute__((visibility("default"))) void
rtc_3DQuorvexControlInit(RTC::Manager* manager);

#endif
