// The common part of every port: its name, its owner and the connection
// operations that each kind of port implements.
#ifndef RTM_PORTBASE_H
#define RTM_PORTBASE_H

#include <string>

#include <coil/Properties.h>
#include <rtm/RTC.h>

namespace RTC {

class RTObject_impl;

enum class PortKind { DataIn, DataOut, Service };

class PortBase {
 public:
  explicit PortBase(const char* name);
  virtual ~PortBase();
  PortBase(const PortBase&) = delete;
  PortBase& operator=(const PortBase&) = delete;

  // Returns the name given at construction.
  const char* getName() const;
  virtual PortKind kind() const = 0;
  // Returns the IDL repository id of the data type ("" for service ports).
  virtual std::string dataType() const { return ""; }

  // Joins this port with peer. Refuses (false) when they do not fit.
  virtual bool connectTo(PortBase& peer, const coil::Properties& props) = 0;
  // Ends every connection between this port and peer; false when there was
  // none.
  virtual bool disconnectFrom(PortBase& peer) = 0;

  // Called by the owner's execution context when the owner enters ACTIVE
  // (before onActivated) and when it leaves ACTIVE (after onDeactivated).
  virtual void activateInterfaces() {}
  virtual void deactivateInterfaces() {}

  // Returns the component the port was added to; null for a port standing
  // alone.
  RTObject_impl* getOwner() const;
  void setOwner(RTObject_impl* owner);

 private:
  std::string m_name;
  RTObject_impl* m_owner;
};

// Joins two ports: an OutPort and an InPort of the same data type (in either
// argument order), or two CorbaPorts. Connection properties: buffer.length
// (also dataport.buffer.length), default 8. Refuses, with a line on standard
// error naming both ports, when they do not fit.
bool connectPorts(PortBase& a, PortBase& b, const coil::Properties& props = coil::Properties());
// Ends the connection of a and b; false when they were not connected.
bool disconnectPorts(PortBase& a, PortBase& b);

}  // namespace RTC

#endif
