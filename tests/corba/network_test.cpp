// A component in a manager process of its own, reached by this process only
// through a name server of the test's own and the RTC interfaces.
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <sstream>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <omniORB4/Naming.hh>
#include <omniORB4/omniORB.h>

#include <rtm/CorbaNaming.h>
#include <rtm/Manager.h>
#include <rtm/idl/OpenRTMSkel.h>

#include "ChildProcess.h"
#include "Lines.h"
#include "LoopbackSocket.h"
#include "TempDir.h"

namespace {

std::string hostName() {
  char buffer[256] = {0};
  ::gethostname(buffer, sizeof(buffer) - 1);
  return buffer;
}

// <host>.host_cxt
CosNaming::Name hostContext() {
  CosNaming::Name n;
  n.length(1);
  n[0].id = CORBA::string_dup(hostName().c_str());
  n[0].kind = CORBA::string_dup("host_cxt");
  return n;
}

// <host>.host_cxt/<id>.rtc
CosNaming::Name componentName(const std::string& id) {
  CosNaming::Name n = hostContext();
  n.length(2);
  n[1].id = CORBA::string_dup(id.c_str());
  n[1].kind = CORBA::string_dup("rtc");
  return n;
}

// omniNames on port with its data in dir, stopped (SIGTERM) when the object
// goes; null when it did not come up.
std::unique_ptr<ChildProcess> startNameService(const TempDir& dir, const std::string& port) {
  auto names = std::make_unique<ChildProcess>(
      std::vector<std::string>{OMNINAMES, "-start", port, "-datadir", dir.path(), "-ORBendPoint",
                               "giop:tcp:127.0.0.1:" + port},
      SIGTERM);
  if (!names->waitStderr("Checkpointing completed")) {
    ADD_FAILURE() << "omniNames did not start: " << names->stderrText();
    return nullptr;
  }
  return names;
}

CosNaming::NamingContext_ptr rootContext(const std::string& port) {
  CORBA::Object_var obj = RTC::Manager::instance().getORB()->string_to_object(
      ("corbaloc::127.0.0.1:" + port + "/NameService").c_str());
  return CosNaming::NamingContext::_narrow(obj.in());
}

// omniNames on a free loopback port with its data in a directory of its
// own, and manager processes configured to bind there.
class Network : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_STRNE(OMNINAMES, "") << "omniNames not found (Debian package omniorb-nameserver)";
    // Every call to the other processes is bounded.
    omniORB::setClientCallTimeout(15000);
    m_port = freeLoopbackPort();
    m_names = startNameService(m_dir, m_port);
    ASSERT_TRUE(m_names);
    m_root = rootContext(m_port);
  }

  // A manager process with one Node0 on a triggered context.
  std::unique_ptr<ChildProcess> startHost(std::vector<std::string> extra = {}) {
    std::vector<std::string> argv{CORBA_HOST,
                                  "-f",
                                  "/dev/null",
                                  "-o",
                                  "corba.endpoints:127.0.0.1:",
                                  "-o",
                                  "corba.nameservers:127.0.0.1:" + m_port,
                                  "-o",
                                  "exec_cxt.periodic.type:SynchExtTriggerEC",
                                  "-o",
                                  "manager.components.precreate:Node"};
    argv.insert(argv.end(), extra.begin(), extra.end());
    return std::make_unique<ChildProcess>(argv, SIGTERM);
  }

  // The object bound under <host>.host_cxt/<id>.rtc, or nil.
  CORBA::Object_ptr find(const std::string& id) {
    try {
      return m_root->resolve(componentName(id));
    } catch (const CosNaming::NamingContext::NotFound&) {
      return CORBA::Object::_nil();
    }
  }

  TempDir m_dir;
  std::string m_port;
  std::unique_ptr<ChildProcess> m_names;
  CosNaming::NamingContext_var m_root;
};

