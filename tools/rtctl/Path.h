// Paths as OpenRTM users write them for their tools:
//
//   /<name server host>[:<port>]/<id>.<kind>/.../<instance>.rtc[:<port name>]
//
// The first element addresses the name server (port 2809 when left out; an
// IPv6 address goes in brackets). Every later element is one name of the
// naming graph, split at its last '.' into id and kind, so that
// "my.host.host_cxt" is id "my.host", kind "host_cxt", and "a.b." is id
// "a.b" with an empty kind. A ":name" after the last element names a port of
// that component. Empty elements ("//", a trailing "/") are skipped.
#ifndef RTCTL_PATH_H
#define RTCTL_PATH_H

#include <string>
#include <vector>

namespace rtctl {

struct Name {
  std::string id;
  std::string kind;

  bool operator==(const Name& other) const { return id == other.id && kind == other.kind; }
};

struct Path {
  std::string text;  // as given
  std::string host;  // without brackets
  int port = 2809;
  std::vector<Name> names;
  std::string portName;   // empty when the path names no port
  std::string ownerText;  // text up to the ':' before portName

  // "corbaloc::host:port/NameService"
  std::string nameServiceUrl() const;
  // The path up to and including the name server: "/host:port" as given.
  std::string serverText() const;
  // The component whose port this path names.
  Path owner() const;
};

// Parses text; throws Failure with a line naming text and the fault.
Path parsePath(const std::string& text);

// The element as it is written in a path: "id.kind", "id" when the kind is
// empty and the id has no '.', else "id." so that it parses back the same.
std::string nameText(const Name& name);

}  // namespace rtctl

#endif
