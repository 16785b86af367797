/*
 * Turns two image pairs from the input ports into a job for one worker thread, so that the tick
 * that starts it returns at once. onExecute hands the job over through the single slot m_job,
 * guarded by m_jobMutex; work takes it out, runs it and posts the outcome on m_board. The board is
 * shared by the ticks, the worker and the servant that answers remote callers. onActivated starts
 * the thread; stopWorker joins it on deactivation, finalizing and destruction. run checks its
 * input in stages and keeps the first error, which decides between completed and failed.
 */
#include "Creation3DProvider.h"

#include <cstdio>
#include <cstring>

#include "DemoConfig.h"
#include "FrameLog.h"
#include "JobFiles.h"
#include "SyntheticScene.h"

namespace demo {
namespace {

constexpr const char* kName = "Creation3DProvider";
// A consumer is matched to the provided interface by this name and the type below, so changing
// either one cuts off consumers that ask for the present ones.
constexpr const char* kInterfaceName = "Creation3DObjResultStatus";
constexpr const char* kInterfaceType = "Creation3DObjResultStatusServ::Creation3DObjResultStatus";

// Formats a fraction for the log with one decimal: 0.25 becomes "25.0 %".
std::string percent(double fraction) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f %%", 100.0 * fraction);
  return text;
}

// Returns image as an 8-bit BGR matrix of its own, or an empty one (with
// error set) when it is no raw 24-bit image with all its pixel octets.
cv::Mat toMat(const RTC::CameraImage& image, std::string& error) {
  const std::string format = static_cast<const char*>(image.format);
  // Widening to size_t first keeps the product from overflowing int, which two 16-bit sides could
  // do. An image of 640 x 480 needs 640 * 480 * 3 = 921600 octets; a longer buffer is accepted and
  // its tail ignored.
  const std::size_t octets = std::size_t{image.width} * image.height * 3;
  if (image.width == 0 || image.height == 0) {
    error = "an image is empty";
  } else if (image.bpp != 24 || (!format.empty() && format != "bitmap")) {
    error = "an image is not raw 24-bit (bpp " + std::to_string(image.bpp) + ", format '" +
            format + "')";
  } else if (image.pixels.length() < octets) {
    error = "an image holds " + std::to_string(image.pixels.length()) + " pixel octets, not " +
            std::to_string(octets);
  } else {
    // The view only borrows the sequence's buffer, with rows packed without padding. The clone
    // owns its pixels and is continuous, which sameImage and the digest in knownFrame rely on.
    cv::Mat view(image.height, image.width, CV_8UC3,
                 const_cast<CORBA::Octet*>(image.pixels.get_buffer()));
    return view.clone();
  }
  return cv::Mat();
}

// Size and type are compared first, so that memcmp reads the same number of bytes from both. Both
// matrices must be continuous, since the bytes are read as one block.
bool sameImage(const cv::Mat& a, const cv::Mat& b) {
  return a.size() == b.size() && a.type() == b.type() &&
         std::memcmp(a.data, b.data, a.total() * a.elemSize()) == 0;
}

}  // namespace

// Keeps a reference, so the board must outlive the servant; the component declares m_board before
// m_servant, which builds it first and destroys it last.
ResultStatusServant::ResultStatusServant(StatusBoard& board) : m_board(board) {}

ResultStatusServant::~ResultStatusServant() {}

// The job number logged is the board's at the time of the call; the request value is only printed
// and selects nothing.
void ResultStatusServant::ReqCreation3DObjResultStatus(CORBA::ULong request) {
  logLine(kName, "result of job " + std::to_string(m_board.job()) + " acknowledged (request " +
                     std::to_string(request) + ")");
}

CORBA::ULong ResultStatusServant::GetCreation3DObjResultStatus() { return m_board.query(); }