// OpenRTM-aist's naming client, as a tool that connects components uses it:
// nested names made on the way, found, replaced, refused and removed.
TEST_F(Network, CorbaNamingBindsFindsAndUnbindsNestedNames) {
  RTC::CorbaNaming naming(RTC::Manager::instance().getORB(), ("127.0.0.1:" + m_port).c_str());
  EXPECT_TRUE(naming.isAlive());
  CosNaming::Name name = naming.toName("lab.host_cxt/arm/Camera0.rtc");
  ASSERT_EQ(name.length(), 3u);
  EXPECT_STREQ(name[0].kind, "host_cxt");
  EXPECT_STREQ(name[1].kind, "");
  EXPECT_STREQ(name[2].id, "Camera0");
  EXPECT_EQ(naming.toString(name), "lab.host_cxt/arm/Camera0.rtc");

  CosNaming::NamingContext_var other = naming.newContext();
  naming.bindByString("lab.host_cxt/arm/Camera0.rtc", naming.getRootContext());
  EXPECT_THROW(naming.bindByString("lab.host_cxt/arm/Camera0.rtc", other.in()),
               CosNaming::NamingContext::AlreadyBound);
  EXPECT_THROW(naming.bindByString("elsewhere/Camera0.rtc", other.in(), false),
               CosNaming::NamingContext::NotFound);
  naming.rebindByString("lab.host_cxt/arm/Camera0.rtc", other.in());
  CORBA::Object_var found = naming.resolve("lab.host_cxt/arm/Camera0.rtc");
  EXPECT_TRUE(found->_is_equivalent(other.in()));
  CORBA::Object_var viaRoot = m_root->resolve(name);
  EXPECT_TRUE(viaRoot->_is_equivalent(other.in()));

  naming.unbind("lab.host_cxt/arm/Camera0.rtc");
  EXPECT_THROW(CORBA::Object_var(naming.resolve("lab.host_cxt/arm/Camera0.rtc")),
               CosNaming::NamingContext::NotFound);
  EXPECT_THROW(naming.toName(""), CosNaming::NamingContext::InvalidName);
  other->destroy();
}

// Runs call on another thread; once host has said that the request arrived
// (the line "request <instance> <STATE>"), ticks ec until the call returns.
// A tick before the request arrives would run the component once more.
RTC::ReturnCode_t whileTicking(ChildProcess& host, const std::string& request,
                               OpenRTM::ExtTrigExecutionContextService_ptr ec,
                               std::function<RTC::ReturnCode_t()> call) {
  std::future<RTC::ReturnCode_t> result = std::async(std::launch::async, call);
  std::string line;
  do {
    line = host.readLine();
  } while (line != request && line != "<timeout>" && line != "<eof>");
  EXPECT_EQ(line, request) << host.stderrText();
  for (int i = 0; i < 500 && result.wait_for(std::chrono::milliseconds(10)) !=
                                 std::future_status::ready;
       ++i) {
    ec->tick();
  }
  return result.get();
}

