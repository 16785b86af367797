/*
 * Sends one set of three images per tick, ordered left, centre, right, to the enabled outputs.
 * configure decides where sets come from: a folder, the still scene, or a renderer that makes a
 * new set for each tick; it must succeed before the first tick, because nextSet picks from the
 * m_sets it fills. The counter m_sent drives the scene time, the choice of set and the turn of the
 * faulty ones. Synthetic frames are noted in the shared frame log under the digest of their centre
 * image, so that a receiver in the same process can look up the true scene.
 */
#include "TriCameraSource.h"

#include <cstring>
#include <sstream>

#include "DemoConfig.h"
#include "FrameLog.h"
#include "ImageFolder.h"

namespace demo {
namespace {

constexpr const char* kName = "TriCameraSource";

// Pairs a text accepted for fault.kind with the fault it selects; configure searches the table for
// an exact match.
struct FaultName {
  const char* name;
  SetFault fault;
};

// clang-format off
constexpr FaultName kFaults[] = {
    // name      fault
    {"none",     SetFault::None},
    {"size",     SetFault::Size},
    {"empty",    SetFault::Empty},
    {"bpp",      SetFault::Bpp},
    {"count",    SetFault::Count},
    {"pixels",   SetFault::Pixels},
};
// clang-format on
static_assert(sizeof(kFaults) / sizeof(kFaults[0]) == 6, "six fault kinds");

// Scene time from one set to the next: the source's rate in demo/rtc.conf,
// so that the scene moves in real time there.
constexpr double kSceneStep = 0.25;

// The position of a name is its index in m_enabled and in the port array of onExecute, so the
// three must keep the same order.
constexpr const char* kOutputNames[] = {"camera", "capture", "cloud"};
static_assert(sizeof(kOutputNames) / sizeof(kOutputNames[0]) == 3, "three outputs");

// Expects an 8-bit, three-channel matrix. The depth of 24 bits and the format "bitmap" set here
// are what the provider's toMat accepts.
void fillImage(RTC::CameraImage& image, const cv::Mat& bgr) {
  image.width = static_cast<CORBA::UShort>(bgr.cols);
  image.height = static_cast<CORBA::UShort>(bgr.rows);
  image.bpp = 24;
  image.format = "bitmap";
  image.fDiv = 0.0;
  const std::size_t octets = bgr.total() * bgr.elemSize();
  // The sequence is sized before its buffer is fetched, because resizing may move it. A matrix
  // with gaps between its rows is cloned first, since the copy takes all the octets as one block:
  // 4 x 2 pixels give 4 * 2 * 3 = 24.
  image.pixels.length(static_cast<CORBA::ULong>(octets));
  cv::Mat continuous = bgr.isContinuous() ? bgr : bgr.clone();
  std::memcpy(image.pixels.get_buffer(), continuous.data, octets);
}

void fillSet(RTC::MultiCameraImages& set, const Triplet& triplet) {
  set.images.length(3);
  for (CORBA::ULong i = 0; i < 3; ++i) {
    fillImage(set.images[i], triplet[i]);
  }
}

// Notes the frame under the digest of the set's centre image.
void noteFrame(const RTC::MultiCameraImages& set, const SceneFrame& frame) {
  // Index 1 is the centre by the order of fillSet. Only the pixel octets are hashed, so time
  // stamps and other fields written later do not alter the digest.
  const RTC::CameraImage& centre = set.images[1];
  FrameLog::shared().note(digestOf(centre.pixels.get_buffer(), centre.pixels.length()), frame);
}

// Spoils the set in place, so nextSet passes a copy. The image faults touch only the first image,
// the left one; Count drops the last.
void applyFault(RTC::MultiCameraImages& set, SetFault fault) {
  RTC::CameraImage& first = set.images[0];
  switch (fault) {
    case SetFault::None:
      break;
    case SetFault::Size:
      // The pixel length grows with the width, so the image agrees with its own header and differs
      // only in size from the other two.
      first.width = CameraRig::kWidth + 1;
      first.pixels.length((CameraRig::kWidth + 1) * CameraRig::kHeight * 3);
      break;
    case SetFault::Empty:
      first.width = 0;
      first.pixels.length(0);
      break;
    case SetFault::Bpp:
      // The pixels stay as they are; only the declared depth changes.
      first.bpp = 32;
      break;
    case SetFault::Count:
      set.images.length(2);
      break;
    case SetFault::Pixels:
      // Takes away one row of width * 3 octets while the height stays, so the buffer is shorter
      // than the header promises.
      first.pixels.length(first.pixels.length() - first.width * 3u);
      break;
  }
}

}  // namespace

TriCameraSource::TriCameraSource(RTC::Manager* manager)
    : RTC::DataFlowComponentBase(manager),
      m_ImgOut_CameraOut("ImgOut_Camera", m_ImgOut_Camera),
      m_ImgOut_CaptureOut("ImgOut_Capture", m_ImgOut_Capture),
      m_ImgOut_CloudOut("ImgOut_Cloud", m_ImgOut_Cloud),
      m_enabled{{true, true, true}},
      m_seed(1),
      m_fault(SetFault::None),
      m_faultEvery(3),
      m_sent(0) {}

TriCameraSource::~TriCameraSource() {}

bool TriCameraSource::configure(std::string& error) {
  std::string outputs = configText(*this, "outputs", "camera,capture,cloud");
  m_enabled = {{false, false, false}};
  // The word none counts only when it stands alone; inside a list it is refused like an unknown
  // name.
  if (outputs != "none") {
    std::stringstream list(outputs);
    std::string item;
    while (std::getline(list, item, ',')) {
      // Blanks around a name are dropped, so "camera, cloud" works. An item of blanks alone
      // becomes empty and matches no name, which refuses a list such as "camera,,cloud".
      item.erase(0, item.find_first_not_of(" \t"));
      item.erase(item.find_last_not_of(" \t") + 1);
      bool known = false;
      for (std::size_t i = 0; i < m_enabled.size(); ++i) {
        if (item == kOutputNames[i]) {
          m_enabled[i] = known = true;
        }
      }
      if (!known) {
        error = "outputs names '" + item + "'; use camera, capture, cloud or none";
        return false;
      }
    }
  }

  std::string fault = configText(*this, "fault.kind", "none");
  bool known = false;
  for (const FaultName& f : kFaults) {
    if (fault == f.name) {
      m_fault = f.fault;
      known = true;
    }
  }
  if (!known) {
    error = "fault.kind is '" + fault + "'; use none, size, empty, bpp, count or pixels";
    return false;
  }
  long every = 0;
  // The lower bound of 1 matters because nextSet divides by this value.
  if (!configInteger(*this, "fault.every", 3, 1, 1000000000L, every, error)) {
    return false;
  }
  m_faultEvery = static_cast<unsigned long>(every);

  std::string folder = configText(*this, "images.folder", "");
  std::string motion = configText(*this, "scene.motion", "on");
  long seed = 0;
  // Checked even when a folder is given, although the folder then takes precedence over the motion
  // setting.
  if (motion != "on" && motion != "off") {
    error = "scene.motion is '" + motion + "'; use on or off";
    return false;
  }
  // The upper limit is the largest 32-bit unsigned value, so the cast below loses nothing.
  if (!configInteger(*this, "scene.seed", 1, 0, 4294967295L, seed, error)) {
    return false;
  }
  m_seed = static_cast<std::uint32_t>(seed);
  std::vector<Triplet> triplets;
  // From here on, a non-null m_renderer means that the scene moves; the steps below and nextSet
  // test it.
  m_renderer.reset();
  if (!folder.empty()) {
    if (!loadImageFolder(folder, CameraRig::kWidth, CameraRig::kHeight, triplets, error)) {
      return false;
    }
  } else if (motion == "on") {
    m_renderer.reset(new SceneRenderer);
    triplets.resize(1);  // rendered anew for each set
  } else {
    triplets.push_back(Triplet{{renderView(View::Left), renderView(View::Centre),
                                renderView(View::Right)}});
  }
  m_sets.assign(triplets.size(), RTC::MultiCameraImages());
  // With a renderer the single set stays empty here, because renderSet fills it before each use.
  for (std::size_t i = 0; i < triplets.size() && !m_renderer; ++i) {
    fillSet(m_sets[i], triplets[i]);
  }
  // The still scene never changes, so noting it once is enough. Images from a folder are not
  // noted, as no scene frame is known for them.
  if (folder.empty() && !m_renderer) {
    noteFrame(m_sets[0], SceneFrame{});
  }
  std::string faults = fault;
  if (m_fault != SetFault::None) {
    faults += m_faultEvery == 1 ? " in every set"
                                : " in one set of every " + std::to_string(m_faultEvery);
  }
  std::string images = std::to_string(m_sets.size()) + " image sets from " + folder;
  if (folder.empty()) {
    // The step is spelled out in the text, so it has to follow any change of kSceneStep.
    images = m_renderer ? "synthetic scene moving (seed " + std::to_string(m_seed) +
                              ", 0.25 s of scene time per set)"
                        : std::string("synthetic scene, still");
  }
  logLine(kName, images + ", outputs " + outputs + ", faults " + faults);
  return true;
}

RTC::ReturnCode_t TriCameraSource::onInitialize() {
  addOutPort("ImgOut_Camera", m_ImgOut_CameraOut);
  addOutPort("ImgOut_Capture", m_ImgOut_CaptureOut);
  addOutPort("ImgOut_Cloud", m_ImgOut_CloudOut);
  std::string error;
  if (!configure(error)) {
    failStart(kName, error);
  }
  return RTC::RTC_OK;
}

void TriCameraSource::renderSet(unsigned long sent) {
  // The count starts at 1, which puts the first set at time 0 and the fifth at 4 * 0.25 = 1.0 s.
  // All three views are rendered from this one frame, so they show the same instant.
  const SceneFrame frame = sceneAt(m_seed, static_cast<double>(sent - 1) * kSceneStep);
  fillSet(m_sets[0], Triplet{{m_renderer->render(View::Left, frame),
                              m_renderer->render(View::Centre, frame),
                              m_renderer->render(View::Right, frame)}});
  noteFrame(m_sets[0], frame);
}

RTC::MultiCameraImages& TriCameraSource::nextSet(unsigned long sent) {
  if (m_renderer) {
    renderSet(sent);
  }
  // Goes round the stored sets: with three of them, the fourth tick uses index 0 again. The result
  // refers to a member and holds its content only until a later call reuses it.
  RTC::MultiCameraImages& set = m_sets[(sent - 1) % m_sets.size()];
  // With m_faultEvery at 3, sets 3, 6 and 9 are faulty, and the first two go out intact.
  if (m_fault == SetFault::None || sent % m_faultEvery != 0) {
    return set;
  }
  // The fault goes into a copy, since a stored set is sent again on later rounds and must stay
  // whole.
  m_faulty = set;
  applyFault(m_faulty, m_fault);
  return m_faulty;
}

// Writes the set itself rather than through the bound variables, which
// would only add a copy of each set per output.
RTC::ReturnCode_t TriCameraSource::onExecute(RTC::UniqueId) {
  ++m_sent;
  RTC::MultiCameraImages& set = nextSet(m_sent);
  // One time is used for the set and its images, on every output, so receivers can tell which data
  // belong together. The loop goes by the actual length because a Count fault leaves two images.
  stampNow(set.tm);
  for (CORBA::ULong k = 0; k < set.images.length(); ++k) {
    set.images[k].tm = set.tm;
  }
  RTC::OutPort<RTC::MultiCameraImages>* ports[] = {&m_ImgOut_CameraOut, &m_ImgOut_CaptureOut,
                                                   &m_ImgOut_CloudOut};
  for (std::size_t i = 0; i < m_enabled.size(); ++i) {
    if (m_enabled[i]) {
      ports[i]->write(set);
    }
  }
  return RTC::RTC_OK;
}

}  // namespace demo

extern "C" void TriCameraSourceInit(RTC::Manager* manager) {
  demo::registerFactory<demo::TriCameraSource>(
      manager, demo::kName, "Three-camera image source of the 3D-creation demo");
}
