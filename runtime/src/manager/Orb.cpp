#include "Orb.h"

#include <cstring>
#include <iostream>
#include <iterator>
#include <memory>

#include <coil/Properties.h>

#include "Log.h"
#include "Text.h"

namespace RTC {
namespace detail {
namespace {

// Given first to ORB_init, so that the user's corba.args can override it:
// image sets are large.
const char* const kDefaultOrbArgs[] = {"-ORBgiopMaxMsgSize", "33554432"};

std::vector<std::string> defaultOrbArguments() {
  std::vector<std::string> args{"rtm"};
  args.insert(args.end(), std::begin(kDefaultOrbArgs), std::end(kDefaultOrbArgs));
  return args;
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

void findRootPoa(OrbHandles& handles) {
  try {
    CORBA::Object_var obj = handles.orb->resolve_initial_references("RootPOA");
    handles.poa = PortableServer::POA::_narrow(obj.in());
    handles.poaManager = handles.poa->the_POAManager();
  } catch (const CORBA::Exception& e) {
    std::cerr << "the ORB has no root POA: " << e._name() << std::endl;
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
  try {
    handles.orb = initOrb(orbArguments(config));
  } catch (const CORBA::Exception& e) {
    std::cerr << "the ORB refused its arguments (corba.args, corba.endpoints): " << e._name()
              << "; starting it with the defaults" << std::endl;
    try {
      handles.orb = initOrb(defaultOrbArguments());
    } catch (const CORBA::Exception& e2) {
      std::cerr << "the ORB cannot start: " << e2._name() << std::endl;
    }
  }
  if (!CORBA::is_nil(handles.orb.in())) {
    findRootPoa(handles);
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
