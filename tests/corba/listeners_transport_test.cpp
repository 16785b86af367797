// Connector listeners on connections made through the ports' objects: with
// a port of this process, and with an Echo in another process (corba_cdr,
// and shared_memory), where the values go out from this process's OutPorts
// and come back into its InPorts.
#include <signal.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <omniORB4/CORBA.h>

#include <rtm/ExecutionContextBase.h>
#include <rtm/Manager.h>
#include <rtm/idl/DataPortSkel.h>
#include <rtm/idl/OpenRTMSkel.h>

#include "ChildProcess.h"
#include "Echo.h"
#include "ListenerLog.h"

namespace {

using Lines = std::vector<std::string>;
using Props = std::vector<std::pair<std::string, std::string>>;

// Supplies the text that follows the event name in a log line, so a sample holding "v" is logged
// as "out ON_SEND v". The time stamp is left out.
std::string textOf(const RTC::TimedString& t) { return static_cast<const char*>(t.data); }

// Ports are matched by their full profile name, so "str_out" of an instance Echo0 is looked up as
// "Echo0.str_out". The caller owns the returned reference and holds it in a _var; a name that
// matches no port gives nil.
RTC::PortService_ptr portOf(RTC::RTObject_ptr comp, const std::string& name) {
  RTC::ComponentProfile_var profile = comp->get_component_profile();
  RTC::PortServiceList_var ports = comp->get_ports();
  std::string wanted = std::string(profile->instance_name) + "." + name;
  for (CORBA::ULong i = 0; i < ports->length(); ++i) {
    RTC::PortProfile_var p = ports[i]->get_port_profile();
    if (wanted == static_cast<const char*>(p->name)) {
      return RTC::PortService::_duplicate(ports[i]);
    }
  }
  return RTC::PortService::_nil();
}

// Connects out and in as a tool does, push and flush over corba_cdr (or
// the interface type given); the connector id is returned in id.
RTC::ReturnCode_t connect(RTC::PortService_ptr out, RTC::PortService_ptr in, const char* name,
                          Props extra = {}, std::string* id = nullptr,
                          const char* interface_type = "corba_cdr") {
  RTC::ConnectorProfile cp;
  cp.name = CORBA::string_dup(name);
  cp.connector_id = CORBA::string_dup("");
  cp.ports.length(2);
  // The sequence element takes over the reference assigned to it and releases it with the profile,
  // so the caller's borrowed reference has to be duplicated first.
  cp.ports[0] = RTC::PortService::_duplicate(out);
  cp.ports[1] = RTC::PortService::_duplicate(in);
  // The three defaults go in front of extra without a check for repeated names, so extra is for
  // adding properties. Another interface type goes through interface_type; naming it in extra
  // would put two entries of that name in the profile.
  extra.insert(extra.begin(), {{"dataport.dataflow_type", "push"},
                               {"dataport.interface_type", interface_type},
                               {"dataport.subscription_type", "flush"}});
  cp.properties.length(static_cast<CORBA::ULong>(extra.size()));
  for (CORBA::ULong i = 0; i < cp.properties.length(); ++i) {
    cp.properties[i].name = CORBA::string_dup(extra[i].first.c_str());
    cp.properties[i].value <<= extra[i].second.c_str();
  }
  // The profile is an in-out argument: connector_id goes in empty and is read back afterwards as
  // the id that disconnect and get_connector_profile need.
  RTC::ReturnCode_t rc = out->connect(cp);
  if (id != nullptr) {
    *id = static_cast<const char*>(cp.connector_id);
  }
  return rc;
}

// An entry counts only if its name matches and its Any holds a string; otherwise the search goes
// on, and "" means nothing was found. The extracted pointer still belongs to the Any, so the text
// is copied into the returned std::string.
std::string stringValue(const SDOPackage::NVList& list, const std::string& name) {
  for (CORBA::ULong i = 0; i < list.length(); ++i) {
    const char* value = nullptr;
    if (name == static_cast<const char*>(list[i].name) && (list[i].value >>= value)) {
      return value;
    }
  }
  return "";
}

// The properties a tool's push connection gives both sides.
void expectToolProperties(const RTC::ConnectorInfo& info) {
  // The listener's view has the "dataport." prefix stripped from the names that connect() sent.
  // The value corba_cdr is fixed here, so this helper does not suit a shared_memory connection.
  EXPECT_EQ(info.properties.getProperty("interface_type"), "corba_cdr");
  EXPECT_EQ(info.properties.getProperty("dataflow_type"), "push");
  EXPECT_EQ(info.properties.getProperty("subscription_type"), "flush");
  // connect() does not set this property; it is expected to be there all the same.
  EXPECT_EQ(info.properties.getProperty("serializer.cdr.endian"), "little,big");
  // In a helper, a failed ASSERT returns from the helper and not from the calling test, which
  // carries on with its next line.
  ASSERT_EQ(info.ports.size(), 2u);
  for (const std::string& ior : info.ports) {
    EXPECT_EQ(ior.compare(0, 4, "IOR:"), 0);
  }
}

TEST(ConnectorListenersThroughObjects, AConnectionWithinTheProcessIsTheToolsConnector) {
  auto* echo = static_cast<Echo*>(RTC::Manager::instance().createComponent("Echo"));
  ASSERT_NE(echo, nullptr);
  {
    // One log serves both ports, so the expected lists below also fix the order of events between
    // the two ends.
    ListenerLog log;
    log.listenTo<RTC::TimedString>(echo->m_strOut, "out", textOf);
    log.listenTo<RTC::TimedString>(echo->m_strIn, "in", textOf);
    RTC::RTObject_var ref = echo->getObjRef();
    RTC::PortService_var out = portOf(ref.in(), "str_out");
    RTC::PortService_var in = portOf(ref.in(), "str_in");
    std::string id;
    // The "dataport.inport." prefix addresses the setting to the InPort side, where it turns up as
    // plain "buffer.length".
    ASSERT_EQ(connect(out.in(), in.in(), "loop", {{"dataport.inport.buffer.length", "1"}}, &id),
              RTC::RTC_OK);
    EXPECT_EQ(log.take(), (Lines{"out ON_CONNECT", "in ON_CONNECT"}));
    // The InPort was the last to report ON_CONNECT, so this is its information and not the
    // OutPort's.
    RTC::ConnectorInfo info = log.lastInfo();
    EXPECT_EQ(info.name, "loop");
    EXPECT_EQ(info.id, id);
    expectToolProperties(info);
    EXPECT_EQ(info.properties.getProperty("buffer.length"), "1") << "the InPort's view";

    echo->m_str.data = CORBA::string_dup("v");
    ASSERT_TRUE(echo->m_strOut.write());
    // The InPort's events lie between the OutPort's ON_SEND and ON_RECEIVED because the value is
    // delivered inside write(); no execution of the component is needed.
    EXPECT_EQ(log.take(), (Lines{"out ON_SEND v", "in ON_RECEIVED v", "in ON_BUFFER_WRITE v",
                                 "out ON_RECEIVED v"}));
    ASSERT_EQ(out->disconnect(id.c_str()), RTC::RTC_OK);
    EXPECT_EQ(log.take(), (Lines{"out ON_DISCONNECT", "in ON_DISCONNECT"}));
  }
  RTC::Manager::instance().deleteComponent(echo->getInstanceName());
}

// An Echo in a manager process of its own, and one in this process with a
// listener of every type on its str ports ("out" on str_out, "in" on
// str_in).
class ConnectorListenersAcrossProcesses : public ::testing::Test {
 protected:
  void SetUp() override {
    // A null result stays null through the cast, so the assertion below catches a failed creation.
    // The cast itself relies on the name "Echo" being registered by EchoInit.
    m_local = static_cast<Echo*>(RTC::Manager::instance().createComponent("Echo"));
    ASSERT_NE(m_local, nullptr);
    // Listening starts before any connection is made, so that ON_CONNECT is heard too.
    m_log.listenTo<RTC::TimedString>(m_local->m_strOut, "out", textOf);
    m_log.listenTo<RTC::TimedString>(m_local->m_strIn, "in", textOf);
    // The endpoint gives no port number, which leaves the choice to the ORB and avoids clashes
    // between test runs. The externally triggered context makes the remote Echo execute when a
    // test ticks it, so the tests decide when values come back.
    m_child = std::make_unique<ChildProcess>(
        std::vector<std::string>{ECHO_HOST, "-f", "/dev/null", "-o", "corba.endpoints:127.0.0.1:",
                                 "-o", "naming.enable:NO", "-o",
                                 "exec_cxt.periodic.type:SynchExtTriggerEC"},
        SIGTERM);
    std::string line = m_child->readLine();
    // echo_host writes "ready " and the reference once Echo0 exists. The prefix is six characters
    // long, hence the substr(6) below.
    ASSERT_EQ(line.compare(0, 6, "ready "), 0) << line << m_child->stderrText();
    CORBA::Object_var obj =
        RTC::Manager::instance().getORB()->string_to_object(line.substr(6).c_str());
    m_remote = RTC::RTObject::_narrow(obj.in());
    RTC::ExecutionContextList_var owned = m_remote->get_owned_contexts();
    // The narrowing to the trigger service fits because the child was started with
    // SynchExtTriggerEC as its context type.
    m_ec = OpenRTM::ExtTrigExecutionContextService::_narrow(owned[0]);
    ASSERT_EQ(m_ec->activate_component(m_remote.in()), RTC::RTC_OK);
    // Activation is a request that the context carries out on a tick; after this one, a test's
    // tick runs onExecute and echoes what is waiting.
    m_ec->tick();
  }
  void TearDown() override {
    // The child process ends first, then the local component is deleted while m_log still exists.
    // m_local is null if SetUp failed to create it.
    m_child.reset();
    if (m_local != nullptr) {
      RTC::Manager::instance().deleteComponent(m_local->getInstanceName());
    }
  }

