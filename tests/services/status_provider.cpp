// A provider of ServiceTest::StatusSource in a process of its own.
//
//   test_status_provider [--ior FILE] [--bind NAME] [--script W,W,...] [ORB options]
//
// Publishes the object (its IOR written to FILE, and/or bound as NAME in the
// naming service given by -ORBInitRef NameService=...), then writes "ready"
// on standard output and serves until it is killed.
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <omniORB4/CORBA.h>

#include "ProviderProcess.h"
#include "StatusSourceImpl.h"

namespace {

std::vector<CORBA::ULong> parseScript(const std::string& text) {
  std::vector<CORBA::ULong> words;
  std::stringstream in(text);
  std::string item;
  while (std::getline(in, item, ',')) {
    words.push_back(static_cast<CORBA::ULong>(std::stoul(item, nullptr, 0)));
  }
  return words;
}

}  // namespace

int main(int argc, char** argv) {
  ProviderOptions options = readProviderOptions(argc, argv, "--script");
  const std::vector<CORBA::ULong> script = parseScript(options.own);
  return serveProvider(options, [&script] { return std::make_unique<StatusSourceImpl>(script); });
}
