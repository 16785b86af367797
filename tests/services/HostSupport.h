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

// Returns a loopback TCP port that was free a moment ago.
inline int freeLoopbackPort() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = 0;
  socklen_t len = sizeof addr;
  int port = 0;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0) {
    port = ntohs(addr.sin_port);
  }
  ::close(fd);
  return port;
}

#endif
