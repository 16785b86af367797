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
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <omniORB4/CORBA.h>
#include <omniORB4/omniORB.h>

#include <rtm/Manager.h>
#include <rtm/detail/CdrTransport.h>
#include <rtm/idl/OpenRTMSkel.h>
#include <rtm/idl/SharedMemoryRingSkel.h>
#include <rtm/idl/SharedMemorySkel.h>

#include "ChildProcess.h"
#include "Echo.h"
#include "EchoPeer.h"
#include "LoopbackManager.h"

namespace {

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
  return dataProfile(first, second, "shared_memory", std::move(extra));
}

std::string property(const RTC::ConnectorProfile& cp, const char* name) {
  for (CORBA::ULong i = 0; i < cp.properties.length(); ++i) {
    const char* value = nullptr;
    if (std::string(cp.properties[i].name) == name && (cp.properties[i].value >>= value)) {
      return value;
    }
  }
  return "";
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
    EchoPeer peer;
    startEcho(peer);
    m_child = std::move(peer.child);
    m_remote = peer.comp;
    m_ec = peer.ec;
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
  // The dead writer's segments this side mapped go with its connections,
  // which the ports' liveness check drops when their profiles are read.
  for (const char* name : {"str_in", "img_in"}) {
    RTC::PortService_var in = local(name);
    RTC::PortProfile_var checked = in->get_port_profile();
    EXPECT_EQ(checked->connector_profiles.length(), 0u) << name;
  }
  EXPECT_TRUE(segmentsOf(dead).empty());
  // One nobody mapped goes when the next manager of this runtime starts
  // (here, or in a test process running beside this one).
  char left[48];
  std::snprintf(left, sizeof left, "%08x-5e9a-4c3d-8000-000000000001", static_cast<unsigned>(dead));
  const int fd = ::shm_open(left, O_RDWR | O_CREAT | O_EXCL, 0600);
  ASSERT_GE(fd, 0);
  ::close(fd);
  startRemote();
  EXPECT_TRUE(segmentsOf(dead).empty());
}

// An input reads its first connector only, as OpenRTM-aist 1.1's do: here
// one over shared memory from the echo, and behind it one over corba_cdr.
TEST_F(SharedMemory, AnInputReadsItsFirstConnectorOnly) {
  RTC::PortService_var rout = remote("str_out");
  RTC::PortService_var lin = local("str_in");
  RTC::PortService_var out = local("str_out");
  RTC::ConnectorProfile first = profile(rout.in(), lin.in(), {});
  ASSERT_EQ(rout->connect(first), RTC::RTC_OK);
  RTC::ConnectorProfile behind = dataProfile(out.in(), lin.in(), "corba_cdr");
  ASSERT_EQ(out->connect(behind), RTC::RTC_OK);
  m_local->m_str.data = CORBA::string_dup("beside");
  ASSERT_TRUE(m_local->m_strOut.write());
  EXPECT_FALSE(m_local->m_strIn.isNew());
  EXPECT_FALSE(m_local->m_strIn.read()) << "the first connector never received a value";

  RTC::PortService_var rin = remote("str_in");
  RTC::ConnectorProfile there = profile(out.in(), rin.in(), {});
  ASSERT_EQ(out->connect(there), RTC::RTC_OK);
  m_local->m_str.data = CORBA::string_dup("echoed");
  ASSERT_TRUE(m_local->m_strOut.write());
  m_ec->tick();
  EXPECT_TRUE(m_local->m_strIn.isNew());
  m_local->m_str.data = CORBA::string_dup("");
  ASSERT_TRUE(m_local->m_strIn.read());
  EXPECT_STREQ(m_local->m_str.data, "echoed");
  EXPECT_FALSE(m_local->m_strIn.isNew()) << "two values wait behind, unread";
  disconnectAll();
}


