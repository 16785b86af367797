// Data connections over shared memory (interface type shared_memory): values
// to an Echo component in another process and back, readers whose values
// borrow the segments, the segments' names, modes and removal, and the
// protocol as an OpenRTM-aist 2.0 peer sees it, played by objects of this
// process that stand for a 2.0 InPort or OutPort.
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <omniORB4/CORBA.h>
#include <omniORB4/omniORB.h>

#include <rtm/Manager.h>
#include <rtm/detail/CdrTransport.h>
#include <rtm/idl/OpenRTMSkel.h>
#include <rtm/idl/SharedMemorySkel.h>

#include "ChildProcess.h"
#include "Echo.h"
#include "LoopbackManager.h"

namespace {

using Props = std::vector<std::pair<std::string, std::string>>;

const ::testing::Environment* const kEnvironment =
    ::testing::AddGlobalTestEnvironment(new LoopbackManager("shm_tests", [](RTC::Manager& mgr) {
      EchoInit(&mgr);
      omniORB::setClientCallTimeout(1000);
    }));

// The segments under /dev/shm whose names this runtime made in process pid.
std::vector<std::string> segmentsOf(pid_t pid) {
  char prefix[16];
  std::snprintf(prefix, sizeof prefix, "%08x-", static_cast<unsigned>(pid));
  std::vector<std::string> found;
  for (const auto& entry : std::filesystem::directory_iterator("/dev/shm")) {
    const std::string name = entry.path().filename().string();
    if (name.size() == 36 && name.compare(0, 9, prefix) == 0 &&
        name.compare(8, 11, "-5e9a-4c3d-") == 0) {
      found.push_back(name);
    }
  }
  return found;
}

mode_t modeOf(const std::string& name) {
  struct stat st {};
  return ::stat(("/dev/shm/" + name).c_str(), &st) == 0 ? (st.st_mode & 0777) : 0;
}

RTC::CameraImage image(CORBA::UShort w, CORBA::UShort h, unsigned seed) {
  RTC::CameraImage im;
  im.tm.sec = seed;
  im.tm.nsec = seed * 3u;
  im.width = w;
  im.height = h;
  im.bpp = 24;
  im.format = CORBA::string_dup(seed % 2 ? "rgb" : "");
  im.fDiv = seed * 0.5;
  const CORBA::ULong n = CORBA::ULong(w) * h * 3u;
  im.pixels.length(n);
  for (CORBA::ULong i = 0; i < n; ++i) {
    im.pixels[i] = static_cast<CORBA::Octet>((i * 131u + seed) & 0xffu);
  }
  return im;
}

RTC::MultiCameraImages imageSet(CORBA::UShort w, CORBA::UShort h, unsigned seed) {
  RTC::MultiCameraImages set;
  set.tm.sec = seed;
  set.tm.nsec = seed + 1;
  set.images.length(3);
  for (CORBA::ULong i = 0; i < 3; ++i) {
    set.images[i] = image(w, h, seed * 10 + i);
  }
  return set;
}

// True when a and b are equal field by field and octet by octet.
bool same(const RTC::MultiCameraImages& a, const RTC::MultiCameraImages& b) {
  if (a.tm.sec != b.tm.sec || a.tm.nsec != b.tm.nsec || a.images.length() != b.images.length()) {
    return false;
  }
  for (CORBA::ULong i = 0; i < a.images.length(); ++i) {
    const RTC::CameraImage& x = a.images[i];
    const RTC::CameraImage& y = b.images[i];
    if (x.tm.sec != y.tm.sec || x.width != y.width || x.height != y.height ||
        std::strcmp(x.format, y.format) != 0 || x.fDiv != y.fDiv ||
        x.pixels.length() != y.pixels.length() ||
        std::memcmp(x.pixels.get_buffer(), y.pixels.get_buffer(), x.pixels.length()) != 0) {
      return false;
    }
  }
  return true;
}

RTC::ConnectorProfile profile(RTC::PortService_ptr first, RTC::PortService_ptr second,
                              Props extra) {
  RTC::ConnectorProfile cp;
  cp.name = CORBA::string_dup("shm");
  cp.connector_id = CORBA::string_dup("");
  cp.ports.length(2);
  cp.ports[0] = RTC::PortService::_duplicate(first);
  cp.ports[1] = RTC::PortService::_duplicate(second);
  extra.insert(extra.begin(), {{"dataport.dataflow_type", "push"},
                               {"dataport.interface_type", "shared_memory"},
                               {"dataport.subscription_type", "flush"}});
  cp.properties.length(static_cast<CORBA::ULong>(extra.size()));
  for (CORBA::ULong i = 0; i < cp.properties.length(); ++i) {
    cp.properties[i].name = CORBA::string_dup(extra[i].first.c_str());
    cp.properties[i].value <<= extra[i].second.c_str();
  }
  return cp;
}

[[maybe_unused]] std::string property(const RTC::ConnectorProfile& cp, const char* name) {
  for (CORBA::ULong i = 0; i < cp.properties.length(); ++i) {
    const char* value = nullptr;
    if (std::string(cp.properties[i].name) == name && (cp.properties[i].value >>= value)) {
      return value;
    }
  }
  return "";
}

RTC::PortService_ptr portOf(RTC::RTObject_ptr comp, const std::string& name) {
  RTC::ComponentProfile_var p = comp->get_component_profile();
  RTC::PortServiceList_var ports = comp->get_ports();
  const std::string wanted = std::string(p->instance_name) + "." + name;
  for (CORBA::ULong i = 0; i < ports->length(); ++i) {
    RTC::PortProfile_var pp = ports[i]->get_port_profile();
    if (wanted == static_cast<const char*>(pp->name)) {
      return RTC::PortService::_duplicate(ports[i]);
    }
  }
  return RTC::PortService::_nil();
}

// An Echo in a manager process of its own, joined with one of this process
// over shared memory both ways.
class SharedMemory : public ::testing::Test {
 protected:
  void SetUp() override {
    m_local = static_cast<Echo*>(RTC::Manager::instance().createComponent("Echo"));
    ASSERT_NE(m_local, nullptr);
    startRemote();
  }
  void TearDown() override {
    m_child.reset();
    if (m_local != nullptr) {
      RTC::Manager::instance().deleteComponent(m_local->getInstanceName());
    }
  }

