// Service ports in one process: matching of consumers and providers on
// connection, the provider's reachability following its owner's state, and
// binding a consumer to a reference directly.
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <rtm/idl/BasicDataTypeSkel.h>

#include <coil/Properties.h>
#include <rtm/CorbaConsumer.h>
#include <rtm/CorbaPort.h>
#include <rtm/DataFlowComponentBase.h>
#include <rtm/ExecutionContextBase.h>
#include <rtm/InPort.h>
#include <rtm/Manager.h>

#include "LoopbackManager.h"
#include "ServiceTest.hh"
#include "StatusSourceImpl.h"

namespace {

// Ports match on this string together with the instance name, so both sides have to register with
// the same text; the mismatch cases below vary one of the two at a time.
const char kType[] = "ServiceTest::StatusSource";
using StatusConsumer = RTC::CorbaConsumer<ServiceTest::StatusSource>;

// The environment is registered during static initialisation, before the tests run, and googletest
// owns it from then on. The manager runs without blocking, so the tests can use its ORB from their
// own thread.
const ::testing::Environment* const kManager = ::testing::AddGlobalTestEnvironment(
    new LoopbackManager("services_tests", [](RTC::Manager& mgr) { mgr.runManager(true); }));

// A component providing StatusSource as "source" on its port "status".
class ProviderComp : public RTC::DataFlowComponentBase {
 public:
  // The servant's script is 7, 8, 9, one word per nextStatus call, so a result also tells how many
  // calls got through before it.
  explicit ProviderComp(RTC::Manager* mgr)
      : RTC::DataFlowComponentBase(mgr), m_servant({7, 8, 9}), m_port("status") {}
  RTC::ReturnCode_t onInitialize() override {
    m_port.registerProvider("source", kType, m_servant);
    addPort(m_port);
    return RTC::RTC_OK;
  }

