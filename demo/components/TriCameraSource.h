// Three-camera image source of the demo: publishes one set of three 640 x 480
// 24-bit images (left, centre, right) per tick of its execution context on
// each of its enabled outputs ImgOut_Camera, ImgOut_Capture and ImgOut_Cloud.
//
// The images are the built-in synthetic scene or the triplets of a folder,
// taken in turn and again from the first after the last. The scene moves
// (SyntheticScene.h): set n shows it at scene time (n - 1) * 0.25 s, rendered
// when it is published and noted in the frame log (FrameLog.h), so every set
// differs and the provider knows its true depth; with scene.motion off every
// set is the still scene. Every image is raw 8-bit BGR, rows top first,
// format "bitmap".
//
// Configuration keys (instance properties):
//   outputs       which outputs publish: a comma list of camera, capture and
//                 cloud, or none (default camera,capture,cloud)
//   images.folder folder of image triplets; empty for the synthetic scene
//   scene.motion  on (default) or off: whether the synthetic scene moves
//   scene.seed    0 to 4294967295 (default 1): the paths' phases; the same
//                 seed gives the same sets in every run
//   fault.kind    none (default), size, empty, bpp, count or pixels: every
//   fault.every   fault.every-th set (default 3) carries that fault
// A configuration the source cannot use (an unknown key value, a missing,
// unreadable or mis-sized image) ends the process with exit status 1 in
// onInitialize, after one line on standard error.
#ifndef DEMO_TRICAMERASOURCE_H
#define DEMO_TRICAMERASOURCE_H

#include <rtm/idl/BasicDataTypeSkel.h>
#include <rtm/idl/InterfaceDataTypesSkel.h>

#include <rtm/DataFlowComponentBase.h>
#include <rtm/DataOutPort.h>
#include <rtm/Manager.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "SyntheticScene.h"

namespace demo {

// Faults a set can carry, for trying the control component's checks.
enum class SetFault {
  None,
  Size,    // image 0 is 641 x 480
  Empty,   // image 0 has width 0
  Bpp,     // image 0 declares 32 bits per pixel
  Count,   // the set holds two images
  Pixels,  // image 0 lacks the octets of its last row
};

class TriCameraSource : public RTC::DataFlowComponentBase {
 public:
  explicit TriCameraSource(RTC::Manager* manager);
  ~TriCameraSource() override;

  RTC::ReturnCode_t onInitialize() override;
  RTC::ReturnCode_t onExecute(RTC::UniqueId ec_id) override;

 private:
  // Reads the keys and loads or renders the images. Refuses, with error set,
  // on the first key or image it cannot use.
  bool configure(std::string& error);
  // Returns the set to publish as number sent (1 for the first).
  RTC::MultiCameraImages& nextSet(unsigned long sent);
  // Renders the moving scene into m_sets[0] as set number sent.
  void renderSet(unsigned long sent);

  RTC::MultiCameraImages m_ImgOut_Camera;
  RTC::OutPort<RTC::MultiCameraImages> m_ImgOut_CameraOut;
  RTC::MultiCameraImages m_ImgOut_Capture;
  RTC::OutPort<RTC::MultiCameraImages> m_ImgOut_CaptureOut;
  RTC::MultiCameraImages m_ImgOut_Cloud;
  RTC::OutPort<RTC::MultiCameraImages> m_ImgOut_CloudOut;

  std::array<bool, 3> m_enabled;  // camera, capture, cloud
  std::vector<RTC::MultiCameraImages> m_sets;
  std::unique_ptr<SceneRenderer> m_renderer;  // set while the scene moves
  std::uint32_t m_seed;
  RTC::MultiCameraImages m_faulty;
  SetFault m_fault;
  unsigned long m_faultEvery;
  unsigned long m_sent;
};

}  // namespace demo

extern "C" void TriCameraSourceInit(RTC::Manager* manager);

#endif