// Stands for a port of an OpenRTM-aist 2.0 process: notify_connect appends
// the entries it is given (a 2.0 InPort's PortSharedMemory object), every
// other call answers RTC_OK.
class ForeignPort : public virtual POA_RTC::PortService {
 public:
  explicit ForeignPort(Props published = {}) : m_published(std::move(published)) {}
  RTC::PortProfile* get_port_profile() override {
    RTC::PortProfile* p = new RTC::PortProfile;
    p->name = CORBA::string_dup("Foreign0.port");
    return p;
  }
  RTC::ConnectorProfileList* get_connector_profiles() override {
    return new RTC::ConnectorProfileList;
  }
  RTC::ConnectorProfile* get_connector_profile(const char*) override {
    return new RTC::ConnectorProfile;
  }
  RTC::ReturnCode_t connect(RTC::ConnectorProfile&) override { return RTC::RTC_OK; }
  RTC::ReturnCode_t disconnect(const char*) override { return RTC::RTC_OK; }
  RTC::ReturnCode_t disconnect_all() override { return RTC::RTC_OK; }
  RTC::ReturnCode_t notify_connect(RTC::ConnectorProfile& cp) override {
    for (const auto& [name, value] : m_published) {
      const CORBA::ULong n = cp.properties.length();
      cp.properties.length(n + 1);
      cp.properties[n].name = CORBA::string_dup(name.c_str());
      cp.properties[n].value <<= value.c_str();
    }
    return RTC::RTC_OK;
  }
  RTC::ReturnCode_t notify_disconnect(const char*) override { return RTC::RTC_OK; }

 private:
  Props m_published;
};

// Stands for an OpenRTM-aist 2.0 InPort's PortSharedMemory object: keeps a
// log of the calls and, on each put, the length word and the payload.
class RecordingReader : public virtual POA_OpenRTM::PortSharedMemory {
 public:
  ~RecordingReader() override { unmap(); }
  void open_memory(CORBA::ULongLong size, const char* name) override {
    note("open_memory " + std::to_string(size));
    unmap();
    std::lock_guard<std::mutex> lock(m_mutex);
    m_name = name;
    m_mode = modeOf(name);
    const int fd = ::shm_open(name, O_RDWR, 0);
    void* p = fd < 0 ? MAP_FAILED : ::mmap(nullptr, size, PROT_READ, MAP_SHARED, fd, 0);
    if (fd >= 0) {
      ::close(fd);
    }
    m_data = p == MAP_FAILED ? nullptr : static_cast<unsigned char*>(p);
    m_size = m_data == nullptr ? 0 : size;
  }
  void create_memory(CORBA::ULongLong, const char*) override { note("create_memory"); }
  void close_memory(CORBA::Boolean unlink) override {
    note(std::string("close_memory ") + (unlink ? "TRUE" : "FALSE"));
  }
  void setInterface(OpenRTM::PortSharedMemory_ptr) override { note("setInterface"); }
  void setEndian(CORBA::Boolean little) override {
    note(std::string("setEndian ") + (little ? "TRUE" : "FALSE"));
  }
  OpenRTM::PortStatus put() override {
    note("put");
    std::lock_guard<std::mutex> lock(m_mutex);
    std::uint64_t length = 0;
    std::memcpy(&length, m_data, 8);
    m_payload.assign(m_data + 8, m_data + 8 + std::min<std::uint64_t>(length, m_size - 8));
    m_length = length;
    return OpenRTM::PORT_OK;
  }
  OpenRTM::PortStatus get() override { return OpenRTM::UNKNOWN_ERROR; }

  // The calls since the last take.
  std::vector<std::string> takeCalls() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return std::exchange(m_calls, {});
  }
  std::string name() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_name;
  }
  mode_t mode() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_mode;
  }
  std::uint64_t length() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_length;
  }
  std::vector<unsigned char> payload() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_payload;
  }

 private:
  void note(const std::string& call) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_calls.push_back(call);
  }
  void unmap() {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_data != nullptr) {
      ::munmap(m_data, m_size);
      m_data = nullptr;
    }
  }

  std::mutex m_mutex;
  std::vector<std::string> m_calls;
  std::string m_name;
  mode_t m_mode = 0;
  unsigned char* m_data = nullptr;
  std::uint64_t m_size = 0;
  std::uint64_t m_length = 0;
  std::vector<unsigned char> m_payload;
};