 private:
  // Declared before the port, so destroyed after it: the port refers to the servant and must not
  // outlive it.
  StatusSourceImpl m_servant;
  RTC::CorbaPort m_port;
};

// The manager calls this pair through plain function pointers; what one allocates with new the
// other has to delete.
RTC::RTObject_impl* createProvider(RTC::Manager* mgr) { return new ProviderComp(mgr); }
void destroyComp(RTC::RTObject_impl* comp) { delete comp; }

RTC::RTObject_impl* createProviderComp() {
  // Several tests call this function against the one manager, so the factory is registered on the
  // first successful call and then reused. Callers delete the component they get, as max_instance
  // limits how many may exist.
  static bool registered = false;
  RTC::Manager& mgr = RTC::Manager::instance();
  if (!registered) {
    const char* table[] = {"implementation_id", "ProviderComp", "type_name", "ProviderComp",
                          "max_instance", "10", ""};
    coil::Properties profile(table);
    registered = mgr.registerFactory(profile, createProvider, destroyComp);
  }
  return mgr.createComponent("ProviderComp");
}

// Returns "ok <word>", "nonexistent" or "exception <name>".
std::string callOnce(StatusConsumer& consumer) {
  // Existence is asked first, so an unreachable provider is reported without spending a word of
  // its script. In the activation test this is why "ok 7" is followed by "ok 8" despite the
  // "nonexistent" answers between them.
  try {
    if (consumer->_non_existent()) {
      return "nonexistent";
    }
    return "ok " + std::to_string(consumer->nextStatus());
  } catch (const CORBA::SystemException& e) {
    return std::string("exception ") + e._name();
  }
}

TEST(ServicePort, ConnectionBindsConsumerToCollocatedProviderAndDisconnectClearsIt) {
  struct Order {
    bool consumer_first;
    bool disconnect_reversed;
  };
  // The two rounds cover both port orders for connecting and, separately, a disconnect whose
  // arguments are swapped. The first connects and disconnects (consumer, provider); the second
  // connects (provider, consumer) and disconnects (consumer, provider).
  for (Order order : {Order{true, false}, Order{false, true}}) {
    SCOPED_TRACE(order.consumer_first ? "consumer port first" : "provider port first");
    StatusSourceImpl servant({5});
    RTC::CorbaPort provider_port("provider");
    ASSERT_TRUE(provider_port.registerProvider("source", kType, servant));
    StatusConsumer consumer;
    RTC::CorbaPort consumer_port("consumer");
    ASSERT_TRUE(consumer_port.registerConsumer("source", kType, consumer));
    EXPECT_TRUE(CORBA::is_nil(consumer._ptr()));

    RTC::PortBase& a = order.consumer_first ? static_cast<RTC::PortBase&>(consumer_port)
                                            : static_cast<RTC::PortBase&>(provider_port);
    RTC::PortBase& b = order.consumer_first ? static_cast<RTC::PortBase&>(provider_port)
                                            : static_cast<RTC::PortBase&>(consumer_port);
    ASSERT_TRUE(RTC::connectPorts(a, b));
    ASSERT_FALSE(CORBA::is_nil(consumer._ptr()));
    EXPECT_EQ(consumer->nextStatus(), 5u);
    // The call goes through the reference like a remote one, yet the servant answers from this
    // very process.
    EXPECT_EQ(consumer->serverPid(), ::getpid());

    EXPECT_TRUE(order.disconnect_reversed ? RTC::disconnectPorts(b, a)
                                          : RTC::disconnectPorts(a, b));
    // The typed and the untyped view of the consumer must both be cleared; checking one alone
    // would miss a stale reference in the other.
    EXPECT_TRUE(CORBA::is_nil(consumer._ptr()));
    EXPECT_TRUE(CORBA::is_nil(consumer.getObject()));
    // The connection is gone, so dropping it again is refused and not quietly accepted.
    EXPECT_FALSE(RTC::disconnectPorts(a, b));
  }
}

TEST(ServicePort, RefusesConnectionsWithoutAMatchingPair) {
  struct Case {
    const char* what;
    const char* provider_instance;
    const char* provider_type;
  };
  // Each case differs from the consumer's registration in exactly one field, so a refusal can be
  // put down to that field.
  const Case cases[] = {
      {"other instance name", "other", kType},
      {"other type name", "source", "ServiceTest::Other"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StatusSourceImpl servant({5});
    RTC::CorbaPort provider_port("provider");
    ASSERT_TRUE(provider_port.registerProvider(c.provider_instance, c.provider_type, servant));
    StatusConsumer consumer;
    RTC::CorbaPort consumer_port("consumer");
    consumer_port.registerConsumer("source", kType, consumer);
    EXPECT_FALSE(RTC::connectPorts(consumer_port, provider_port));
    EXPECT_TRUE(CORBA::is_nil(consumer._ptr()));
    // A refused connection must leave no trace: there is nothing to disconnect afterwards.
    EXPECT_FALSE(RTC::disconnectPorts(consumer_port, provider_port));
  }
}

TEST(ServicePort, RefusesADataPortASecondConnectionAndItself) {
  StatusSourceImpl servant({5});
  RTC::CorbaPort provider_port("provider");
  provider_port.registerProvider("source", kType, servant);
  StatusConsumer consumer;
  RTC::CorbaPort consumer_port("consumer");
  consumer_port.registerConsumer("source", kType, consumer);
  RTC::TimedString text;
  RTC::InPort<RTC::TimedString> data_port("text", text);

  EXPECT_FALSE(RTC::connectPorts(consumer_port, data_port));
  EXPECT_FALSE(RTC::connectPorts(consumer_port, consumer_port));
  ASSERT_TRUE(RTC::connectPorts(consumer_port, provider_port));
  // A connection has no direction, so the same pair in swapped order counts as a second
  // connection. The call below shows that the refusal left the first one working.
  EXPECT_FALSE(RTC::connectPorts(provider_port, consumer_port));
  EXPECT_EQ(consumer->nextStatus(), 5u);
}

TEST(ServicePort, ProviderIsReachableOnlyWhileItsOwnerIsActive) {
  RTC::RTObject_impl* comp = createProviderComp();
  ASSERT_NE(comp, nullptr);
  RTC::ExecutionContextBase* ec = comp->getExecutionContextBase(0);
  ASSERT_NE(ec, nullptr);
  StatusConsumer consumer;
  RTC::CorbaPort consumer_port("consumer");
  consumer_port.registerConsumer("source", kType, consumer);
  // Connecting does not need an active provider: the consumer receives its reference now, and the
  // owner's state decides later whether calls get through.
  ASSERT_TRUE(RTC::connectPorts(consumer_port, *comp->findPort("status")));
  // A reference of the test's own, taken before the first activation, to compare with the
  // consumer's after the state changes.
  CORBA::Object_var first = CORBA::Object::_duplicate(consumer.getObject());

  EXPECT_EQ(callOnce(consumer), "nonexistent") << "before the first activation";
  // The consumer is bound, so the call is really made and has to fail with OBJECT_NOT_EXIST.
  // Another exception would not be caught here and would fail the test.
  try {
    consumer->nextStatus();
    ADD_FAILURE() << "a call on an inactive provider returned";
  } catch (const CORBA::OBJECT_NOT_EXIST&) {
  }

  ASSERT_EQ(ec->activate_component(comp), RTC::RTC_OK);
  EXPECT_EQ(callOnce(consumer), "nonexistent") << "activation waits for the next tick";
  ec->tick();
  EXPECT_EQ(callOnce(consumer), "ok 7");

  // Like activation, this is only a request; the state changes in the tick that follows.
  ASSERT_EQ(ec->deactivate_component(comp), RTC::RTC_OK);
  ec->tick();
  EXPECT_EQ(callOnce(consumer), "nonexistent");

  ASSERT_EQ(ec->activate_component(comp), RTC::RTC_OK);
  ec->tick();
  // The servant carries on with its script, 8 after 7, so re-activation neither replaced nor reset
  // it, and the consumer needed no new connection.
  EXPECT_EQ(callOnce(consumer), "ok 8") << "the same reference after re-activation";
  EXPECT_TRUE(first->_is_equivalent(consumer.getObject()));
  RTC::Manager::instance().deleteComponent(comp->getInstanceName());
}

// Lines from several threads, in the order they happened; a line can be
// waited for.
class Journal {
 public:
  // The lock is released before notifying, so a woken thread need not wait for it. All waiters are
  // woken because they may be waiting for different lines.
  void add(const std::string& line) {
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_lines.push_back(line);
    }
    m_changed.notify_all();
  }
  // The whole journal is searched, so a line added before the wait began counts too and no wake-up
  // can be missed. There is no bound: a line that never comes blocks the caller for good.
  void waitFor(const std::string& line) {
    std::unique_lock<std::mutex> lock(m_mutex);
    m_changed.wait(lock, [&] { return holds(line); });
  }
  // False when line has not come within bound.
  bool waitFor(const std::string& line, std::chrono::milliseconds bound) {
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_changed.wait_for(lock, bound, [&] { return holds(line); });
  }
  // Returns a copy made under the lock, so the caller can compare it while other threads still add
  // lines.
  std::vector<std::string> lines() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_lines;
  }