Creation3DProvider::Creation3DProvider(RTC::Manager* manager)
    : RTC::DataFlowComponentBase(manager),
      m_ImgIn_2dcdp1In("ImgIn_2dcdp1", m_ImgIn_2dcdp1),
      m_ImgIn_2dcdp2In("ImgIn_2dcdp2", m_ImgIn_2dcdp2),
      m_Creation3DServPort("Creation3DServ"),
      m_servant(m_board),
      m_minValidFraction(0.25),
      m_plyStride(2),
      m_stopWorker(false) {}

// The worker uses the members, so it has to be joined before they are destroyed; destroying a
// std::thread that is still joinable would also terminate the process.
Creation3DProvider::~Creation3DProvider() { stopWorker(); }

bool Creation3DProvider::configure(std::string& error) {
  m_outputDir = configText(*this, "output.dir", "demo-out");
  long disparities = 0, block = 0, stride = 0, keep = 0;
  // The chain stops at the first key that is refused, so error names that key. The whole numbers
  // are read as long and narrowed further down, where their ranges are known to fit.
  if (!configNumber(*this, "camera.focal_length", CameraRig::kFocal, 1.0, 1e6, m_params.focal,
                    error) ||
      !configNumber(*this, "camera.baseline", CameraRig::kBaseline, 1e-6, 1e3, m_params.baseline,
                    error) ||
      !configInteger(*this, "sgbm.num_disparities", 80, 16, 256, disparities, error) ||
      !configInteger(*this, "sgbm.block_size", 5, 1, 15, block, error) ||
      !configNumber(*this, "job.min_valid_fraction", 0.25, 0.0, 1.0, m_minValidFraction, error) ||
      !configInteger(*this, "ply.stride", 2, 1, 64, stride, error) ||
      !configInteger(*this, "output.keep", 200, 0, 1000000, keep, error)) {
    return false;
  }
  // OpenCV's semi-global matcher takes only multiples of 16 here: 80 passes, while 72 lies within
  // the range but is refused.
  if (disparities % 16 != 0) {
    error = "sgbm.num_disparities is " + std::to_string(disparities) + ", not a multiple of 16";
    return false;
  }
  if (block % 2 != 1) {
    error = "sgbm.block_size is " + std::to_string(block) + ", not odd";
    return false;
  }
  m_params.num_disparities = static_cast<int>(disparities);
  m_params.block_size = static_cast<int>(block);
  m_plyStride = static_cast<int>(stride);
  m_keepJobs = static_cast<std::size_t>(keep);
  // Comes after the checks of the values, so that a refused configuration leaves no folder behind.
  if (!makeFolders(m_outputDir)) {
    error = "cannot make the output folder '" + m_outputDir + "'";
    return false;
  }
  return true;
}

RTC::ReturnCode_t Creation3DProvider::onInitialize() {
  addInPort("ImgIn_2dcdp1", m_ImgIn_2dcdp1In);
  addInPort("ImgIn_2dcdp2", m_ImgIn_2dcdp2In);
  m_Creation3DServPort.registerProvider(kInterfaceName, kInterfaceType, m_servant);
  addPort(m_Creation3DServPort);
  std::string error;
  if (!configure(error)) {
    failStart(kName, error);
  }
  // Rendered once and not changed afterwards, so the worker can compare against it in knownFrame
  // without a lock.
  m_stillCentre = renderView(View::Centre);
  logLine(kName, "job folders go to " + m_outputDir);
  return RTC::RTC_OK;
}

RTC::ReturnCode_t Creation3DProvider::onFinalize() {
  stopWorker();
  return RTC::RTC_OK;
}

RTC::ReturnCode_t Creation3DProvider::onActivated(RTC::UniqueId) {
  // A second activation without a stop in between keeps the running thread. The flag is cleared
  // without the mutex because no worker exists at this point to read it.
  if (!m_worker.joinable()) {
    m_stopWorker = false;
    m_worker = std::thread(&Creation3DProvider::work, this);
  }
  return RTC::RTC_OK;
}

// A job under way is finished first, so that its files are complete.
RTC::ReturnCode_t Creation3DProvider::onDeactivated(RTC::UniqueId) {
  stopWorker();
  return RTC::RTC_OK;
}