// Serves servant (made with new) on the manager's POA while it lives. The
// POA keeps a reference of its own, so a call still returning when it is
// deactivated finds the servant alive.
class Served {
 public:
  explicit Served(PortableServer::ServantBase* servant)
      : m_servant(servant),
        m_poa(RTC::Manager::instance().getPOA()),
        m_oid(m_poa->activate_object(servant)) {}
  ~Served() {
    m_poa->deactivate_object(m_oid.in());
    m_servant->_remove_ref();
  }
  Served(const Served&) = delete;
  Served& operator=(const Served&) = delete;
  CORBA::Object_ptr ref() { return m_poa->id_to_reference(m_oid.in()); }
  std::string ior() {
    CORBA::Object_var obj = ref();
    CORBA::String_var text = RTC::Manager::instance().getORB()->object_to_string(obj.in());
    return text.in();
  }

 private:
  PortableServer::ServantBase* m_servant;
  PortableServer::POA_ptr m_poa;
  PortableServer::ObjectId_var m_oid;
};

// This runtime's TimedString OutPort writing to an OpenRTM-aist 2.0 InPort:
// the calls in 2.0's order, the segment it sizes from
// dataport.shem_default_size (any form 2.0 takes) or twice the first value,
// grown by a new one, and every name gone after the disconnect.
TEST_F(SharedMemory, TowardAnOpenRtm2ReaderTheWriterSpeaksItsProtocol) {
  struct Case {
    const char* size;          // dataport.shem_default_size, "" for none
    std::uint64_t first;       // the first open_memory's size
  };
  // clang-format off
  const Case cases[] = {
      // property   segment
      {"64k",       65536},
      {"1M",        1048576},
      {" 65536 ",   65536},
      {"",          2 * (8 + 17)},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    RecordingReader& reader = *new RecordingReader;
    Served served(&reader);
    Served port(new ForeignPort({{"dataport.corba_cdr.inport_ior", served.ior()}}));
    CORBA::Object_var portObj = port.ref();
    RTC::PortService_var theirs = RTC::PortService::_narrow(portObj.in());
    RTC::PortService_var out = local("str_out");
    Props props;
    if (*c.size != '\0') {
      props.push_back({"dataport.shem_default_size", c.size});
    }
    RTC::ConnectorProfile cp = profile(out.in(), theirs.in(), props);
    ASSERT_EQ(out->connect(cp), RTC::RTC_OK);
    EXPECT_EQ(property(cp, "dataport.quorvex.shared_memory.segments"), "");

    m_local->m_str.tm.sec = 9;
    m_local->m_str.tm.nsec = 0;
    m_local->m_str.data = CORBA::string_dup("play");
    ASSERT_TRUE(m_local->m_strOut.write());
    ASSERT_TRUE(m_local->m_strOut.write());
    EXPECT_EQ(reader.takeCalls(),
              (std::vector<std::string>{"setEndian TRUE", "open_memory " + std::to_string(c.first),
                                        "put", "setEndian TRUE", "put"}));
    const std::vector<unsigned char> play = {9, 0, 0, 0, 0, 0, 0, 0, 5, 0, 0, 0,
                                             'p', 'l', 'a', 'y', 0};
    EXPECT_EQ(reader.length(), play.size());
    EXPECT_EQ(reader.payload(), play);
    const std::string first = reader.name();
    EXPECT_EQ(reader.mode(), 0600u);
    ASSERT_EQ(segmentsOf(::getpid()), std::vector<std::string>{first});

    // A value larger than the segment: a new segment, twice its size.
    const std::string longer(c.first + 1, 'x');
    m_local->m_str.data = CORBA::string_dup(longer.c_str());
    ASSERT_TRUE(m_local->m_strOut.write());
    const std::uint64_t grown = 2 * (8 + 12 + longer.size() + 1);
    EXPECT_EQ(reader.takeCalls(),
              (std::vector<std::string>{"setEndian TRUE", "close_memory TRUE",
                                        "open_memory " + std::to_string(grown), "put"}));
    EXPECT_EQ(reader.length(), 12 + longer.size() + 1);
    EXPECT_NE(reader.name(), first);
    EXPECT_EQ(segmentsOf(::getpid()), std::vector<std::string>{reader.name()});

    EXPECT_EQ(out->disconnect(cp.connector_id), RTC::RTC_OK);
    EXPECT_EQ(reader.takeCalls(), std::vector<std::string>{"close_memory FALSE"});
    EXPECT_TRUE(segmentsOf(::getpid()).empty());
  }
}