 private:
  // The caller must hold m_mutex; the waits evaluate this with it held, and taking it again here
  // would deadlock. Lines must be equal as a whole: "changed bound" does not satisfy a wait for
  // "changed".
  bool holds(const std::string& line) const {
    for (const std::string& l : m_lines) {
      if (l == line) {
        return true;
      }
    }
    return false;
  }

  std::mutex m_mutex;
  std::condition_variable m_changed;
  std::vector<std::string> m_lines;
};

// Points to the running test's local Journal. The component callbacks use it without a check, so a
// test sets it before they can run and clears it only after joining the threads that may reach it.
Journal* g_journal = nullptr;

// nextStatus blocks until the journal holds "release"; it touches nothing of
// the servant after that.
class BlockingSource : public StatusSourceImpl {
 public:
  BlockingSource() : StatusSourceImpl({}) {}
  // The pointer is read once on entry and kept in a local. "in call" tells the test that the call
  // is under way; the call then stays open until the test adds "release".
  CORBA::ULong nextStatus() override {
    Journal* journal = g_journal;
    journal->add("in call");
    journal->waitFor("release");
    journal->add("call returns");
    return 1;
  }
};

class BlockingProviderComp : public RTC::DataFlowComponentBase {
 public:
  explicit BlockingProviderComp(RTC::Manager* mgr)
      : RTC::DataFlowComponentBase(mgr), m_port("status") {}
  RTC::ReturnCode_t onInitialize() override {
    m_port.registerProvider("source", kType, m_servant);
    addPort(m_port);
    return RTC::RTC_OK;
  }
  // Marks that deletion has begun while the call is still open, which is the moment the test waits
  // for before releasing it.
  RTC::ReturnCode_t onFinalize() override {
    g_journal->add("onFinalize");
    return RTC::RTC_OK;
  }