RTC::ReturnCode_t Creation3DProvider::onExecute(RTC::UniqueId) {
  // Both inputs must be new before either is read; a pair that arrives alone stays in its port
  // until its partner comes.
  if (m_board.busy() || !m_ImgIn_2dcdp1In.isNew() || !m_ImgIn_2dcdp2In.isNew()) {
    return RTC::RTC_OK;
  }
  m_ImgIn_2dcdp1In.read();
  m_ImgIn_2dcdp2In.read();
  std::unique_ptr<Job> job(new Job);
  // The steady clock measures the duration, unaffected by clock changes; the system clock gives
  // the wall-clock time for the summary.
  job->received = std::chrono::steady_clock::now();
  job->received_unix_s =
      std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
  job->number = m_board.startJob();
  // The job gets copies of the pairs, so a later read into the port variables cannot change images
  // the worker is using.
  job->pair1 = m_ImgIn_2dcdp1;
  job->pair2 = m_ImgIn_2dcdp2;
  logLine(kName, "job " + std::to_string(job->number) + " started");
  {
    std::lock_guard<std::mutex> lock(m_jobMutex);
    m_job = std::move(job);
  }
  m_jobReady.notify_one();
  return RTC::RTC_OK;
}

void Creation3DProvider::work() {
  for (;;) {
    std::unique_ptr<Job> job;
    {
      std::unique_lock<std::mutex> lock(m_jobMutex);
      // The predicate covers wake-ups without cause and a notification sent before the wait began.
      // Since m_job is looked at before the stop flag, a job already handed over is still run when
      // a stop is requested, and the thread returns only once the slot is empty.
      m_jobReady.wait(lock, [this] { return m_job || m_stopWorker; });
      if (!m_job) {
        return;
      }
      // Moving the job out empties the slot and lets run work without the mutex, so ticks and
      // stopWorker are not held up at the lock for the length of a job.
      job = std::move(m_job);
    }
    m_board.markWorking();
    m_board.finish(run(*job));
  }
}

// A set from the source in this process is in the frame log; the still
// scene's centre view is also known by its bytes, e.g. read from a folder.
bool Creation3DProvider::knownFrame(const cv::Mat& centre, SceneFrame& frame) const {
  if (FrameLog::shared().find(digestOf(centre.data, centre.total() * centre.elemSize()), frame)) {
    return true;
  }
  // A default SceneFrame describes the still scene, so it is set before the comparison and is the
  // right answer if the bytes match.
  frame = SceneFrame{};
  return sameImage(centre, m_stillCentre);
}