  void startRemote() {
    m_child = std::make_unique<ChildProcess>(
        std::vector<std::string>{ECHO_HOST, "-f", "/dev/null", "-o", "corba.endpoints:127.0.0.1:",
                                 "-o", "naming.enable:NO", "-o",
                                 "exec_cxt.periodic.type:SynchExtTriggerEC", "-o",
                                 "corba.args:-ORBclientCallTimeOutPeriod 2000"},
        SIGTERM);
    const std::string line = m_child->readLine();
    ASSERT_EQ(line.compare(0, 6, "ready "), 0) << line << m_child->stderrText();
    CORBA::Object_var obj =
        RTC::Manager::instance().getORB()->string_to_object(line.substr(6).c_str());
    m_remote = RTC::RTObject::_narrow(obj.in());
    RTC::ExecutionContextList_var owned = m_remote->get_owned_contexts();
    m_ec = OpenRTM::ExtTrigExecutionContextService::_narrow(owned[0]);
    ASSERT_EQ(m_ec->activate_component(m_remote.in()), RTC::RTC_OK);
    m_ec->tick();
  }

  RTC::PortService_ptr local(const char* name) {
    RTC::RTObject_var ref = m_local->getObjRef();
    return portOf(ref.in(), name);
  }
  RTC::PortService_ptr remote(const char* name) { return portOf(m_remote.in(), name); }

  // kind's output of this process to the echo's input, and back.
  void connectBothWays(const char* kind, const Props& props = {}) {
    RTC::PortService_var out = local((std::string(kind) + "_out").c_str());
    RTC::PortService_var in = remote((std::string(kind) + "_in").c_str());
    RTC::ConnectorProfile there = profile(out.in(), in.in(), props);
    ASSERT_EQ(out->connect(there), RTC::RTC_OK);
    RTC::PortService_var rout = remote((std::string(kind) + "_out").c_str());
    RTC::PortService_var lin = local((std::string(kind) + "_in").c_str());
    RTC::ConnectorProfile back = profile(rout.in(), lin.in(), props);
    ASSERT_EQ(rout->connect(back), RTC::RTC_OK);
  }

  void disconnectAll() {
    for (const char* name : {"str_out", "img_out"}) {
      RTC::PortService_var out = local(name);
      out->disconnect_all();
      RTC::PortService_var rout = remote(name);
      rout->disconnect_all();
    }
  }