 private:
  BlockingSource m_servant;
  RTC::CorbaPort m_port;
};

RTC::RTObject_impl* createBlockingProvider(RTC::Manager* mgr) {
  return new BlockingProviderComp(mgr);
}
void destroyBlockingProvider(RTC::RTObject_impl* comp) {
  // The line is added after delete has returned, so "deleted" stands for the end of destruction,
  // the servant's included.
  delete comp;
  g_journal->add("deleted");
}

TEST(ServicePort, DeletionWaitsForACallRunningInAProvider) {
  Journal journal;
  g_journal = &journal;
  RTC::Manager& mgr = RTC::Manager::instance();
  const char* table[] = {"implementation_id", "BlockingProvider", "type_name",
                        "BlockingProvider", ""};
  coil::Properties profile(table);
  ASSERT_TRUE(mgr.registerFactory(profile, createBlockingProvider, destroyBlockingProvider));
  RTC::RTObject_impl* comp = mgr.createComponent("BlockingProvider");
  ASSERT_NE(comp, nullptr);
  StatusConsumer consumer;
  RTC::CorbaPort consumer_port("consumer");
  consumer_port.registerConsumer("source", kType, consumer);
  ASSERT_TRUE(RTC::connectPorts(consumer_port, *comp->findPort("status")));
  // The provider is reachable only while its owner is ACTIVE, so without the request and the tick
  // the call would never enter nextStatus and the wait for "in call" would not end.
  comp->getExecutionContextBase(0)->activate_component(comp);
  comp->getExecutionContextBase(0)->tick();
  // The caller's own reference: the consumer is cleared when the provider goes.
  ServiceTest::StatusSource_var source = ServiceTest::StatusSource::_duplicate(consumer._ptr());

  // The call needs its own thread because it blocks until "release". System exceptions are
  // swallowed here since one leaving a thread function would terminate the process; the journal,
  // not the result, is what is checked.
  std::thread caller([&] {
    try {
      source->nextStatus();
    } catch (const CORBA::SystemException&) {
    }
  });
  journal.waitFor("in call");
  // Copied before the deleter starts, since the component, and its name with it, is gone once that
  // thread is done.
  std::string name = comp->getInstanceName();
  std::thread deleter([&] { mgr.deleteComponent(name.c_str()); });
  // Releasing only now makes the overlap certain: deletion has started and the call is still
  // running. If deletion did not wait, "deleted" could come ahead of "call returns".
  journal.waitFor("onFinalize");
  journal.add("release");
  // Both threads use the journal, so both have to end before the pointer is cleared and the lines
  // are compared.
  caller.join();
  deleter.join();
  g_journal = nullptr;
  EXPECT_EQ(journal.lines(), (std::vector<std::string>{"in call", "onFinalize", "release",
                                                       "call returns", "deleted"}));
}

// A component whose onExecute notes whether its consumer is bound, gives
// another thread up to a bound to change the consumer, and notes it again.
class PollingComp : public RTC::DataFlowComponentBase {
 public:
  explicit PollingComp(RTC::Manager* mgr) : RTC::DataFlowComponentBase(mgr), m_port("need") {}
  RTC::ReturnCode_t onInitialize() override {
    m_port.registerConsumer("source", kType, m_consumer);
    addPort(m_port);
    return RTC::RTC_OK;
  }
  RTC::ReturnCode_t onExecute(RTC::UniqueId) override {
    g_journal->add(std::string("onExecute starts ") + state());
    // The wait is expected to run out: a change that rightly waits for this callback cannot add
    // "changed" before it returns, so an unbounded wait would deadlock. A change that wrongly went
    // through would end the wait early and show as a different state in the next line.
    g_journal->waitFor("changed", std::chrono::milliseconds(200));
    g_journal->add(std::string("onExecute ends ") + state());
    return RTC::RTC_OK;
  }
  RTC::CorbaPort& port() { return m_port; }
  const char* state() { return CORBA::is_nil(m_consumer._ptr()) ? "unbound" : "bound"; }

