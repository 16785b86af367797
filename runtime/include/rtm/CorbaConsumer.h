// The object reference a component uses to reach a provided interface.
//
// A consumer starts nil. A CorbaPort sets it when the port is connected to a
// port that provides the same instance and type name, or when the system
// configuration binds it to an object-reference string; it clears it when the
// connection goes. The consumer owns the reference it holds: users call
// through it and never release it themselves.
#ifndef RTM_CORBACONSUMER_H
#define RTM_CORBACONSUMER_H

#include <omniORB4/CORBA.h>

namespace RTC {

// Untyped part of a consumer: the reference as CORBA::Object.
class CorbaConsumerBase {
 public:
  CorbaConsumerBase() {}
  CorbaConsumerBase(const CorbaConsumerBase& other)
      : m_objref(CORBA::Object::_duplicate(other.m_objref.in())) {}
  CorbaConsumerBase& operator=(const CorbaConsumerBase& other) {
    if (this != &other) {
      m_objref = CORBA::Object::_duplicate(other.m_objref.in());
    }
    return *this;
  }
  virtual ~CorbaConsumerBase() {}

  // Holds a duplicate of obj in place of the current reference. Refuses (and
  // keeps the current reference) when obj is nil.
  virtual bool setObject(CORBA::Object_ptr obj) {
    if (CORBA::is_nil(obj)) {
      return false;
    }
    m_objref = CORBA::Object::_duplicate(obj);
    return true;
  }

  // Returns the held reference, still owned by the consumer; nil while
  // unbound.
  virtual CORBA::Object_ptr getObject() { return m_objref.in(); }

  // Releases the held reference; the consumer is nil afterwards.
  virtual void releaseObject() { m_objref = CORBA::Object::_nil(); }

  // Bundled runtime only. A function that returns a new reference to obj
  // narrowed to the consumer's interface (nil when obj has another one); it
  // may ask the object. setObject given its result narrows without a call.
  // The runtime resolves a reference away from the component's thread with
  // it, and hands the result over between two callbacks.
  typedef CORBA::Object_ptr (*Narrower)(CORBA::Object_ptr obj);
  virtual Narrower narrower() const { return &duplicate; }

 protected:
  CORBA::Object_var m_objref;

 private:
  static CORBA::Object_ptr duplicate(CORBA::Object_ptr obj) {
    return CORBA::Object::_duplicate(obj);
  }
};

// Typed consumer of the IDL interface ObjectType.
template <class ObjectType,
          typename ObjectTypePtr = typename ObjectType::_ptr_type,
          typename ObjectTypeVar = typename ObjectType::_var_type>
class CorbaConsumer : public CorbaConsumerBase {
 public:
  CorbaConsumer() {}
  CorbaConsumer(const CorbaConsumer& other)
      : CorbaConsumerBase(other), m_var(ObjectType::_duplicate(other.m_var.in())) {}
  CorbaConsumer& operator=(const CorbaConsumer& other) {
    if (this != &other) {
      CorbaConsumerBase::operator=(other);
      m_var = ObjectType::_duplicate(other.m_var.in());
    }
    return *this;
  }
  ~CorbaConsumer() override {}

  // Narrows obj to ObjectType and holds it. Refuses, keeping the current
  // reference, when obj is nil or designates an object of another type. The
  // narrowing may ask the object itself when its reference carries no type
  // (corbaloc:); a system exception from that call reaches the caller.
  bool setObject(CORBA::Object_ptr obj) override {
    if (CORBA::is_nil(obj)) {
      return false;
    }
    ObjectTypeVar narrowed = ObjectType::_narrow(obj);
    if (CORBA::is_nil(narrowed.in())) {
      return false;
    }
    // Both hold the reference calls go through.
    CorbaConsumerBase::setObject(narrowed.in());
    m_var = narrowed._retn();
    return true;
  }

  Narrower narrower() const override { return &narrow; }

  void releaseObject() override {
    CorbaConsumerBase::releaseObject();
    m_var = ObjectType::_nil();
  }

  // Returns the narrowed reference, still owned by the consumer; nil while
  // unbound.
  ObjectTypePtr _ptr() { return m_var.in(); }
  ObjectTypePtr operator->() { return m_var.in(); }

 private:
  static CORBA::Object_ptr narrow(CORBA::Object_ptr obj) { return ObjectType::_narrow(obj); }

  ObjectTypeVar m_var;
};

}  // namespace RTC

#endif