TEST_F(Network, ComponentOfAnotherProcessIsFoundOperatedAndExits) {
  auto host = startHost({"-o", "Test.Node.fail_at:1"});
  ASSERT_EQ(host->readLine(), "ready") << host->stderrText();
  CORBA::Object_var found = find("Node0");
  RTC::RTObject_var comp = RTC::RTObject::_narrow(found.in());
  ASSERT_FALSE(CORBA::is_nil(comp.in()));
  EXPECT_TRUE(comp->_is_a("IDL:openrtm.aist.go.jp/OpenRTM/DataFlowComponent:1.0"));

  RTC::ComponentProfile_var profile = comp->get_component_profile();
  EXPECT_STREQ(profile->instance_name, "Node0");
  EXPECT_STREQ(profile->category, "Test");
  ASSERT_EQ(profile->port_profiles.length(), 3u);
  EXPECT_STREQ(profile->port_profiles[0].name, "Node0.out");
  EXPECT_STREQ(profile->port_profiles[2].name, "Node0.svc");

  RTC::ExecutionContextList_var owned = comp->get_owned_contexts();
  ASSERT_EQ(owned->length(), 1u);
  auto ec = OpenRTM::ExtTrigExecutionContextService::_narrow(owned[0]);
  ASSERT_FALSE(CORBA::is_nil(ec));
  // Activation waits for the next tick.
  EXPECT_EQ(ec->activate_component(comp.in()), RTC::RTC_OK);
  EXPECT_EQ(ec->get_component_state(comp.in()), RTC::INACTIVE_STATE);
  ec->tick();
  EXPECT_EQ(ec->get_component_state(comp.in()), RTC::ACTIVE_STATE);
  // Deactivation returns once a tick has carried it out.
  EXPECT_EQ(whileTicking(*host, "request Node0 ACTIVE", ec,
                         [&] { return ec->deactivate_component(comp.in()); }),
            RTC::RTC_OK);
  EXPECT_EQ(ec->get_component_state(comp.in()), RTC::INACTIVE_STATE);
  // The first execution fails: ERROR one tick later, then reset.
  EXPECT_EQ(ec->activate_component(comp.in()), RTC::RTC_OK);
  ec->tick();
  ec->tick();
  EXPECT_EQ(ec->get_component_state(comp.in()), RTC::ACTIVE_STATE);
  ec->tick();
  EXPECT_EQ(ec->get_component_state(comp.in()), RTC::ERROR_STATE);
  EXPECT_EQ(ec->activate_component(comp.in()), RTC::PRECONDITION_NOT_MET);
  EXPECT_EQ(whileTicking(*host, "request Node0 ERROR", ec,
                         [&] { return ec->reset_component(comp.in()); }),
            RTC::RTC_OK);
  EXPECT_EQ(ec->get_component_state(comp.in()), RTC::INACTIVE_STATE);
  CORBA::release(ec);

  // Exit ends the process, which was left without a component, and takes
  // the name with it.
  EXPECT_EQ(comp->exit(), RTC::RTC_OK);
  ASSERT_TRUE(host->waitExit());
  EXPECT_TRUE(WIFEXITED(host->exitStatus()) && WEXITSTATUS(host->exitStatus()) == 0)
      << host->stderrText();
  CORBA::Object_var gone = find("Node0");
  EXPECT_TRUE(CORBA::is_nil(gone.in()));
  EXPECT_EQ(host->stderrText(),
            "Node0: onExecute returned RTC_ERROR; the component is in ERROR until it is reset\n");
}

TEST_F(Network, StartReplacesAStaleNameListsConfiguredConnectionsAndShutdownRemovesTheNames) {
  // A binding left by a process killed earlier, pointing elsewhere.
  CosNaming::NamingContext_var host_cxt = m_root->bind_new_context(hostContext());
  m_root->bind(componentName("Node0"), m_root.in());

  auto host = startHost({"-o", "manager.components.precreate:Node,Node", "-o",
                         "manager.components.preconnect:Node0.out:Node1.in(dataflow_type=push)"});
  ASSERT_EQ(host->readLine(), "ready") << host->stderrText();
  CORBA::Object_var found = find("Node0");
  RTC::RTObject_var comp = RTC::RTObject::_narrow(found.in());
  ASSERT_FALSE(CORBA::is_nil(comp.in()));
  CORBA::String_var id = comp->get_sdo_id();
  EXPECT_STREQ(id.in(), "Node0");
  // The configured connection is listed as one a tool made.
  RTC::PortServiceList_var ports = comp->get_ports();
  ASSERT_EQ(ports->length(), 3u);
  RTC::ConnectorProfileList_var connectors = ports[0]->get_connector_profiles();
  ASSERT_EQ(connectors->length(), 1u);
  ASSERT_EQ(connectors[0].ports.length(), 2u);
  RTC::PortProfile_var peer = connectors[0].ports[1]->get_port_profile();
  EXPECT_STREQ(peer->name, "Node1.in");

  host->kill(SIGTERM);
  ASSERT_TRUE(host->waitExit());
  for (const char* instance : {"Node0", "Node1"}) {
    CORBA::Object_var gone = find(instance);
    EXPECT_TRUE(CORBA::is_nil(gone.in())) << instance;
  }
  // The host's context stays.
  CORBA::Object_var context = m_root->resolve(hostContext());
  EXPECT_FALSE(CORBA::is_nil(context.in()));
}

