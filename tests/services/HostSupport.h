// Helpers for tests that assemble a system in a real service_host process.
#ifndef SERVICES_TEST_HOSTSUPPORT_H
#define SERVICES_TEST_HOSTSUPPORT_H

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "Lines.h"
#include "LoopbackSocket.h"
#include "TempDir.h"

inline std::string readFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Settings every test host starts from: loopback only, triggered contexts
// (the test ticks them), the test modules on the load path.
inline std::vector<std::string> hostBaseConfig() {
  return {"corba.endpoints: 127.0.0.1:", "naming.enable: NO", "exec_cxt.periodic.type: SynchExtTriggerEC",
          std::string("manager.modules.load_path: ") + MODULE_DIR};
}

// Starts service_host with -f conf and extra arguments; its first line of
// output is "ready" once the manager is up.
inline std::unique_ptr<ChildProcess> startHost(const std::string& conf,
                                               const std::vector<std::string>& extra = {}) {
  std::vector<std::string> argv{SERVICE_HOST, "-f", conf};
  argv.insert(argv.end(), extra.begin(), extra.end());
  return std::make_unique<ChildProcess>(argv);
}

#endif