bool Creation3DProvider::run(const Job& job) {
  JobSummary summary;
  summary.job = job.number;
  summary.received_unix_s = job.received_unix_s;
  summary.params = m_params;
  const std::string folder = jobFolder(m_outputDir, job.number);
  if (!makeFolders(folder)) {
    summary.error = "cannot make the folder '" + folder + "'";
  }

  // Filled by 2 * p + i: 0 and 1 are the centre and left images of the first pair, 2 and 3 the
  // centre and right images of the second.
  cv::Mat images[4];
  const RTC::MultiCameraImages* pairs[] = {&job.pair1, &job.pair2};
  for (int p = 0; p < 2 && summary.error.empty(); ++p) {
    if (pairs[p]->images.length() < 2) {
      summary.error = "pair " + std::to_string(p + 1) + " holds " +
                      std::to_string(pairs[p]->images.length()) + " images, not 2";
    }
    for (CORBA::ULong i = 0; i < 2 && summary.error.empty(); ++i) {
      images[2 * p + i] = toMat(pairs[p]->images[i], summary.error);
    }
  }
  if (summary.error.empty()) {
    for (const cv::Mat& m : images) {
      if (m.size() != images[0].size()) {
        summary.error = "the images of the pairs differ in size";
      }
    }
  }
  // Both side views are matched against one centre image, so the pairs must come from the same
  // shot; equal bytes are the test for that.
  if (summary.error.empty() && !sameImage(images[0], images[2])) {
    summary.error = "the two pairs do not share their first (centre) image";
  }
  if (summary.error.empty()) {
    const cv::Mat& centre = images[0];
    DepthMap map = reconstructCentre(centre, images[1], images[3], m_params);
    summary.valid_fraction = map.valid_fraction;
    // The mask leaves out pixels without a depth, which would otherwise pull the minimum to zero.
    // With no valid pixel there is no range to find, and the summary keeps its initial values.
    if (map.valid_fraction > 0.0) {
      cv::minMaxLoc(map.depth, &summary.depth_min, &summary.depth_max, nullptr, nullptr,
                    map.depth > 0.0f);
    }
    summary.has_truth = knownFrame(centre, summary.frame);
    if (summary.has_truth) {
      summary.error_vs_truth = compareDepth(map.depth, centreDepth(summary.frame));
    }
    // Writing stops at the first failure. If a PNG fails, the cloud is not attempted and points
    // stays -1, which the summary records as 0. The valid fraction is judged after the writing, so
    // a job with too few depths still leaves its pictures for inspection.
    long points = -1;
    if (!writePairPng(folder + "/pair1.png", images[0], images[1]) ||
        !writePairPng(folder + "/pair2.png", images[2], images[3]) ||
        !writeDepthPng(folder + "/depth.png", map.depth) ||
        (points = writeCloudPly(folder + "/cloud.ply", map.depth, centre, m_params,
                                m_plyStride)) < 0) {
      summary.error = "cannot write the files of the job in '" + folder + "'";
    } else if (map.valid_fraction < m_minValidFraction) {
      summary.error = "only " + percent(map.valid_fraction) + " of the pixels got a depth";
    }
    summary.points = points < 0 ? 0 : static_cast<std::size_t>(points);
  }
  summary.completed = summary.error.empty();
  // Taken before the summary is written because it is part of it; writing the summary and pruning
  // old folders are therefore not counted.
  summary.duration_s =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - job.received).count();
  // The summary is attempted for failed jobs too. A failed write turns a completed job into a
  // failed one but does not replace an earlier error.
  if (!writeSummaryJson(folder + "/summary.json", summary) && summary.completed) {
    summary.completed = false;
    summary.error = "cannot write '" + folder + "/summary.json'";
  }
  std::string pruneError;
  pruneJobFolders(m_outputDir, m_keepJobs, pruneError);
  // A failure that repeats with the same text is logged once. A successful pruning empties
  // m_pruneError, so the same failure would be reported again after it.
  if (pruneError != m_pruneError && !pruneError.empty()) {
    logLine(kName, pruneError);
  }
  m_pruneError = pruneError;

  char took[32];
  std::snprintf(took, sizeof took, "%.2f s", summary.duration_s);
  std::string line = "job " + std::to_string(job.number);
  if (!summary.completed) {
    line += " failed after " + std::string(took) + ": " + summary.error;
  } else {
    line += " completed in " + std::string(took) + ", " + percent(summary.valid_fraction) +
            " of the pixels with depth";
    if (summary.has_truth) {
      line += ", median depth error " + percent(summary.error_vs_truth.median_rel);
    }
  }
  logLine(kName, line);
  return summary.completed;
}

// Can be called repeatedly and without a worker. The flag is set under the mutex so that the
// worker cannot miss it between testing its predicate and going to sleep. The join blocks the
// caller until the current job is finished.
void Creation3DProvider::stopWorker() {
  {
    std::lock_guard<std::mutex> lock(m_jobMutex);
    m_stopWorker = true;
  }
  m_jobReady.notify_one();
  if (m_worker.joinable()) {
    m_worker.join();
  }
}

}  // namespace demo

extern "C" void Creation3DProviderInit(RTC::Manager* manager) {
  demo::registerFactory<demo::Creation3DProvider>(
      manager, demo::kName, "3D-creation provider of the 3D-creation demo");
}