  RTC::PortService_ptr local(const char* name) {
    RTC::RTObject_var ref = m_local->getObjRef();
    return portOf(ref.in(), name);
  }
  RTC::PortService_ptr remote(const char* name) { return portOf(m_remote.in(), name); }
  bool send(const char* text) {
    // The fixed time stamp makes the marshalled octets predictable. The fields are set anew for
    // every send because m_str is also the variable that str_in reads into.
    m_local->m_str.tm.sec = 1;
    m_local->m_str.tm.nsec = 2;
    m_local->m_str.data = CORBA::string_dup(text);
    return m_local->m_strOut.write();
  }
  // Waits (bounded) until the log holds line, and returns what it held.
  Lines waitFor(const std::string& line) {
    // take() empties the log, so the lines are gathered here across polls. 500 polls of 10 ms give
    // up after about five seconds and return what was seen, which then shows in the caller's
    // failed comparison.
    Lines seen;
    for (int i = 0; i < 500; ++i) {
      Lines more = m_log.take();
      seen.insert(seen.end(), more.begin(), more.end());
      for (const std::string& l : seen) {
        if (l == line) {
          return seen;
        }
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return seen;
  }

  ListenerLog m_log;  // outlives the local ports, which tell it their end
  Echo* m_local = nullptr;
  std::unique_ptr<ChildProcess> m_child;
  RTC::RTObject_var m_remote;
  OpenRTM::ExtTrigExecutionContextService_var m_ec;
};

TEST_F(ConnectorListenersAcrossProcesses, BothEndsHearEachValueWithItsOctets) {
  auto* sentOctets = new ListenerLog::Raw(m_log, "out raw");
  auto* gotOctets = new ListenerLog::Raw(m_log, "in raw");
  m_local->m_strOut.addConnectorDataListener(RTC::ON_SEND, sentOctets);
  m_local->m_strIn.addConnectorDataListener(RTC::ON_RECEIVED, gotOctets);
  RTC::PortService_var out = local("str_out");
  RTC::PortService_var in = local("str_in");
  RTC::PortService_var remoteIn = remote("str_in");
  RTC::PortService_var remoteOut = remote("str_out");
  std::string there, back;
  ASSERT_EQ(connect(out.in(), remoteIn.in(), "there", {}, &there), RTC::RTC_OK);
  // Taken before the second connect, whose ON_CONNECT replaces the last information. The remote
  // ports have no listener in this log, so each connection adds one line here.
  RTC::ConnectorInfo outInfo = m_log.lastInfo();
  ASSERT_EQ(connect(remoteOut.in(), in.in(), "back", {}, &back), RTC::RTC_OK);
  RTC::ConnectorInfo inInfo = m_log.lastInfo();
  EXPECT_EQ(m_log.take(), (Lines{"out ON_CONNECT", "in ON_CONNECT"}));
  EXPECT_EQ(outInfo.name, "there");
  EXPECT_EQ(outInfo.id, there);
  expectToolProperties(outInfo);
  EXPECT_EQ(outInfo.properties.getProperty("corba_cdr.inport_ior").compare(0, 4, "IOR:"), 0);
  EXPECT_EQ(inInfo.name, "back");
  EXPECT_EQ(inInfo.id, back);
  expectToolProperties(inInfo);

  ASSERT_TRUE(send("v"));
  // The value now waits in the remote Echo's input buffer; nothing comes back before the tick.
  EXPECT_EQ(m_log.take(), (Lines{"out ON_SEND v", "out raw 14 octets", "out ON_RECEIVED v"}));
  m_ec->tick();
  // The log is read without waiting because the tick returns after the remote execution, whose
  // write has by then delivered the value here.
  EXPECT_EQ(m_log.take(), (Lines{"in ON_RECEIVED v", "in raw 14 octets", "in ON_BUFFER_WRITE v"}));
  // CDR in little-endian order: sec 1 and nsec 2 in four octets each, the string length 2 (the
  // closing NUL counts) in four, then 'v' and NUL. That makes 4 + 4 + 4 + 2 = 14 octets.
  const std::vector<unsigned char> octets = {1, 0, 0, 0, 2, 0, 0, 0, 2, 0, 0, 0, 'v', 0};
  EXPECT_EQ(sentOctets->octets(), octets);
  EXPECT_EQ(sentOctets->octets(), gotOctets->octets()) << "the echo sent back the same octets";
  ASSERT_TRUE(m_local->m_strIn.read());
  EXPECT_STREQ(m_local->m_str.data, "v");

  // Octets that are no TimedString are heard, and refused.
  RTC::ConnectorProfile_var cp = in->get_connector_profile(back.c_str());
  // The profile of the "back" connection carries the reference of this process's own receiving
  // object, so the test can call put on it just as the remote writer does.
  CORBA::Object_var sinkObj = RTC::Manager::instance().getORB()->string_to_object(
      stringValue(cp->properties, "dataport.corba_cdr.inport_ior").c_str());
  OpenRTM::InPortCdr_var sink = OpenRTM::InPortCdr::_narrow(sinkObj.in());
  ASSERT_FALSE(CORBA::is_nil(sink.in()));
  m_local->m_strIn.addConnectorDataListener(RTC::ON_RECEIVER_ERROR,
                                            new ListenerLog::Raw(m_log, "in raw error"));
  CORBA::Octet junk[] = {1, 2, 3};
  // Maximum and length are 3, and false leaves the array with the caller: the sequence does not
  // free junk, which must outlive the call. Three octets cannot even fill the four of the leading
  // sec field.
  OpenRTM::CdrData data(3, 3, junk, false);
  EXPECT_EQ(sink->put(data), OpenRTM::PORT_ERROR);
  EXPECT_EQ(m_log.take(), (Lines{"in raw 3 octets", "in raw error 3 octets"}))
      << "typed listeners hear nothing they cannot decode";

  ASSERT_EQ(out->disconnect(there.c_str()), RTC::RTC_OK);
  ASSERT_EQ(in->disconnect(back.c_str()), RTC::RTC_OK);
  EXPECT_EQ(m_log.take(), (Lines{"out ON_DISCONNECT", "in ON_DISCONNECT"}));
}

TEST_F(ConnectorListenersAcrossProcesses, ASharedMemoryConnectionIsHeardAsACorbaCdrOneIs) {
  RTC::PortService_var out = local("str_out");
  RTC::PortService_var in = local("str_in");
  RTC::PortService_var remoteIn = remote("str_in");
  RTC::PortService_var remoteOut = remote("str_out");
  std::string there, back;
  ASSERT_EQ(connect(out.in(), remoteIn.in(), "there", {}, &there, "shared_memory"), RTC::RTC_OK);
  RTC::ConnectorInfo outInfo = m_log.lastInfo();
  ASSERT_EQ(connect(remoteOut.in(), in.in(), "back", {}, &back, "shared_memory"), RTC::RTC_OK);
  RTC::ConnectorInfo inInfo = m_log.lastInfo();
  EXPECT_EQ(m_log.take(), (Lines{"out ON_CONNECT", "in ON_CONNECT"}));
  EXPECT_EQ(outInfo.id, there);
  EXPECT_EQ(inInfo.id, back);
  // Checked directly, since expectToolProperties insists on corba_cdr.
  EXPECT_EQ(outInfo.properties.getProperty("interface_type"), "shared_memory");
  EXPECT_EQ(inInfo.properties.getProperty("interface_type"), "shared_memory");

  ASSERT_TRUE(send("v"));
  EXPECT_EQ(m_log.take(), (Lines{"out ON_SEND v", "out ON_RECEIVED v"}));
  m_ec->tick();
  EXPECT_EQ(m_log.take(), (Lines{"in ON_RECEIVED v", "in ON_BUFFER_WRITE v"}));
  ASSERT_TRUE(m_local->m_strIn.read());
  EXPECT_STREQ(m_local->m_str.data, "v");

  ASSERT_EQ(out->disconnect(there.c_str()), RTC::RTC_OK);
  ASSERT_EQ(in->disconnect(back.c_str()), RTC::RTC_OK);
  EXPECT_EQ(m_log.take(), (Lines{"out ON_DISCONNECT", "in ON_DISCONNECT"}));
}

TEST_F(ConnectorListenersAcrossProcesses, FullBuffersOnEitherSideAreHeard) {
  RTC::PortService_var out = local("str_out");
  RTC::PortService_var in = local("str_in");
  RTC::PortService_var remoteIn = remote("str_in");
  RTC::PortService_var remoteOut = remote("str_out");
  // With room for one value and do_nothing, a full buffer refuses the newcomer instead of
  // overwriting. The plain "dataport." prefix names neither side, so the setting serves both the
  // remote input and the local one.
  const Props oneValue = {{"dataport.buffer.length", "1"},
                          {"dataport.buffer.write.full_policy", "do_nothing"}};
  ASSERT_EQ(connect(out.in(), remoteIn.in(), "there", oneValue), RTC::RTC_OK);
  ASSERT_EQ(connect(remoteOut.in(), in.in(), "back", oneValue), RTC::RTC_OK);
  m_log.take();
  ASSERT_TRUE(send("a"));
  // No tick has run since "a", which still fills the remote buffer, so "b" is refused there and
  // lost.
  EXPECT_FALSE(send("b"));
  EXPECT_EQ(m_log.take(), (Lines{"out ON_SEND a", "out ON_RECEIVED a", "out ON_SEND b",
                                 "out ON_RECEIVER_FULL b"}));
  // The echo sends a back; then c, which this process's full buffer refuses.
  m_ec->tick();
  // The tick took "a" out of the remote buffer, so "c" is accepted there. Nothing here has read
  // the returned "a", so the echo of "c" meets a full local buffer: it is received and decoded,
  // then refused.
  ASSERT_TRUE(send("c"));
  m_ec->tick();
  EXPECT_EQ(m_log.take(),
            (Lines{"in ON_RECEIVED a", "in ON_BUFFER_WRITE a", "out ON_SEND c", "out ON_RECEIVED c",
                   "in ON_RECEIVED c", "in ON_BUFFER_FULL c", "in ON_RECEIVER_FULL c"}));
}

TEST_F(ConnectorListenersAcrossProcesses, ALostReaderIsHeardAsATimeOutThenADisconnection) {
  RTC::PortService_var out = local("str_out");
  RTC::PortService_var remoteIn = remote("str_in");
  ASSERT_EQ(connect(out.in(), remoteIn.in(), "there"), RTC::RTC_OK);
  m_log.take();
  // SIGKILL leaves the child no chance to disconnect, so this side learns of the loss from its
  // next write. Waiting for the exit makes sure that write finds no reader.
  m_child->kill(SIGKILL);
  ASSERT_TRUE(m_child->waitExit());
  EXPECT_FALSE(send("v"));
  // The expected lines hold no ON_SEND for "w": after the first failure the connection no longer
  // offers values to its listeners.
  EXPECT_FALSE(send("w")) << "heard once";
  // The disconnection may be reported after write() has returned, hence the bounded wait instead
  // of a plain take().
  EXPECT_EQ(waitFor("out ON_DISCONNECT"),
            (Lines{"out ON_SEND v", "out ON_RECEIVER_TIMEOUT v", "out ON_DISCONNECT"}));
}

}  // namespace
