// The rig's side of every data connection: a component of its own, made by
// the manager as any other, with an output port for each input of the
// control component and an input port for each of its outputs, each named
// as the port it joins. Made so, its ports are the middleware's port
// objects, which a connector profile joins to the control component's. It
// is never activated: its ports work while it is INACTIVE, and its own
// context is a triggered one that nothing ticks.
#ifndef RIG_RIGPEER_H
#define RIG_RIGPEER_H

#include <rtm/idl/BasicDataTypeSkel.h>
#include <rtm/idl/InterfaceDataTypesSkel.h>

#include <rtm/DataFlowComponentBase.h>
#include <rtm/InPort.h>
#include <rtm/Manager.h>
#include <rtm/OutPort.h>

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace rig {

// The control component's ports the peer joins: its inputs in the order of
// CommandInput and ImageInput (Rig.h), its outputs by output number.
constexpr std::size_t kOutputs = 2;
constexpr const char* kCommandPorts[] = {"ModeIn_3DSystem", "StartIn_3DSystem"};
constexpr const char* kImagePorts[] = {"ImgIn_Camera", "ImgIn_Capture", "ImgIn_Cloud"};
constexpr const char* kOutputPorts[kOutputs] = {"ImgOut_2dcdp1", "ImgOut_2dcdp2"};

// What createComponent is given for the peer: its own context triggered,
// whatever the control component's is, so that no thread ticks it.
constexpr const char* kPeerCreation = "RigPeer?exec_cxt.periodic.type=SynchExtTriggerEC";

class RigPeer : public RTC::DataFlowComponentBase {
 public:
  // Registers the peer's factory with manager; returns false when it
  // refuses. createComponent(kPeerCreation) then makes the one peer.
  static bool registerFactory(RTC::Manager& manager);

  explicit RigPeer(RTC::Manager* manager);
  // Registers the ports.
  RTC::ReturnCode_t onInitialize() override;

  template <class T>
  struct Sender {
    explicit Sender(const char* name) : port(name, value) {}
    T value;
    RTC::OutPort<T> port;
  };
  template <class T>
  struct Receiver {
    explicit Receiver(const char* name) : port(name, value) {}
    T value;
    RTC::InPort<T> port;
  };

  // In the order of kCommandPorts, kImagePorts and kOutputPorts.
  std::vector<std::unique_ptr<Sender<RTC::TimedString>>> commands;
  std::vector<std::unique_ptr<Sender<RTC::MultiCameraImages>>> images;
  std::vector<std::unique_ptr<Receiver<RTC::MultiCameraImages>>> receivers;
};

}  // namespace rig

#endif