// This runtime's InPort fed by an OpenRTM-aist 2.0 OutPort, played here: a
// segment of 2.0's making (mode 0664), setEndian before every put, a
// repeated close_memory, and length words that point past the segment.
TEST_F(SharedMemory, FromAnOpenRtm2WriterTheReaderChecksTheLengthWord) {
  Served port(new ForeignPort);
  CORBA::Object_var portObj = port.ref();
  RTC::PortService_var theirs = RTC::PortService::_narrow(portObj.in());
  RTC::PortService_var in = local("str_in");
  RTC::ConnectorProfile cp =
      profile(in.in(), theirs.in(), {{"dataport.shem_default_size", "4194304"}});
  ASSERT_EQ(in->connect(cp), RTC::RTC_OK);
  EXPECT_NE(property(cp, "dataport.quorvex.shared_memory.segments"), "");
  // The size as the 2.0 writer reads it right: a plain number would lose
  // its last digit there.
  EXPECT_EQ(property(cp, "dataport.shem_default_size"), "4m");
  CORBA::Object_var obj =
      RTC::Manager::instance().getORB()->string_to_object(
          property(cp, "dataport.corba_cdr.inport_ior").c_str());
  OpenRTM::PortSharedMemory_var reader = OpenRTM::PortSharedMemory::_narrow(obj.in());
  ASSERT_FALSE(CORBA::is_nil(reader.in()));

  const std::string name = "quorvex-test-" + std::to_string(::getpid());
  constexpr std::size_t kSize = 64;
  const int fd = ::shm_open(name.c_str(), O_RDWR | O_CREAT, 0664);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::ftruncate(fd, kSize), 0);
  void* mapped = ::mmap(nullptr, kSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  ::close(fd);
  ASSERT_NE(mapped, MAP_FAILED);
  auto* segment = static_cast<unsigned char*>(mapped);
  // L = 17, then {9 s, 0 ns, "play"}, little-endian.
  const unsigned char play[] = {17, 0, 0, 0, 0, 0, 0, 0,
                                9, 0, 0, 0, 0, 0, 0, 0, 5, 0, 0, 0, 'p', 'l', 'a', 'y', 0};
  std::memcpy(segment, play, sizeof play);

  EXPECT_EQ(reader->put(), OpenRTM::PORT_ERROR) << "no segment named yet";
  reader->setEndian(true);
  reader->open_memory(kSize, name.c_str());
  reader->setEndian(true);
  EXPECT_EQ(reader->put(), OpenRTM::PORT_OK);
  ASSERT_TRUE(m_local->m_strIn.read());
  EXPECT_EQ(m_local->m_str.tm.sec, 9u);
  EXPECT_STREQ(m_local->m_str.data, "play");

  // clang-format off
  const std::uint64_t lengths[] = {
      kSize - 8 + 1,        // one past the mapping
      1ull << 40,           // far past it
      ~0ull,                // the largest the word holds
  };
  // clang-format on
  for (std::uint64_t length : lengths) {
    SCOPED_TRACE(length);
    std::memcpy(segment, &length, 8);
    reader->setEndian(true);
    EXPECT_EQ(reader->put(), OpenRTM::PORT_ERROR);
  }
  EXPECT_FALSE(m_local->m_strIn.isNew()) << "nothing refused was buffered";

  // The ring's calls are held to the same bounds: a slot of the ring only,
  // a segment too small for its header refused.
  Quorvex::SharedMemoryRing_var ring = Quorvex::SharedMemoryRing::_narrow(reader.in());
  ASSERT_FALSE(CORBA::is_nil(ring.in()));
  EXPECT_THROW(ring->open_slot(1000000, kSize, name.c_str()), CORBA::BAD_PARAM);
  std::memset(segment, 0, 16);
  ring->open_slot(0, 8, name.c_str());
  EXPECT_EQ(ring->put_slot(0), OpenRTM::PORT_ERROR);
  EXPECT_EQ(ring->put_slot(1), OpenRTM::PORT_ERROR) << "a slot never named";

  reader->close_memory(true);
  reader->close_memory(true);
  EXPECT_FALSE(std::filesystem::exists("/dev/shm/" + name)) << "close_memory(TRUE) unlinks";
  EXPECT_EQ(reader->put(), OpenRTM::PORT_ERROR) << "closed";
  ::munmap(mapped, kSize);
  ::shm_unlink(name.c_str());
  EXPECT_EQ(in->disconnect(cp.connector_id), RTC::RTC_OK);
}


