#include "Orb.h"

#include <cstring>
#include <iostream>
#include <iterator>
#include <memory>

#include <coil/Properties.h>

#include "CallBound.h"
#include "Log.h"
#include "Text.h"

namespace RTC {
namespace detail {
namespace {

// Given first to ORB_init, so that the user's corba.args can override it:
// image sets are large.
const char* const kDefaultOrbArgs[] = {"-ORBgiopMaxMsgSize", "33554432"};

// The defaults, then the bound on every call into another process.
std::vector<std::string> defaultOrbArguments() {
  std::vector<std::string> args{"rtm"};
  args.insert(args.end(), std::begin(kDefaultOrbArgs), std::end(kDefaultOrbArgs));
  for (const std::string& a : callBoundOrbArguments(callBound())) {
    args.push_back(a);
  }
  return args;
}

// Start-up that cannot succeed: one line on standard error saying why; the
// ORB goes, so that activateManager refuses and no component is made.
void failStart(OrbHandles& handles, const std::string& line) {
  std::cerr << line << std::endl;
  stopOrb(handles);
}

CORBA::ORB_ptr initOrb(const std::vector<std::string>& args) {
  std::vector<std::unique_ptr<char[]> > storage;
  std::vector<char*> argv;
  for (const std::string& a : args) {
    storage.emplace_back(new char[a.size() + 1]);
    std::memcpy(storage.back().get(), a.c_str(), a.size() + 1);
    argv.push_back(storage.back().get());
  }
  argv.push_back(nullptr);
  int argc = static_cast<int>(args.size());
  return CORBA::ORB_init(argc, argv.data(), "omniORB4");
}

// The object adapter opens the endpoints: an endpoint in use, or on an
// address of no interface here, fails it.
void findRootPoa(const coil::Properties& config, OrbHandles& handles) {
  try {
    CORBA::Object_var obj = handles.orb->resolve_initial_references("RootPOA");
    handles.poa = PortableServer::POA::_narrow(obj.in());
    handles.poaManager = handles.poa->the_POAManager();
  } catch (const CORBA::Exception& e) {
    std::string endpoints = config.getProperty("corba.endpoints");
    failStart(handles, endpoints.empty()
                           ? std::string("the ORB cannot start its object adapter: ") + e._name()
                           : "corba.endpoints: cannot listen on '" + endpoints + "' (" +
                                 e._name() + "): in use, or no address of this machine");
  }
}

}  // namespace

std::vector<std::string> orbArguments(const coil::Properties& config) {
  std::vector<std::string> args = defaultOrbArguments();
  for (const std::string& a : split(config.getProperty("corba.args"), kBlanks)) {
    args.push_back(a);
  }
  std::string endpoints =
      config.getProperty("corba.endpoints", config.getProperty("corba.endpoint"));
  for (const std::string& ep : split(endpoints, ",;")) {
    args.push_back("-ORBendPoint");
    args.push_back("giop:tcp:" + ep);
  }
  return args;
}

void startOrb(const coil::Properties& config, OrbHandles& handles) {
  setCallBound(readCallBound(config));
  try {
    handles.orb = initOrb(orbArguments(config));
  } catch (const CORBA::Exception& e) {
    std::cerr << "the ORB refused its arguments (corba.args, corba.endpoints): " << e._name()
              << "; starting it with the defaults" << std::endl;
    try {
      handles.orb = initOrb(defaultOrbArguments());
    } catch (const CORBA::Exception& e2) {
      failStart(handles, std::string("the ORB cannot start: ") + e2._name());
    }
  }
  if (!CORBA::is_nil(handles.orb.in())) {
    findRootPoa(config, handles);
  }
}

void stopOrb(OrbHandles& handles) {
  if (!CORBA::is_nil(handles.orb.in())) {
    try {
      handles.orb->destroy();
    } catch (const CORBA::Exception& e) {
      log(LogLevel::Warn, std::string("ORB destroy: ") + e._name());
    }
  }
  handles.poaManager = PortableServer::POAManager::_nil();
  handles.poa = PortableServer::POA::_nil();
  handles.orb = CORBA::ORB::_nil();
}

}  // namespace detail
}  // namespace RTC