 private:
  RTC::CorbaPort m_port;
  StatusConsumer m_consumer;
};

RTC::RTObject_impl* createPolling(RTC::Manager* mgr) { return new PollingComp(mgr); }

// A connection made or dropped on another thread (as an ORB thread does for
// another process) while the consumer's owner runs a callback changes the
// consumer only once the callback has returned, and is in place when the
// call that made it returns.
TEST(ServicePort, ConsumerChangesWaitForTheOwnersRunningCallback) {
  RTC::Manager& mgr = RTC::Manager::instance();
  const char* table[] = {"implementation_id", "PollingComp", "type_name", "PollingComp",
                        "max_instance", "10", ""};
  coil::Properties profile(table);
  ASSERT_TRUE(mgr.registerFactory(profile, createPolling, destroyComp));
  RTC::RTObject_impl* provider = createProviderComp();
  ASSERT_NE(provider, nullptr);
  RTC::PortBase& status = *provider->findPort("status");
  // Needed by the bindConsumer case, which goes past the port connection and hands over the
  // reference directly. The provider's owner is never activated, as no case calls the object.
  CORBA::Object_var ref =
      static_cast<RTC::CorbaPort&>(status).providerReference("source");

  struct Case {
    const char* name;
    bool bound_before;
    std::function<void(RTC::CorbaPort&)> change;
  };
  // Two ways to bind start from an unbound consumer and two ways to clear start from a bound one,
  // so each case has a visible transition.
  const Case cases[] = {
      {"connect", false, [&](RTC::CorbaPort& p) { EXPECT_TRUE(RTC::connectPorts(p, status)); }},
      {"disconnect", true, [&](RTC::CorbaPort& p) { EXPECT_TRUE(RTC::disconnectPorts(status, p)); }},
      {"bindConsumer", false, [&](RTC::CorbaPort& p) { EXPECT_TRUE(p.bindConsumer("source", ref.in())); }},
      {"unbindConsumer", true, [&](RTC::CorbaPort& p) { p.unbindConsumer("source"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Journal journal;
    g_journal = &journal;
    auto* comp = static_cast<PollingComp*>(mgr.createComponent("PollingComp"));
    ASSERT_NE(comp, nullptr);
    if (c.bound_before) {
      ASSERT_TRUE(RTC::connectPorts(comp->port(), status));
    }
    RTC::ExecutionContextBase* ec = comp->getExecutionContextBase(0);
    ec->activate_component(comp);
    // This tick only carries out the activation. onExecute first runs in the tick after the thread
    // has started, which is why the journal holds a single pair of its lines.
    ec->tick();
    const std::string before = c.bound_before ? "bound" : "unbound";
    const std::string after = c.bound_before ? "unbound" : "bound";
    // The change is attempted only once the callback is known to be running. The state is noted
    // straight after it returns, to show that the change is in place by then; the plain "changed"
    // comes last.
    std::thread other([&] {
      journal.waitFor("onExecute starts " + before);
      c.change(comp->port());
      journal.add(std::string("changed ") + comp->state());
      journal.add("changed");
    });
    ec->tick();
    other.join();
    g_journal = nullptr;
    // For "connect" this reads: starts unbound, ends unbound, changed bound, changed. A change
    // during the callback would give "ends bound" instead.
    EXPECT_EQ(journal.lines(),
              (std::vector<std::string>{"onExecute starts " + before, "onExecute ends " + before,
                                        "changed " + after, "changed"}));
    mgr.deleteComponent(comp->getInstanceName());
  }
  mgr.deleteComponent(provider->getInstanceName());
}

// Serves only as an object of a different interface, to be refused by type.
class UnrelatedImpl : public POA_ServiceTest::Unrelated {};

TEST(ServicePort, BindConsumerNarrowsAndKeepsTheReferenceOnRefusal) {
  StatusSourceImpl servant({3});
  UnrelatedImpl unrelated;
  PortableServer::POA_var poa = PortableServer::POA::_duplicate(RTC::Manager::instance().getPOA());
  // No port registers these servants, so the test activates them itself. They are locals, and the
  // matching deactivate_object calls at the end keep the POA from holding servants that have gone.
  PortableServer::ObjectId_var oid = poa->activate_object(&servant);
  PortableServer::ObjectId_var other_oid = poa->activate_object(&unrelated);
  CORBA::Object_var good = poa->id_to_reference(oid.in());
  CORBA::Object_var other_type = poa->id_to_reference(other_oid.in());
  // Building a reference from a corbaloc: address contacts nobody; the failure comes only when the
  // object is first asked something.
  CORBA::Object_var unreachable =
      RTC::Manager::instance().getORB()->string_to_object("corbaloc::127.0.0.1:1/StatusSource");

  StatusConsumer consumer;
  RTC::CorbaPort port("consumer");
  port.registerConsumer("source", kType, consumer);

  // An unknown instance name and a nil reference are both refused by return value, and the
  // consumer stays nil.
  EXPECT_FALSE(port.bindConsumer("nosuch", good.in()));
  EXPECT_FALSE(port.bindConsumer("source", CORBA::Object::_nil()));
  EXPECT_TRUE(CORBA::is_nil(consumer._ptr()));
  ASSERT_TRUE(port.bindConsumer("source", good.in()));
  EXPECT_EQ(consumer->nextStatus(), 3u);
  EXPECT_FALSE(port.bindConsumer("source", other_type.in()));
  EXPECT_EQ(consumer->nextStatus(), 3u) << "a refused binding keeps the reference held";
  // Without a type in the reference, narrowing has to ask the object.
  EXPECT_THROW(port.bindConsumer("source", unreachable.in()), CORBA::TRANSIENT);
  // The held reference survives an exception as it survives a refusal: it is replaced only after
  // narrowing has succeeded.
  EXPECT_EQ(consumer->nextStatus(), 3u);
  port.unbindConsumer("source");
  EXPECT_TRUE(CORBA::is_nil(consumer._ptr()));
  poa->deactivate_object(oid.in());
  poa->deactivate_object(other_oid.in());
}

TEST(ServicePort, RegistrationKeepsOrderAndRefusesDuplicateInstanceNames) {
  StatusSourceImpl servant({1});
  StatusSourceImpl second({2});
  StatusConsumer consumer;
  StatusConsumer another;
  RTC::CorbaPort port("both");
  EXPECT_TRUE(port.registerConsumer("need", kType, consumer));
  EXPECT_TRUE(port.registerProvider("give", kType, servant));
  // The instance name alone decides: another consumer or servant under a name already taken is
  // refused, even though the object is a different one.
  EXPECT_FALSE(port.registerConsumer("need", kType, another));
  EXPECT_FALSE(port.registerProvider("give", kType, second));

  // Consumers and providers share one list in registration order, and the refused duplicates must
  // not appear in it, hence two entries.
  std::vector<RTC::CorbaPort::InterfaceInfo> infos = port.interfaces();
  ASSERT_EQ(infos.size(), 2u);
  EXPECT_EQ(infos[0].instance_name, "need");
  EXPECT_FALSE(infos[0].provided);
  EXPECT_EQ(infos[1].instance_name, "give");
  EXPECT_EQ(infos[1].type_name, kType);
  EXPECT_TRUE(infos[1].provided);
  EXPECT_EQ(port.kind(), RTC::PortKind::Service);
}

TEST(CorbaConsumer, SetObjectRefusesNilAndCopiesDuplicateTheReference) {
  StatusSourceImpl servant({4});
  PortableServer::POA_var poa = PortableServer::POA::_duplicate(RTC::Manager::instance().getPOA());
  PortableServer::ObjectId_var oid = poa->activate_object(&servant);
  CORBA::Object_var obj = poa->id_to_reference(oid.in());

  StatusConsumer consumer;
  EXPECT_FALSE(consumer.setObject(CORBA::Object::_nil()));
  ASSERT_TRUE(consumer.setObject(obj.in()));
  // The copy holds its own duplicate of the reference, so releasing the original must not pull it
  // away; the call through the copy proves it still works.
  StatusConsumer copy(consumer);
  consumer.releaseObject();
  EXPECT_TRUE(CORBA::is_nil(consumer._ptr()));
  ASSERT_FALSE(CORBA::is_nil(copy._ptr()));
  EXPECT_EQ(copy->nextStatus(), 4u);
  poa->deactivate_object(oid.in());
}

}  // namespace
