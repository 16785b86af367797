// Loopback TCP ports for tests: a socket that holds one, and one that was
// free a moment ago.
#ifndef QUORVEX_TESTS_LOOPBACK_SOCKET_H
#define QUORVEX_TESTS_LOOPBACK_SOCKET_H

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

// A loopback TCP socket bound to a port of the system's choice, listening
// when asked to (and then never accepting: a peer that does not answer).
class LoopbackSocket {
 public:
  explicit LoopbackSocket(bool listening) : m_fd(::socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (::bind(m_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
        (!listening || ::listen(m_fd, 8) == 0) &&
        ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0) {
      m_port = std::to_string(ntohs(addr.sin_port));
    }
  }
  ~LoopbackSocket() { ::close(m_fd); }
  LoopbackSocket(const LoopbackSocket&) = delete;
  LoopbackSocket& operator=(const LoopbackSocket&) = delete;
  const std::string& port() const { return m_port; }

 private:
  int m_fd;
  std::string m_port;
};

// A port that was free a moment ago.
inline std::string freeLoopbackPort() { return LoopbackSocket(false).port(); }

#endif