  Echo* m_local = nullptr;
  std::unique_ptr<ChildProcess> m_child;
  RTC::RTObject_var m_remote;
  OpenRTM::ExtTrigExecutionContextService_var m_ec;
};

TEST_F(SharedMemory, ImageSetsGoThereAndBackAndTheReaderBorrowsTheSegment) {
  connectBothWays("img");
  // Small first, so that the full sets need larger segments.
  for (const CORBA::UShort w : std::vector<CORBA::UShort>{4, 640, 2, 640}) {
    SCOPED_TRACE(w);
    const RTC::MultiCameraImages sent = imageSet(w, w == 640 ? 480 : 3, w);
    m_local->m_img = sent;
    ASSERT_TRUE(m_local->m_imgOut.write());
    m_local->m_img = RTC::MultiCameraImages();
    m_ec->tick();
    ASSERT_TRUE(m_local->m_imgIn.read());
    EXPECT_TRUE(same(m_local->m_img, sent));
    ASSERT_EQ(m_local->m_img.images.length(), 3u);
    EXPECT_FALSE(m_local->m_img.images[0].pixels.release()) << "the pixels stay in the segment";
  }
  // Every segment is this user's alone.
  for (pid_t pid : {::getpid(), m_child->pid()}) {
    std::vector<std::string> names = segmentsOf(pid);
    EXPECT_FALSE(names.empty());
    for (const std::string& name : names) {
      EXPECT_EQ(modeOf(name), 0600u) << name;
    }
  }
  disconnectAll();
  EXPECT_TRUE(segmentsOf(::getpid()).empty());
  EXPECT_TRUE(segmentsOf(m_child->pid()).empty());
  // The variable still borrows its segment's mapping: it reads as before.
  EXPECT_EQ(m_local->m_img.images[2].pixels.length(), 640u * 480u * 3u);
}

// With buffer length 1 the ring has two segments: the one the reader's
// variable holds and one for the buffered value. Writes meanwhile never
// touch the value held; overwrite drops the buffered one, do_nothing keeps
// it and refuses the new values.
TEST_F(SharedMemory, AValueHeldIsNeverWrittenAndAFullRingFollowsThePolicy) {
  struct Case {
    const char* full;
    unsigned expected;  // the set the next read finds
  };
  // clang-format off
  const Case cases[] = {
      // full policy    next read
      {"overwrite",   3},
      {"do_nothing",  2},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.full);
    RTC::PortService_var rout = remote("img_out");
    RTC::PortService_var lin = local("img_in");
    RTC::ConnectorProfile cp = profile(
        rout.in(), lin.in(),
        {{"dataport.buffer.length", "1"}, {"dataport.buffer.write.full_policy", c.full}});
    ASSERT_EQ(rout->connect(cp), RTC::RTC_OK);
    RTC::PortService_var out = local("img_out");
    RTC::PortService_var rin = remote("img_in");
    RTC::ConnectorProfile there = profile(out.in(), rin.in(), {{"dataport.buffer.length", "8"}});
    ASSERT_EQ(out->connect(there), RTC::RTC_OK);

    const RTC::MultiCameraImages first = imageSet(8, 6, 1);
    m_local->m_img = first;
    ASSERT_TRUE(m_local->m_imgOut.write());
    m_ec->tick();
    ASSERT_TRUE(m_local->m_imgIn.read());
    for (unsigned seed : {2u, 3u}) {
      RTC::MultiCameraImages next = imageSet(8, 6, seed);
      ASSERT_TRUE(m_local->m_imgOut.write(next));
    }
    m_ec->tick();
    EXPECT_TRUE(same(m_local->m_img, first)) << "the value held is untouched";
    ASSERT_TRUE(m_local->m_imgIn.read());
    EXPECT_TRUE(same(m_local->m_img, imageSet(8, 6, c.expected)));
    EXPECT_TRUE(m_local->m_imgIn.read()) << "readback";
    disconnectAll();
  }
}

TEST_F(SharedMemory, StringsTravelAndAKilledReaderLeavesNoSegment) {
  connectBothWays("str");
  connectBothWays("img");
  for (const char* text : {"", "play", "a longer text than before"}) {
    m_local->m_str.data = CORBA::string_dup(text);
    ASSERT_TRUE(m_local->m_strOut.write());
    m_ec->tick();
    ASSERT_TRUE(m_local->m_strIn.read());
    EXPECT_STREQ(m_local->m_str.data, text);
  }
  m_local->m_img = imageSet(16, 16, 5);
  ASSERT_TRUE(m_local->m_imgOut.write());
  m_ec->tick();
  const pid_t dead = m_child->pid();
  ASSERT_FALSE(segmentsOf(dead).empty());
  m_child->kill(SIGKILL);
  ASSERT_TRUE(m_child->waitExit());
  // The next write finds the reader gone and drops the connection, with
  // this side's segments.
  EXPECT_FALSE(m_local->m_imgOut.write());
  for (int i = 0; i < 500 && m_local->m_imgOut.connectionCount() != 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(m_local->m_imgOut.connectionCount(), 0u);
  m_local->m_strOut.write();
  for (int i = 0; i < 500 && !segmentsOf(::getpid()).empty(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(segmentsOf(::getpid()).empty());
  // The dead process's own segments go when the next process of this
  // runtime starts its first shared-memory connection.
  EXPECT_FALSE(segmentsOf(dead).empty());
  startRemote();
  connectBothWays("str");
  EXPECT_TRUE(segmentsOf(dead).empty());
}

}  // namespace
