/*
 * Builds the peer's ports and registers them with the middleware. The manager makes the peer
 * through the factory that registerFactory hands it; the constructor creates the senders and
 * receivers, and onInitialize then adds their ports under the same names.
 */
#include "RigPeer.h"

#include <coil/Properties.h>

namespace rig {
namespace {

// clang-format off
const char* kProfile[] = {
    "implementation_id", "RigPeer",
    "type_name",         "RigPeer",
    "description",       "senders and receivers of the rig",
    "version",           "1.0",
    "vendor",            "Pellumo",
    "category",          "Rig",
    "activity_type",     "PERIODIC",
    "kind",              "DataFlowComponent",
    "max_instance",      "1",
    "language",          "C++",
    "lang_type",         "compile",
    "",
};
// clang-format on
static_assert(sizeof(kProfile) / sizeof(kProfile[0]) == 2 * 11 + 1, "eleven keys and the end");

RTC::RTObject_impl* newPeer(RTC::Manager* manager) { return new RigPeer(manager); }

void deletePeer(RTC::RTObject_impl* peer) { delete peer; }

}  // namespace

bool RigPeer::registerFactory(RTC::Manager& manager) {
  coil::Properties profile(kProfile);
  return manager.registerFactory(profile, newPeer, deletePeer);
}

RigPeer::RigPeer(RTC::Manager* manager) : RTC::DataFlowComponentBase(manager) {
  for (const char* name : kCommandPorts) {
    // Each port keeps a reference to the value beside it, so a sender lives on the heap and stays
    // put when the vector grows.
    commands.push_back(std::make_unique<Sender<RTC::TimedString>>(name));
  }
  for (const char* name : kImagePorts) {
    images.push_back(std::make_unique<Sender<RTC::MultiCameraImages>>(name));
  }
  for (const char* name : kOutputPorts) {
    receivers.push_back(std::make_unique<Receiver<RTC::MultiCameraImages>>(name));
  }
}

RTC::ReturnCode_t RigPeer::onInitialize() {
  for (std::size_t i = 0; i < commands.size(); ++i) {
    // The index pairs each port with the name the constructor gave it, so both must walk the same
    // array.
    addOutPort(kCommandPorts[i], commands[i]->port);
  }
  for (std::size_t i = 0; i < images.size(); ++i) {
    addOutPort(kImagePorts[i], images[i]->port);
  }
  for (std::size_t i = 0; i < receivers.size(); ++i) {
    addInPort(kOutputPorts[i], receivers[i]->port);
  }
  return RTC::RTC_OK;
}

}  // namespace rig
