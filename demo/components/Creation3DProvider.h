// 3D-creation provider of the demo: receives the two image pairs of a job on
// ImgIn_2dcdp1 ([centre, left]) and ImgIn_2dcdp2 ([centre, right]),
// reconstructs the depth of the centre view on a worker thread, writes the
// job's files (JobFiles.h), and reports its progress through the provided
// interface Creation3DObjResultStatus on the service port Creation3DServ.
//
// Job machine (StatusBoard.h): while no job is under way, a tick that finds
// new data on both inputs reads one pair from each and starts job N+1
// (code 0); the worker marks it working (code 1), and finishes it with code 2
// when its files are written or 0xFFFF when the pairs cannot be used (other
// sizes or formats, different centre images), too few pixels get a depth, or
// a file cannot be written. Pairs that arrive while a job is under way wait
// in their ports. Status queries are answered at once from any thread; an
// acknowledgement (ReqCreation3DObjResultStatus) is logged and changes
// nothing. When the centre image is a frame of the built-in synthetic scene
// (found in the frame log, FrameLog.h, or the still scene's), the depth error
// against that frame's true depth goes into the job's summary.
//
// Configuration keys (instance properties):
//   output.dir              folder of the job folders (default demo-out)
//   camera.focal_length     pixels (default 525, the synthetic rig's)
//   camera.baseline         metres between centre and side cameras (0.12)
//   sgbm.num_disparities    16 to 256, a multiple of 16 (default 80)
//   sgbm.block_size         odd, 1 to 15 (default 5)
//   job.min_valid_fraction  fraction of pixels that must get a depth for a
//                           completed job (default 0.25)
//   ply.stride              every n-th row and column goes into cloud.ply
//                           (default 2)
// A value it cannot use ends the process with exit status 1 in onInitialize,
// after one line on standard error.
#ifndef DEMO_CREATION3DPROVIDER_H
#define DEMO_CREATION3DPROVIDER_H

#include <rtm/idl/BasicDataTypeSkel.h>
#include <rtm/idl/InterfaceDataTypesSkel.h>

#include "Creation3DResultStatus.hh"

#include <rtm/CorbaPort.h>
#include <rtm/DataFlowComponentBase.h>
#include <rtm/DataInPort.h>
#include <rtm/Manager.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include <opencv2/core.hpp>

#include "Reconstruction.h"
#include "StatusBoard.h"
#include "SyntheticScene.h"

namespace demo {

// The provided interface: answers with the board's word, logs acknowledgements.
class ResultStatusServant
    : public virtual POA_Creation3DObjResultStatusServ::Creation3DObjResultStatus,
      public virtual PortableServer::RefCountServantBase {
 public:
  explicit ResultStatusServant(StatusBoard& board);
  ~ResultStatusServant() override;

  void ReqCreation3DObjResultStatus(CORBA::ULong request) override;
  CORBA::ULong GetCreation3DObjResultStatus() override;

 private:
  StatusBoard& m_board;
};

class Creation3DProvider : public RTC::DataFlowComponentBase {
 public:
  explicit Creation3DProvider(RTC::Manager* manager);
  ~Creation3DProvider() override;

  RTC::ReturnCode_t onInitialize() override;
  RTC::ReturnCode_t onFinalize() override;
  RTC::ReturnCode_t onActivated(RTC::UniqueId ec_id) override;
  RTC::ReturnCode_t onDeactivated(RTC::UniqueId ec_id) override;
  RTC::ReturnCode_t onExecute(RTC::UniqueId ec_id) override;

 private:
  struct Job {
    unsigned number = 0;
    std::chrono::steady_clock::time_point received;
    double received_unix_s = 0.0;
    RTC::MultiCameraImages pair1, pair2;
  };

  bool configure(std::string& error);
  void work();
  // Tells whether centre is a frame of the synthetic scene, and which.
  bool knownFrame(const cv::Mat& centre, SceneFrame& frame) const;
  // Runs one job and writes its files; returns whether it completed.
  bool run(const Job& job);
  void stopWorker();

  RTC::MultiCameraImages m_ImgIn_2dcdp1;
  RTC::InPort<RTC::MultiCameraImages> m_ImgIn_2dcdp1In;
  RTC::MultiCameraImages m_ImgIn_2dcdp2;
  RTC::InPort<RTC::MultiCameraImages> m_ImgIn_2dcdp2In;
  RTC::CorbaPort m_Creation3DServPort;
  StatusBoard m_board;
  ResultStatusServant m_servant;

  std::string m_outputDir;
  StereoParams m_params;
  double m_minValidFraction;
  int m_plyStride;
  // Job folders kept (output.keep; 0: all).
  std::size_t m_keepJobs = 200;
  // The last failure to remove an old job folder, written once.
  std::string m_pruneError;
  cv::Mat m_stillCentre;

  std::thread m_worker;
  std::mutex m_jobMutex;
  std::condition_variable m_jobReady;
  bool m_stopWorker;
  std::unique_ptr<Job> m_job;  // handed from onExecute to the worker
};

}  // namespace demo

extern "C" void Creation3DProviderInit(RTC::Manager* manager);

#endif