// Pull: each read of this process's InPort fetches from the echo's OutPort
// (its buffer keeps what the echo wrote since), strings and image sets.
TEST_F(SharedMemory, APullingReaderFetchesAtEachRead) {
  for (const char* kind : {"str", "img"}) {
    RTC::PortService_var out = local((std::string(kind) + "_out").c_str());
    RTC::PortService_var in = remote((std::string(kind) + "_in").c_str());
    RTC::ConnectorProfile there = profile(out.in(), in.in(), {});
    ASSERT_EQ(out->connect(there), RTC::RTC_OK);
    RTC::PortService_var rout = remote((std::string(kind) + "_out").c_str());
    RTC::PortService_var lin = local((std::string(kind) + "_in").c_str());
    RTC::ConnectorProfile back = profile(lin.in(), rout.in(), {{"dataport.dataflow_type", "pull"}});
    ASSERT_EQ(lin->connect(back), RTC::RTC_OK) << kind;
  }
  EXPECT_FALSE(m_local->m_strIn.read()) << "nothing written yet";
  for (const char* text : {"one", "two"}) {
    m_local->m_str.data = CORBA::string_dup(text);
    ASSERT_TRUE(m_local->m_strOut.write());
    m_ec->tick();
    m_local->m_str.data = CORBA::string_dup("");
    ASSERT_TRUE(m_local->m_strIn.read());
    EXPECT_STREQ(m_local->m_str.data, text);
  }
  EXPECT_TRUE(m_local->m_strIn.read()) << "readback";
  EXPECT_STREQ(m_local->m_str.data, "two");

  const RTC::MultiCameraImages sent = imageSet(640, 480, 7);
  m_local->m_img = sent;
  ASSERT_TRUE(m_local->m_imgOut.write());
  m_ec->tick();
  m_local->m_img = RTC::MultiCameraImages();
  ASSERT_TRUE(m_local->m_imgIn.read());
  EXPECT_TRUE(same(m_local->m_img, sent));
  disconnectAll();
  RTC::PortService_var lin = local("str_in");
  lin->disconnect_all();
  RTC::PortService_var limg = local("img_in");
  limg->disconnect_all();
  EXPECT_TRUE(segmentsOf(m_child->pid()).empty());
}

// This runtime's OutPort as the source of an OpenRTM-aist 2.0 InPort that
// pulls, played here: setInterface, then per get setEndian (and
// open_memory for a new segment) on the reader's object; close_memory(TRUE)
// removes the segment and is passed back as close_memory(FALSE).
TEST_F(SharedMemory, TowardAnOpenRtm2PullingReaderTheSourceSpeaksItsProtocol) {
  RecordingReader& reader = *new RecordingReader;
  Served served(&reader);
  Served port(new ForeignPort);
  CORBA::Object_var portObj = port.ref();
  RTC::PortService_var theirs = RTC::PortService::_narrow(portObj.in());
  RTC::PortService_var out = local("str_out");
  RTC::ConnectorProfile cp = profile(out.in(), theirs.in(), {{"dataport.dataflow_type", "pull"}});
  ASSERT_EQ(out->connect(cp), RTC::RTC_OK);
  CORBA::Object_var obj = RTC::Manager::instance().getORB()->string_to_object(
      property(cp, "dataport.corba_cdr.outport_ior").c_str());
  OpenRTM::PortSharedMemory_var source = OpenRTM::PortSharedMemory::_narrow(obj.in());
  ASSERT_FALSE(CORBA::is_nil(source.in()));
  CORBA::Object_var readerObj = served.ref();
  OpenRTM::PortSharedMemory_var mine = OpenRTM::PortSharedMemory::_narrow(readerObj.in());
  source->setInterface(mine.in());

  EXPECT_EQ(source->get(), OpenRTM::BUFFER_EMPTY);
  m_local->m_str.tm.sec = 9;
  m_local->m_str.tm.nsec = 0;
  m_local->m_str.data = CORBA::string_dup("play");
  ASSERT_TRUE(m_local->m_strOut.write());
  reader.takeCalls();
  EXPECT_EQ(source->get(), OpenRTM::PORT_OK);
  EXPECT_EQ(reader.takeCalls(), (std::vector<std::string>{"setEndian TRUE", "open_memory 50"}));
  reader.put();  // the reader reads its mapping
  EXPECT_EQ(reader.payload(), (std::vector<unsigned char>{9, 0, 0, 0, 0, 0, 0, 0, 5, 0, 0, 0,
                                                          'p', 'l', 'a', 'y', 0}));
  EXPECT_EQ(reader.mode(), 0600u);
  source->close_memory(true);
  EXPECT_EQ(reader.takeCalls(), (std::vector<std::string>{"put", "close_memory FALSE"}));
  EXPECT_TRUE(segmentsOf(::getpid()).empty());
  EXPECT_EQ(out->disconnect(cp.connector_id), RTC::RTC_OK);
}