// A name server that refuses connections and one that accepts them but never
// answers: one line each, and the start goes on, bounded.
TEST(NoNameServer, CostsOneLinePerServerAndABoundedStart) {
  const std::string refused = freeLoopbackPort();
  LoopbackSocket silent(true);
  const std::string hung = silent.port();

  ChildProcess host({CORBA_HOST, "-f", "/dev/null", "-o", "corba.endpoints:127.0.0.1:", "-o",
                     "corba.nameservers:127.0.0.1:" + refused + ",127.0.0.1:" + hung, "-o",
                     "exec_cxt.periodic.type:SynchExtTriggerEC", "-o",
                     "manager.components.precreate:Node,Node"},
                    SIGTERM);
  EXPECT_EQ(host.readLine(std::chrono::seconds(5)), "ready") << host.stderrText();
  host.kill(SIGTERM);
  ASSERT_TRUE(host.waitExit());
  std::vector<std::string> errors = lines(host.stderrText());
  ASSERT_EQ(errors.size(), 2u) << host.stderrText();
  EXPECT_NE(errors[0].find("no name server answers at 127.0.0.1:" + refused), std::string::npos);
  EXPECT_NE(errors[1].find("no name server answers at 127.0.0.1:" + hung), std::string::npos);
}

// A name server that comes up after the components is given their names at
// the next periodic check.
TEST(LateNameServer, GetsTheNamesAtTheNextCheck) {
  ASSERT_STRNE(OMNINAMES, "") << "omniNames not found (Debian package omniorb-nameserver)";
  omniORB::setClientCallTimeout(15000);
  TempDir dir;
  const std::string port = freeLoopbackPort();
  ChildProcess host({CORBA_HOST, "-f", "/dev/null", "-o", "corba.endpoints:127.0.0.1:", "-o",
                     "corba.nameservers:127.0.0.1:" + port, "-o", "naming.update.interval:0.1",
                     "-o", "exec_cxt.periodic.type:SynchExtTriggerEC", "-o",
                     "manager.components.precreate:Node"},
                    SIGTERM);
  ASSERT_EQ(host.readLine(), "ready") << host.stderrText();
  auto names = startNameService(dir, port);
  ASSERT_TRUE(names);
  CosNaming::NamingContext_var root = rootContext(port);
  CORBA::Object_var found;
  for (int i = 0; i < 500 && CORBA::is_nil(found.in()); ++i) {
    try {
      found = root->resolve(componentName("Node0"));
    } catch (const CosNaming::NamingContext::NotFound&) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  RTC::RTObject_var comp = RTC::RTObject::_narrow(found.in());
  ASSERT_FALSE(CORBA::is_nil(comp.in()));
  EXPECT_EQ(lines(host.stderrText()).size(), 1u) << host.stderrText();
}

// Resolves name under port's root, waiting (bounded) until it is bound.
CORBA::Object_ptr waitResolved(const std::string& port, const CosNaming::Name& name) {
  for (int i = 0; i < 500; ++i) {
    try {
      CosNaming::NamingContext_var root = rootContext(port);
      return root->resolve(name);
    } catch (const CosNaming::NamingContext::NotFound&) {
    } catch (const CORBA::SystemException&) {
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return CORBA::Object::_nil();
}

// A name server killed and started again with an empty data folder knows no
// name; with naming.update.rebind every name is bound again at the next
// check, through a fresh connection (the old one fails its first call).
TEST(RestartedNameServer, GetsTheNamesBackWhenRebindIsOn) {
  ASSERT_STRNE(OMNINAMES, "") << "omniNames not found (Debian package omniorb-nameserver)";
  TempDir first;
  TempDir second;
  const std::string port = freeLoopbackPort();
  auto names = startNameService(first, port);
  ASSERT_TRUE(names);
  ChildProcess host({CORBA_HOST, "-f", "/dev/null", "-o", "corba.endpoints:127.0.0.1:", "-o",
                     "corba.nameservers:127.0.0.1:" + port, "-o", "naming.update.interval:0.2",
                     "-o", "naming.update.rebind:YES", "-o",
                     "exec_cxt.periodic.type:SynchExtTriggerEC", "-o",
                     "manager.components.precreate:Node"},
                    SIGTERM);
  ASSERT_EQ(host.readLine(), "ready") << host.stderrText();
  CORBA::Object_var before = waitResolved(port, componentName("Node0"));
  ASSERT_FALSE(CORBA::is_nil(before.in()));
  names->kill(SIGKILL);
  ASSERT_TRUE(names->waitExit());
  names = startNameService(second, port);
  ASSERT_TRUE(names);
  CORBA::Object_var after = waitResolved(port, componentName("Node0"));
  ASSERT_FALSE(CORBA::is_nil(after.in()));
  EXPECT_TRUE(after->_is_equivalent(before.in()));
}

}  // namespace
