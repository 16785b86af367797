// The control component's lines as events for the results page: what it
// was asked and what it judged, each with the wall-clock time its line came.
//
// Kinds, and the lines they come from:
//   mode       "Status change to <mode>"           detail camera, capture,
//                                                  cloud or storeddata
//   enable     "3D images creation enable"         (play)
//   disable    "3D images creation disable"        (stop)
//   request    "3D image creation of <mode> image" then "auhwRetCode:1";
//                                                  detail the mode
//   backup     "Back up the image of <mode>"       detail capture or cloud
//   resend     "Recreate the 3D image"             detail the mode then
//   completed  "3D images creation completion!!!"
//   failed     "Failed to create the 3D images-object!!!"
//   timeout    "Failed to create the 3D images-object!"
//   unanswered a poll that got no answer ("[nil] ...", "[inactive] ...",
//              "Unknown exception.")                detail nil, inactive or
//                                                  exception
//   state      "on<Callback> execution"            detail active, inactive,
//                                                  error or reset
// Every other line is no event. A "3D image creation of ..." line followed
// by another code than 1 sent nothing and is no event either.
#ifndef DEMO_CONTROLLOG_H
#define DEMO_CONTROLLOG_H

#include <string>
#include <vector>

namespace demo {

struct ControlEvent {
  double t = 0.0;  // Unix seconds
  std::string kind;
  std::string detail;
};

class ControlLog {
 public:
  // Takes one line (without its end of line) that came at t. Returns true
  // when it made an event.
  bool line(double t, const std::string& text);
  const std::vector<ControlEvent>& events() const { return m_events; }

 private:
  std::vector<ControlEvent> m_events;
  std::string m_mode = "camera";  // the mode the component starts in
  std::string m_pendingRequest;   // mode of a request line awaiting its code
};

}  // namespace demo

#endif