// Stands for an OpenRTM-aist 2.0 OutPort's object that a reader pulls
// from: each get writes {9 s, 0 ns, "play"} into a segment of its own
// (64 octets, mode 0664), calling setEndian and, the first time,
// open_memory on the object setInterface gave.
class PlayingSource : public virtual POA_OpenRTM::PortSharedMemory {
 public:
  PlayingSource() : m_name("quorvex-source-" + std::to_string(::getpid())) {}
  ~PlayingSource() override { ::shm_unlink(m_name.c_str()); }
  void open_memory(CORBA::ULongLong, const char*) override {}
  void create_memory(CORBA::ULongLong, const char*) override {}
  void close_memory(CORBA::Boolean unlink) override {
    m_closed.push_back(unlink);
    ::shm_unlink(m_name.c_str());
  }
  void setInterface(OpenRTM::PortSharedMemory_ptr peer) override {
    m_peer = OpenRTM::PortSharedMemory::_duplicate(peer);
  }
  void setEndian(CORBA::Boolean) override {}
  OpenRTM::PortStatus put() override { return OpenRTM::UNKNOWN_ERROR; }
  OpenRTM::PortStatus get() override {
    const int fd = ::shm_open(m_name.c_str(), O_RDWR | O_CREAT, 0664);
    if (fd < 0 || ::ftruncate(fd, 64) != 0) {
      return OpenRTM::PORT_ERROR;
    }
    const unsigned char play[] = {17, 0, 0, 0, 0, 0, 0, 0, 9, 0, 0, 0, 0, 0, 0, 0,
                                  5,  0, 0, 0, 'p', 'l', 'a', 'y', 0};
    const bool written = ::pwrite(fd, play, sizeof play, 0) == static_cast<ssize_t>(sizeof play);
    ::close(fd);
    m_peer->setEndian(true);
    if (!m_opened) {
      m_peer->open_memory(64, m_name.c_str());
      m_opened = true;
    }
    return written ? OpenRTM::PORT_OK : OpenRTM::PORT_ERROR;
  }

  bool told() const { return !CORBA::is_nil(m_peer.in()); }
  std::vector<bool> closed() const { return m_closed; }

 private:
  std::string m_name;
  OpenRTM::PortSharedMemory_var m_peer;
  bool m_opened = false;
  std::vector<bool> m_closed;
};

TEST_F(SharedMemory, FromAnOpenRtm2SourceTheReaderPullsAtEachRead) {
  PlayingSource& source = *new PlayingSource;
  Served served(&source);
  Served port(new ForeignPort({{"dataport.corba_cdr.outport_ior", served.ior()}}));
  CORBA::Object_var portObj = port.ref();
  RTC::PortService_var theirs = RTC::PortService::_narrow(portObj.in());
  RTC::PortService_var in = local("str_in");
  RTC::ConnectorProfile cp = profile(in.in(), theirs.in(), {{"dataport.dataflow_type", "pull"}});
  ASSERT_EQ(in->connect(cp), RTC::RTC_OK);
  EXPECT_TRUE(source.told()) << "setInterface at connect";
  for (int i = 0; i < 2; ++i) {
    m_local->m_str.data = CORBA::string_dup("");
    ASSERT_TRUE(m_local->m_strIn.read());
    EXPECT_EQ(m_local->m_str.tm.sec, 9u);
    EXPECT_STREQ(m_local->m_str.data, "play");
  }
  EXPECT_EQ(in->disconnect(cp.connector_id), RTC::RTC_OK);
  EXPECT_EQ(source.closed(), std::vector<bool>{true}) << "close_memory(TRUE) at disconnect";
}

}  // namespace
