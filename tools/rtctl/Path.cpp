/*
 * Parses a path such as /localhost:2809/host.host_cxt/Comp0.rtc:in into a server address, naming
 * elements and an optional port name, and turns the parts back into text. parsePath splits at the
 * slashes and hands the first element to parseServer and the others to parseName. The Path methods
 * rely on the fields it fills, and malformed text ends in a Failure.
 */
#include "Path.h"

#include <cerrno>
#include <cstdlib>

#include "Errors.h"

namespace rtctl {
namespace {

constexpr int kDefaultNameServerPort = 2809;

[[noreturn]] void refuse(const std::string& text, const std::string& why) {
  throw Failure(text + ": " + why);
}

// Splits "host[:port]" or "[v6]:port" into host and port.
void parseServer(const std::string& text, const std::string& server, Path& path) {
  // Holds what follows the host, with its leading colon: "[::1]:2810" gives host "::1" and rest
  // ":2810", while "localhost" leaves it empty.
  std::string rest;
  if (!server.empty() && server[0] == '[') {
    const std::size_t close = server.find(']');
    if (close == std::string::npos || close == 1) {
      refuse(text, "bad name server address '" + server + "'");
    }
    path.host = server.substr(1, close - 1);
    rest = server.substr(close + 1);
    if (!rest.empty() && rest[0] != ':') {
      refuse(text, "bad name server address '" + server + "'");
    }
  } else {
    const std::size_t colon = server.find(':');
    path.host = server.substr(0, colon);
    rest = colon == std::string::npos ? std::string() : server.substr(colon);
  }
  if (path.host.empty()) {
    refuse(text, "no name server host");
  }
  path.port = kDefaultNameServerPort;
  if (rest.empty()) {
    return;
  }
  const std::string digits = rest.substr(1);
  char* end = nullptr;
  errno = 0;
  const long port = std::strtol(digits.c_str(), &end, 10);
  // strtol alone would accept a sign or leading blanks, so the characters are checked as well.
  if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos ||
      errno == ERANGE || port < 1 || port > 65535) {
    refuse(text, "bad name server port '" + digits + "'");
  }
  path.port = static_cast<int>(port);
}

Name parseName(const std::string& text, const std::string& element) {
  // The last dot splits, so "a.b.c" has id "a.b" and kind "c"; without a dot, substr takes the
  // whole element.
  const std::size_t dot = element.rfind('.');
  Name name;
  name.id = element.substr(0, dot);
  name.kind = dot == std::string::npos ? std::string() : element.substr(dot + 1);
  if (name.id.empty()) {
    refuse(text, "empty name in '" + element + "'");
  }
  return name;
}

}  // namespace

std::string Path::nameServiceUrl() const {
  // An IPv6 host is stored without brackets, and the URL needs them back to tell its colons from
  // the port's.
  const bool v6 = host.find(':') != std::string::npos;
  return "corbaloc::" + (v6 ? "[" + host + "]" : host) + ":" + std::to_string(port) +
         "/NameService";
}

std::string Path::serverText() const {
  const std::size_t start = text.find_first_not_of('/');
  // Without a second slash the count becomes huge, and substr stops at the end of text.
  return "/" + text.substr(start, text.find('/', start) - start);
}

Path Path::owner() const {
  Path component = *this;
  // names already holds the component without its port, so shortening text and clearing the port
  // fields is enough.
  component.text = ownerText.empty() ? text : ownerText;
  component.portName.clear();
  component.ownerText.clear();
  return component;
}

Path parsePath(const std::string& text) {
  if (text.empty() || text[0] != '/') {
    refuse(text, "a path starts with /<name server>, as in /localhost:2809/host.host_cxt");
  }
  std::vector<std::string> elements;
  std::size_t lastStart = 0;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t slash = text.find('/', at);
    const std::size_t end = slash == std::string::npos ? text.size() : slash;
    if (end > at) {
      elements.push_back(text.substr(at, end - at));
      lastStart = at;
    }
    at = end + 1;
  }
  if (elements.empty()) {
    refuse(text, "no name server");
  }
  Path path;
  path.text = text;
  parseServer(text, elements[0], path);
  for (std::size_t i = 1; i < elements.size(); ++i) {
    std::string element = elements[i];
    // A colon separates a port name in the last element; in the elements between server and last
    // it stays part of the name.
    if (i + 1 == elements.size()) {
      const std::size_t colon = element.find(':');
      if (colon != std::string::npos) {
        path.portName = element.substr(colon + 1);
        // Cut from the original text at the element's offset: for /localhost/Comp0.rtc:in, 11 + 9
        // characters keep /localhost/Comp0.rtc.
        path.ownerText = text.substr(0, lastStart + colon);
        element.erase(colon);
        if (path.portName.empty()) {
          refuse(text, "empty port name");
        }
      }
    }
    path.names.push_back(parseName(text, element));
  }
  return path;
}

std::string nameText(const Name& name) {
  if (!name.kind.empty()) {
    return name.id + "." + name.kind;
  }
  // An id with a dot but no kind gets a trailing dot, so parseName reads "a.b." back as id "a.b"
  // instead of taking "b" for the kind.
  return name.id.find('.') == std::string::npos ? name.id : name.id + ".";
}

}  // namespace rtctl
