// Data connections between processes over corba_cdr: the octets of a value
// on the wire, values that go to an Echo component in another process and
// come back, buffer policies, and readers that die, hang or come back.
#include <malloc.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <omniORB4/CORBA.h>
#include <omniORB4/omniORB.h>

#include <rtm/ExecutionContextBase.h>
#include <rtm/Manager.h>
#include <rtm/detail/CdrTransport.h>
#include <rtm/idl/OpenRTMSkel.h>

#include "ChildProcess.h"
#include "Echo.h"
#include "EchoPeer.h"
#include "LoopbackManager.h"

namespace {

// Calls into the echo process are bounded, so a stopped one costs at most
// this long per call.
constexpr CORBA::ULong kCallBoundMs = 1000;

// The call timeout is a setting of the whole process, in milliseconds, and applies to each
// outgoing call that sets no bound of its own. It is set together with EchoInit, before any test
// runs, so the fixture's first remote call is bounded already.
const ::testing::Environment* const kEnvironment =
    ::testing::AddGlobalTestEnvironment(new LoopbackManager("transport_tests", [](RTC::Manager& mgr) {
      EchoInit(&mgr);
      omniORB::setClientCallTimeout(kCallBoundMs);
    }));

// The flag asks the stream for little-endian output whatever the byte order of the host, so the
// expected octets are the same on every machine. They are copied out because the buffer belongs to
// the stream and goes with it.
std::vector<unsigned char> marshalled(const RTC::TimedString& v) {
  cdrMemoryStream s;
  s.setByteSwapFlag(true);
  RTC::detail::cdrMarshal<RTC::TimedString>()(s, &v);
  auto* p = static_cast<unsigned char*>(s.bufPtr());
  return std::vector<unsigned char>(p, p + s.bufSize());
}

// Makes an image whose time and pixels follow from seed, so images with different seeds differ.
// Pixel i is (31 * i + seed) modulo 256: seed 1 gives 1, 32, 63 and so on, and wraps at i = 9 to
// 24. There are three octets per pixel whatever format says.
RTC::CameraImage image(CORBA::UShort w, CORBA::UShort h, const char* format, double fdiv,
                       unsigned seed) {
  RTC::CameraImage im;
  im.tm.sec = seed;
  im.tm.nsec = seed * 7u;
  im.width = w;
  im.height = h;
  im.bpp = 24;
  im.format = CORBA::string_dup(format);
  im.fDiv = fdiv;
  // Without the cast the two shorts would be multiplied as signed ints. The largest image used
  // here, 640 by 480, takes 921600 octets.
  const CORBA::ULong n = CORBA::ULong(w) * h * 3u;
  im.pixels.length(n);
  for (CORBA::ULong i = 0; i < n; ++i) {
    im.pixels[i] = static_cast<CORBA::Octet>((i * 31u + seed) & 0xffu);
  }
  return im;
}

// Puts the images under a fixed set time. The elements are copied, so the set shares no pixels
// with its source.
RTC::MultiCameraImages imageSet(std::vector<RTC::CameraImage> images) {
  RTC::MultiCameraImages set;
  set.tm.sec = 1234;
  set.tm.nsec = 5678;
  set.images.length(static_cast<CORBA::ULong>(images.size()));
  for (CORBA::ULong i = 0; i < set.images.length(); ++i) {
    set.images[i] = images[i];
  }
  return set;
}

// Empty when a and b are equal field by field and octet by octet.
std::string difference(const RTC::MultiCameraImages& a, const RTC::MultiCameraImages& b) {
  // The checks go from the outside in and stop at the first mismatch, so the text names one place,
  // such as "image 1: fDiv". Lengths are compared before contents because the loops and memcmp
  // rely on them being equal.
  if (a.tm.sec != b.tm.sec || a.tm.nsec != b.tm.nsec) return "set time";
  if (a.images.length() != b.images.length()) return "image count";
  for (CORBA::ULong i = 0; i < a.images.length(); ++i) {
    const RTC::CameraImage& x = a.images[i];
    const RTC::CameraImage& y = b.images[i];
    const std::string at = "image " + std::to_string(i) + ": ";
    if (x.tm.sec != y.tm.sec || x.tm.nsec != y.tm.nsec) return at + "time";
    if (x.width != y.width || x.height != y.height || x.bpp != y.bpp) return at + "size";
    if (std::strcmp(x.format, y.format) != 0) return at + "format";
    // Compared as bits, not as numbers: 0.0 and -0.0 would count as different, and a NaN as equal
    // to itself.
    if (std::memcmp(&x.fDiv, &y.fDiv, sizeof x.fDiv) != 0) return at + "fDiv";
    if (x.pixels.length() != y.pixels.length()) return at + "pixel count";
    // An empty sequence may have no buffer, and memcmp must not be given a null pointer even for
    // zero octets.
    if (x.pixels.length() != 0 &&
        std::memcmp(x.pixels.get_buffer(), y.pixels.get_buffer(), x.pixels.length()) != 0) {
      return at + "pixels";
    }
  }
  return "";
}

TEST(CdrEncoding, ValuesMarshalAsTheirBareLittleEndianBody) {
  RTC::TimedString play;
  play.tm.sec = 1;
  play.tm.nsec = 2;
  play.data = CORBA::string_dup("play");
  // Seconds, nanoseconds, then the string with its length first. The length is 5 and not 4 because
  // it counts the terminating zero; in all 17 octets with nothing in front of them.
  const std::vector<unsigned char> expected = {1, 0, 0, 0, 2, 0, 0, 0, 5, 0, 0, 0,
                                               'p', 'l', 'a', 'y', 0};
  EXPECT_EQ(marshalled(play), expected);

  // Alignment counts from the first octet, also inside the second image.
  RTC::MultiCameraImages two = imageSet({image(1, 2, "rgb", 0.5, 1), image(1, 2, "", 0.25, 2)});
  // A single pixel makes the body end at an odd offset, which would show any padding added at the
  // end.
  two.images[1].pixels.length(1);
  cdrMemoryStream s;
  s.setByteSwapFlag(true);
  RTC::detail::cdrMarshal<RTC::MultiCameraImages>()(s, &two);
  // Image 0 starts at 12, its format length is at 28, fDiv at 40, the pixel count at 48 and six
  // pixels from 52 to 57. Image 1 starts at 60, its format's only octet is at 80, fDiv is aligned
  // up to 88, the pixel count is at 96 and the one pixel at 100, so 101 octets in all.
  ASSERT_EQ(s.bufSize(), 101u);
  const auto* body = static_cast<const unsigned char*>(s.bufPtr());
  double fdiv0 = 0, fdiv1 = 0;
  // Copied out with memcpy because the buffer is an array of octets and not of doubles.
  std::memcpy(&fdiv0, body + 40, 8);
  std::memcpy(&fdiv1, body + 88, 8);
  EXPECT_EQ(fdiv0, 0.5);
  EXPECT_EQ(fdiv1, 0.25);
  EXPECT_EQ(body[8], 2) << "image count at 8";
  EXPECT_EQ(body[52], two.images[0].pixels[0]) << "pixels of image 0 from 52";
}

TEST(CdrEncoding, TheReceivingBufferDecodesEitherByteOrderAndRefusesWhatIsNoValue) {
  // Room for one value and no overwriting, so the second value accepted would already be one too
  // many.
  RTC::detail::BufferPolicy policy;
  policy.length = 1;
  policy.overwrite = false;
  RTC::detail::InboundConnector<RTC::TimedString> inbound(nullptr, policy);
  // {1 s, 2 ns, "play"} big-endian.
  const CORBA::Octet big[] = {0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 5, 'p', 'l', 'a', 'y', 0};
  // 14 of the 17 octets: the string announces 5 but only 2 follow. The refused value must not take
  // up the only place in the buffer, or the next call could not return PORT_OK. The last argument,
  // false, says that the octets are big-endian.
  EXPECT_EQ(inbound.receive(big, sizeof big - 3, false), OpenRTM::PORT_ERROR) << "cut short";
  EXPECT_EQ(inbound.receive(big, sizeof big, false), OpenRTM::PORT_OK);
  EXPECT_EQ(inbound.receive(big, sizeof big, false), OpenRTM::BUFFER_FULL) << "do_nothing";
  RTC::TimedString got{};
  ASSERT_EQ(inbound.take(got), RTC::detail::Take::Taken);
  EXPECT_EQ(got.tm.sec, 1u);
  EXPECT_EQ(got.tm.nsec, 2u);
  EXPECT_STREQ(got.data, "play");
}

// Octets no value could fill are refused before anything is allocated: each
// count is held against the octets left. A refused put leaves the heap as it
// was, and decoded storage keeps no more than the value needs.
TEST(CdrEncoding, ACountNoValueCouldFillIsRefusedBeforeAnythingIsAllocated) {
  // tm, then the image count; the rest of the octets zero.
  auto hostileSet = [](CORBA::ULong octets, CORBA::ULong count) {
    std::vector<CORBA::Octet> data(octets, 0);
    std::memcpy(data.data() + 8, &count, 4);
    return data;
  };
  // One image (tm, size, format "rgb", fDiv) whose pixel count is pixels.
  auto hostileImage = [](CORBA::ULong pixels) {
    cdrMemoryStream s;
    s.setByteSwapFlag(true);
    RTC::MultiCameraImages set = imageSet({image(1, 1, "rgb", 1.0, 1)});
    set >>= s;
    std::vector<CORBA::Octet> data(static_cast<CORBA::Octet*>(s.bufPtr()),
                                   static_cast<CORBA::Octet*>(s.bufPtr()) + s.bufSize());
    // The image starts at 12; its fDiv is aligned to 40, its pixel count at 48.
    std::memcpy(data.data() + 48, &pixels, 4);
    return data;
  };
  struct Case {
    const char* what;
    std::vector<CORBA::Octet> octets;
  };
  const Case cases[] = {
      {"an image count that fills the message", hostileSet(4u << 20, (4u << 20) - 12)},
      {"the largest image count", hostileSet(64, 0xffffffffu)},
      {"a pixel count past the end", hostileImage(1u << 30)},
      {"a pixel count one past the end", hostileImage(4)},
  };
  RTC::detail::BufferPolicy policy;
  RTC::detail::InboundConnector<RTC::MultiCameraImages> inbound(nullptr, policy);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::size_t before = mallinfo2().uordblks + mallinfo2().hblkhd;
    EXPECT_EQ(inbound.receive(c.octets.data(), static_cast<CORBA::ULong>(c.octets.size()), true),
              OpenRTM::PORT_ERROR);
    EXPECT_LE(mallinfo2().uordblks + mallinfo2().hblkhd, before + 4096);
  }
  RTC::MultiCameraImages untouched;
  EXPECT_EQ(inbound.take(untouched), RTC::detail::Take::NeverWritten);

  RTC::detail::InboundConnector<RTC::TimedString> text(nullptr, policy);
  const CORBA::Octet unclosed[] = {1, 0, 0, 0, 2, 0, 0, 0, 4, 0, 0, 0, 'p', 'l', 'a', 'y'};
  const CORBA::Octet tooLong[] = {1, 0, 0, 0, 2, 0, 0, 0, 0xff, 0xff, 0xff, 0x7f, 'p', 0};
  const CORBA::Octet noLength[] = {1, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(text.receive(unclosed, sizeof unclosed, true), OpenRTM::PORT_ERROR);
  EXPECT_EQ(text.receive(noLength, sizeof noLength, true), OpenRTM::PORT_ERROR);
  EXPECT_EQ(text.receive(tooLong, sizeof tooLong, true), OpenRTM::PORT_ERROR);
}

TEST(CdrEncoding, DecodedStorageKeepsNoMoreThanTwiceWhatItsValueNeeds) {
  auto octetsOf = [](const RTC::MultiCameraImages& set) {
    cdrMemoryStream s;
    s.setByteSwapFlag(true);
    set >>= s;
    auto* p = static_cast<const CORBA::Octet*>(s.bufPtr());
    return std::vector<CORBA::Octet>(p, p + s.bufSize());
  };
  RTC::detail::BufferPolicy policy;
  policy.length = 1;
  RTC::detail::InboundConnector<RTC::MultiCameraImages> inbound(nullptr, policy);
  const auto small = octetsOf(imageSet({image(4, 4, "rgb", 1.0, 1)}));
  // The reader's variable holds four large images; a read hands their
  // storage to the connection, and the next small set is decoded into it.
  RTC::MultiCameraImages reader =
      imageSet({image(64, 64, "rgb", 1.0, 2), image(64, 64, "rgb", 1.0, 3),
                image(64, 64, "rgb", 1.0, 4), image(64, 64, "rgb", 1.0, 5)});
  ASSERT_EQ(inbound.receive(small.data(), static_cast<CORBA::ULong>(small.size()), true),
            OpenRTM::PORT_OK);
  ASSERT_EQ(inbound.take(reader), RTC::detail::Take::Taken);
  ASSERT_EQ(inbound.receive(small.data(), static_cast<CORBA::ULong>(small.size()), true),
            OpenRTM::PORT_OK);
  RTC::MultiCameraImages got;
  ASSERT_EQ(inbound.take(got), RTC::detail::Take::Taken);
  EXPECT_EQ(difference(got, imageSet({image(4, 4, "rgb", 1.0, 1)})), "");
  EXPECT_LE(got.images.maximum(), 2u);
  EXPECT_LE(got.images[0].pixels.maximum(), 2 * got.images[0].pixels.length());
}

// An Echo in a manager process of its own, and one in this process whose
// ports the tests write and read.
class Transport : public ::testing::Test {
 protected:
  // Starting the remote side comes last: a fatal failure inside startRemote returns only from that
  // function, but googletest then skips the test body.
  void SetUp() override {
    m_local = static_cast<Echo*>(RTC::Manager::instance().createComponent("Echo"));
    ASSERT_NE(m_local, nullptr);
    startRemote();
  }
  // Runs after a failed SetUp too, hence the null check. The remote references go first, then the
  // local component; the child process is still held by m_child and ends with the fixture.
  void TearDown() override {
    m_remote.reset();
    if (m_local != nullptr) {
      RTC::Manager::instance().deleteComponent(m_local->getInstanceName());
    }
  }

  void startRemote() {
    EchoPeer peer;
    startEcho(peer);
    m_child = std::move(peer.child);
    m_remote.reset(new Remote{peer.comp, peer.ec});
  }

  RTC::PortService_ptr local(const char* name) {
    RTC::RTObject_var ref = m_local->getObjRef();
    return portOf(ref.in(), name);
  }
  RTC::PortService_ptr remote(const char* name) { return portOf(m_remote->comp.in(), name); }

  // Connects out and in as a tool does: on the first port of [out, in].
  static RTC::ReturnCode_t connect(RTC::PortService_ptr out, RTC::PortService_ptr in,
                                   Props extra = {}) {
    RTC::ConnectorProfile cp = dataProfile(out, in, "corba_cdr", std::move(extra));
    return out->connect(cp);
  }

  // Both directions: this process's str_out/img_out to the echo's inputs,
  // the echo's outputs to this process's inputs.
  void connectBothWays(std::vector<std::pair<std::string, std::string>> back = {}) {
    // Two connections for each kind of value, strings and images. The extra properties in back
    // apply only to the way from the echo to this process.
    for (const char* kind : {"str", "img"}) {
      RTC::PortService_var out = local((std::string(kind) + "_out").c_str());
      RTC::PortService_var in = remote((std::string(kind) + "_in").c_str());
      ASSERT_EQ(connect(out.in(), in.in()), RTC::RTC_OK) << kind << " there";
      RTC::PortService_var rout = remote((std::string(kind) + "_out").c_str());
      RTC::PortService_var lin = local((std::string(kind) + "_in").c_str());
      ASSERT_EQ(connect(rout.in(), lin.in(), back), RTC::RTC_OK) << kind << " back";
    }
  }

  // Waits (bounded) until port has count connections.
  static bool waitConnections(RTC::PortBase& port, std::size_t count) {
    // Polls for up to 500 rounds of 10 ms, about 5 s, because a connection need not be gone yet
    // when the write that failed on it returns. The port's kind decides which of the two classes
    // the cast may name.
    for (int i = 0; i < 500; ++i) {
      std::size_t now = port.kind() == RTC::PortKind::DataOut
                            ? static_cast<RTC::OutPortBase&>(port).connectionCount()
                            : static_cast<RTC::InPortBase&>(port).connectionCount();
      if (now == count) {
        return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

  // Waits (bounded) until every thread of process pid has stopped.
  static bool waitStopped(pid_t pid) {
    // A stop signal takes effect thread by thread, after kill() has returned. A thread still
    // running could answer a call, so each entry of the task directory is looked at and not only
    // the process as a whole.
    const std::string dir = "/proc/" + std::to_string(pid) + "/task";
    for (int i = 0; i < 500; ++i) {
      bool all = true;
      for (const auto& task : std::filesystem::directory_iterator(dir)) {
        std::ifstream stat(task.path() / "stat");
        std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
        // The line reads "id (name) state ...", and the name may itself contain a parenthesis. The
        // last one therefore marks its end, and the state letter follows two places on, with T for
        // stopped.
        std::size_t close = text.rfind(')');
        // A file that could not be read gives an empty text and counts as not stopped, so the next
        // round looks again.
        all = all && close != std::string::npos && close + 2 < text.size() &&
              text[close + 2] == 'T';
      }
      if (all) {
        return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
  }

  // The references belonging to one echo process, kept together so that they are replaced and
  // released as one.
  struct Remote {
    RTC::RTObject_var comp;
    OpenRTM::ExtTrigExecutionContextService_var ec;
  };
  // Owned by the manager and deleted by name in TearDown.
  Echo* m_local = nullptr;
  // Declared before m_remote, so any references still held are released before the process object
  // is destroyed.
  std::unique_ptr<ChildProcess> m_child;
  std::unique_ptr<Remote> m_remote;
};

TEST_F(Transport, ValuesGoToAnotherProcessAndComeBackBitExact) {
  connectBothWays();
  // The temporary _var owns the port reference until the end of the statement, after the profile
  // has been fetched.
  RTC::PortProfile_var inProfile = RTC::PortService_var(remote("str_in"))->get_port_profile();
  ASSERT_EQ(inProfile->connector_profiles.length(), 1u);
  // The reading port has to publish its own reference among the connector's properties; the writer
  // needs it to reach the other process.
  bool published = false;
  for (CORBA::ULong i = 0; i < inProfile->connector_profiles[0].properties.length(); ++i) {
    published |= std::string(inProfile->connector_profiles[0].properties[i].name) ==
                 "dataport.corba_cdr.inport_ior";
  }
  EXPECT_TRUE(published);

  // The third text has octets above 0x7f, one of them 0xff, which valid UTF-8 never contains, and
  // a control character. It must come through octet by octet, without any conversion.
  const char* const texts[] = {"", "play", "gr\xc3\xbc\xc3\x9f \xff\x01 end"};
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    m_local->m_str.tm.sec = 42;
    m_local->m_str.tm.nsec = 4242;
    m_local->m_str.data = CORBA::string_dup(text);
    ASSERT_TRUE(m_local->m_strOut.write());
    // m_str is both what the output port writes and where the input port stores, so the text is
    // spoiled in between. A read that stored nothing would otherwise pass.
    m_local->m_str.data = CORBA::string_dup("overwritten");
    // One tick makes the echo read the value and write it back. The return is flushed as well, so
    // the value is here when tick() comes back.
    m_remote->ec->tick();
    ASSERT_TRUE(m_local->m_strIn.read());
    EXPECT_EQ(m_local->m_str.tm.sec, 42u);
    EXPECT_EQ(m_local->m_str.tm.nsec, 4242u);
    EXPECT_STREQ(m_local->m_str.data, text);
  }

  // From no image to four, with odd sizes and formats of several lengths so that later images
  // start at varying offsets. The last set carries 2764800 octets of pixels.
  const std::vector<std::vector<RTC::CameraImage>> sets = {
      {},
      {image(3, 5, "rgb", 0.125, 1)},
      {image(7, 3, "", 0.0, 2), image(1, 1, "bgra", -1.5, 3), image(5, 9, "x", 1e300, 4)},
      {image(2, 3, "yuv", 2.0, 5), image(3, 1, "", 0.1, 6), image(9, 7, "rgb8", 3.0, 7),
       image(1, 2, "ab", 4.5, 8)},
      {image(640, 480, "rgb", 1.0, 9), image(640, 480, "rgb", 1.0, 10),
       image(640, 480, "rgb", 1.0, 11)},
  };
  for (const auto& images : sets) {
    SCOPED_TRACE(std::to_string(images.size()) + " images");
    const RTC::MultiCameraImages sent = imageSet(images);
    m_local->m_img = sent;
    ASSERT_TRUE(m_local->m_imgOut.write());
    // Emptied so that the comparison sees only what the read has stored; sent keeps the original.
    m_local->m_img = RTC::MultiCameraImages();
    m_remote->ec->tick();
    ASSERT_TRUE(m_local->m_imgIn.read());
    EXPECT_EQ(difference(m_local->m_img, sent), "");
  }
}

TEST_F(Transport, BufferPoliciesHoldOnTheReadingSide) {
  struct Case {
    const char* full;
    const char* empty;
    std::vector<const char*> read;  // what reads find after three writes
    bool readAgain;                 // a read of the drained buffer succeeds
  };
  // clang-format off
  const Case cases[] = {
      // full policy   empty policy   values read        drained read
      {"overwrite",  "readback",   {"two", "three"}, true},
      {"do_nothing", "do_nothing", {"one", "two"},   false},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.full);
    RTC::PortService_var out = local("str_out");
    RTC::PortService_var in = remote("str_in");
    ASSERT_EQ(connect(out.in(), in.in()), RTC::RTC_OK);
    RTC::PortService_var rout = remote("str_out");
    RTC::PortService_var lin = local("str_in");
    // The policies are set only on the way back, whose buffer is in this process, where the reads
    // below can look at it.
    ASSERT_EQ(connect(rout.in(), lin.in(),
                      {{"dataport.buffer.length", "2"},
                       {"dataport.buffer.write.full_policy", c.full},
                       {"dataport.buffer.read.empty_policy", c.empty}}),
              RTC::RTC_OK);
    for (const char* text : {"one", "two", "three"}) {
      m_local->m_str.data = CORBA::string_dup(text);
      ASSERT_TRUE(m_local->m_strOut.write());
    }
    // The three values are waiting at the echo, and this single tick has to send all of them back,
    // so they meet the small buffer without a read in between.
    m_remote->ec->tick();
    for (const char* text : c.read) {
      ASSERT_TRUE(m_local->m_strIn.read());
      EXPECT_STREQ(m_local->m_str.data, text);
    }
    EXPECT_EQ(m_local->m_strIn.read(), c.readAgain);
    // Both connections are removed so that the next case starts with its own buffer and policies
    // only.
    EXPECT_EQ(out->disconnect_all(), RTC::RTC_OK);
    EXPECT_EQ(rout->disconnect_all(), RTC::RTC_OK);
  }
}

TEST_F(Transport, RefusedConnectionsLeaveNoConnector) {
  RTC::PortService_var out = local("str_out");
  RTC::PortService_var in = remote("str_in");
  RTC::PortService_var img = remote("img_in");
  EXPECT_EQ(connect(out.in(), in.in(), {{"dataport.dataflow_type", "pull"}}), RTC::BAD_PARAMETER);
  EXPECT_EQ(connect(out.in(), in.in(), {{"dataport.subscription_type", "new"}}), RTC::RTC_ERROR);
  // The writer is asked for its count and the reader for its profiles, as a refusal must leave
  // nothing in either process.
  EXPECT_EQ(m_local->m_strOut.connectionCount(), 0u);
  RTC::ConnectorProfileList_var left = in->get_connector_profiles();
  EXPECT_EQ(left->length(), 0u);
  EXPECT_FALSE(m_local->m_strOut.write());
}

// Values travel little-endian (as OpenRTM-aist 1.1 writers send them
// whatever was negotiated), so a byte order list without little is refused
// with a line, and any list that holds it is served.
TEST_F(Transport, AByteOrderListWithoutLittleIsRefusedWithALine) {
  RTC::PortService_var out = local("str_out");
  RTC::PortService_var in = remote("str_in");
  EXPECT_EQ(connect(out.in(), in.in(), {{"dataport.serializer.cdr.endian", "big"}}),
            RTC::UNSUPPORTED);
  EXPECT_TRUE(m_child->waitStderr("Echo0.str_in: connection refused: "
                                  "dataport.serializer.cdr.endian 'big' does not list little"));
  RTC::ConnectorProfileList_var left = in->get_connector_profiles();
  EXPECT_EQ(left->length(), 0u);
  EXPECT_EQ(m_local->m_strOut.connectionCount(), 0u);

  ASSERT_EQ(connect(out.in(), in.in(), {{"dataport.serializer.cdr.endian", "BIG, Little"}}),
            RTC::RTC_OK);
  RTC::PortService_var rout = remote("str_out");
  RTC::PortService_var lin = local("str_in");
  ASSERT_EQ(connect(rout.in(), lin.in()), RTC::RTC_OK);
  m_local->m_str.data = CORBA::string_dup("little");
  ASSERT_TRUE(m_local->m_strOut.write());
  m_remote->ec->tick();
  ASSERT_TRUE(m_local->m_strIn.read());
  EXPECT_STREQ(m_local->m_str.data, "little");
}

TEST_F(Transport, AKilledReaderCostsItsConnectionAndTheWriterGoesOn) {
  connectBothWays();
  m_child->kill(SIGKILL);
  ASSERT_TRUE(m_child->waitExit());
  EXPECT_FALSE(m_local->m_strOut.write());
  EXPECT_TRUE(waitConnections(m_local->m_strOut, 0));
  // No stale connector on this side, outputs and inputs alike: what a
  // tool's profile listing (rtctl cat -l) reads.
  for (const char* name : {"str_out", "img_out", "str_in", "img_in"}) {
    RTC::PortService_var port = local(name);
    RTC::PortProfile_var profile = port->get_port_profile();
    EXPECT_EQ(profile->connector_profiles.length(), 0u) << name;
  }
  EXPECT_FALSE(m_local->m_strOut.write()) << "no connection left";

  // A new reader process, connected again, gets the values.
  startRemote();
  connectBothWays();
  m_local->m_str.data = CORBA::string_dup("again");
  ASSERT_TRUE(m_local->m_strOut.write());
  m_remote->ec->tick();
  ASSERT_TRUE(m_local->m_strIn.read());
  EXPECT_STREQ(m_local->m_str.data, "again");
}

TEST_F(Transport, AStoppedReaderCostsItsConnectionAfterTheCallBound) {
  connectBothWays();
  // Unlike a killed process, a stopped one keeps its sockets open and simply never answers, so the
  // write can end only through the call timeout of kCallBoundMs, 1000 ms.
  m_child->kill(SIGSTOP);
  ASSERT_TRUE(waitStopped(m_child->pid()));
  EXPECT_FALSE(m_local->m_imgOut.write()) << "the put timed out";
  EXPECT_TRUE(waitConnections(m_local->m_imgOut, 0));
  m_child->kill(SIGCONT);
  // Only the image connection timed out. The string connection to the same process was not written
  // to meanwhile and must work again once the process continues.
  EXPECT_TRUE(m_local->m_strOut.write()) << "the other connection is not touched";
  m_remote->ec->tick();
  EXPECT_TRUE(m_local->m_strIn.read());
}

// The resident memory of process pid, in bytes (0 when unknown).
std::size_t residentBytes(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.compare(0, 6, "VmRSS:") == 0) {
      return std::stoul(line.substr(6)) * 1024;
    }
  }
  return 0;
}

// A writer that knows an input's InPortCdr object (any tool reads it from
// the connector profile) puts 32 MiB messages whose image count fills the
// message, between the valid sets of the real writer and at the same time
// as them. Each is refused at once; the reader keeps every valid set, each
// valid put is answered within its call bound, and the reader's memory stays
// under a ceiling far below what decoding a single such count would take
// (about 1.9 GB).
TEST_F(Transport, HostilePutsCostTheReaderNeitherMemoryNorTheRealWritersValues) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  // The sanitizers' allocators hold freed memory back (ASan's quarantine
  // keeps 256 MiB), so freed messages count there.
  constexpr std::size_t kCeiling = std::size_t(768) << 20;
#else
  constexpr std::size_t kCeiling = std::size_t(256) << 20;
#endif
  // A 32 MiB message less room for the request's headers.
  constexpr CORBA::ULong kHostileOctets = (32u << 20) - 4096;
  // Sending one takes this process about 35 ms, six times that in the
  // thread sanitizer's build, and past the 1 s bound there on a loaded
  // machine. Its refusal is what counts here, so the hostile writer's calls
  // have a bound of their own; the real writer's keep kCallBoundMs.
  constexpr CORBA::ULong kHostileCallBoundMs = 20000;
  connectBothWays();
  RTC::PortService_var in = remote("img_in");
  RTC::ConnectorProfileList_var profiles = in->get_connector_profiles();
  ASSERT_EQ(profiles->length(), 1u);
  std::string ior;
  for (CORBA::ULong i = 0; i < profiles[0].properties.length(); ++i) {
    const char* value = nullptr;
    if (std::string(profiles[0].properties[i].name) == "dataport.corba_cdr.inport_ior" &&
        (profiles[0].properties[i].value >>= value)) {
      ior = value;
    }
  }
  CORBA::Object_var obj = RTC::Manager::instance().getORB()->string_to_object(ior.c_str());
  OpenRTM::InPortCdr_var sink = OpenRTM::InPortCdr::_narrow(obj.in());
  ASSERT_FALSE(CORBA::is_nil(sink.in()));
  omniORB::setClientCallTimeout(sink.in(), kHostileCallBoundMs);
  OpenRTM::CdrData hostile(kHostileOctets);
  hostile.length(kHostileOctets);
  std::memset(hostile.get_buffer(), 0, kHostileOctets);
  const CORBA::ULong count = kHostileOctets - 12;
  std::memcpy(hostile.get_buffer() + 8, &count, 4);

  const RTC::MultiCameraImages valid = imageSet(
      {image(640, 480, "rgb", 1.0, 1), image(640, 480, "rgb", 1.0, 2), image(640, 480, "rgb", 1.0, 3)});
  auto validRound = [&] {
    m_local->m_img = valid;
    ASSERT_TRUE(m_local->m_imgOut.write());
    m_remote->ec->tick();
    ASSERT_TRUE(m_local->m_imgIn.read());
    EXPECT_EQ(difference(m_local->m_img, valid), "");
  };
  validRound();
  const std::size_t baseline = residentBytes(m_child->pid());
  for (int round = 0; round < 4; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    EXPECT_EQ(sink->put(hostile), OpenRTM::PORT_ERROR);
    validRound();
  }

  std::atomic<bool> done{false};
  std::atomic<int> refused{0};
  std::thread flood([&] {
    try {
      while (!done.load()) {
        refused += sink->put(hostile) == OpenRTM::PORT_ERROR ? 1 : 0;
      }
    } catch (const CORBA::Exception& e) {
      ADD_FAILURE() << "a hostile put raised " << e._name();
    }
  });
  for (int i = 0; i < 8; ++i) {
    validRound();
  }
  done = true;
  flood.join();
  EXPECT_GT(refused.load(), 0);
  EXPECT_EQ(m_local->m_imgOut.connectionCount(), 1u) << "no valid put overran its bound";
  EXPECT_LE(residentBytes(m_child->pid()), baseline + kCeiling) << "baseline " << baseline;
}

// Service ports of two processes connected with no configuration: each
// consumer is bound to the other side's provider, a tool's "required" entry
// is taken before the plain one, and disconnecting clears the consumers.
TEST_F(Transport, ServiceCallsGoBothWaysAcrossProcesses) {
  RTC::ExecutionContextBase* ec = m_local->getExecutionContextBase(0);
  ASSERT_EQ(ec->activate_component(m_local), RTC::RTC_OK);
  ec->tick();
  RTC::PortService_var mine = local("svc");
  RTC::PortService_var theirs = remote("svc");
  auto connectServices = [&](std::vector<std::pair<std::string, std::string>> props) {
    RTC::ConnectorProfile cp;
    cp.name = CORBA::string_dup("svc");
    cp.connector_id = CORBA::string_dup("");
    cp.ports.length(2);
    cp.ports[0] = RTC::PortService::_duplicate(mine.in());
    cp.ports[1] = RTC::PortService::_duplicate(theirs.in());
    cp.properties.length(static_cast<CORBA::ULong>(props.size()));
    for (CORBA::ULong i = 0; i < cp.properties.length(); ++i) {
      cp.properties[i].name = CORBA::string_dup(props[i].first.c_str());
      cp.properties[i].value <<= props[i].second.c_str();
    }
    EXPECT_EQ(mine->connect(cp), RTC::RTC_OK);
    return std::string(cp.connector_id);
  };

  std::string id = connectServices({});
  ASSERT_FALSE(CORBA::is_nil(m_local->m_consumer._ptr()));
  EXPECT_EQ(m_local->m_consumer->nextStatus(), 7u);
  EXPECT_EQ(m_local->m_consumer->serverPid(), m_child->pid()) << "the other process's provider";
  m_remote->ec->tick();
  EXPECT_EQ(m_local->m_provider.acknowledgements(), 1u) << "the other process called here";

  EXPECT_EQ(mine->disconnect(id.c_str()), RTC::RTC_OK);
  EXPECT_TRUE(CORBA::is_nil(m_local->m_consumer._ptr()));
  m_remote->ec->tick();
  EXPECT_EQ(m_local->m_provider.acknowledgements(), 1u) << "the other consumer is cleared";

  // A "required" entry names the entry that holds the reference to use.
  // The POA owns it once active: the other process's acknowledge may still
  // be returning when the count is read, and the servant must outlive that
  // call, until its deactivation completes.
  auto* chosen = new StatusSourceImpl({9});
  PortableServer::POA_ptr poa = RTC::Manager::instance().getPOA();
  PortableServer::ObjectId_var oid = poa->activate_object(chosen);
  chosen->_remove_ref();
  CORBA::Object_var ref = poa->id_to_reference(oid.in());
  CORBA::String_var ior = RTC::Manager::instance().getORB()->object_to_string(ref.in());
  id = connectServices({{"Echo0.port.svc.required.StatusSource.status", "chosen.one"},
                        {"chosen.one", ior.in()}});
  m_remote->ec->tick();
  EXPECT_EQ(chosen->acknowledgements(), 1u);
  EXPECT_EQ(m_local->m_provider.acknowledgements(), 1u);
  EXPECT_EQ(mine->disconnect(id.c_str()), RTC::RTC_OK);
  poa->deactivate_object(oid.in());
  ec->deactivate_component(m_local);
  ec->tick();
}


// A profile that lists a port twice ([P, P], or [P, Q, P] across the two
// processes) would make notify_connect forward to itself without end. Sent
// to connect and straight to notify_connect of each port, it is refused
// with a line, nothing is stored, and both processes go on answering.
TEST_F(Transport, AProfileListingAPortTwiceIsRefusedByConnectAndNotifyConnect) {
  RTC::PortService_var p = local("str_out");
  RTC::PortService_var q = remote("str_in");
  auto profile = [](std::vector<RTC::PortService_ptr> ports) {
    RTC::ConnectorProfile cp;
    cp.name = CORBA::string_dup("twice");
    cp.connector_id = CORBA::string_dup("");
    cp.ports.length(static_cast<CORBA::ULong>(ports.size()));
    for (CORBA::ULong i = 0; i < cp.ports.length(); ++i) {
      cp.ports[i] = RTC::PortService::_duplicate(ports[i]);
    }
    cp.properties.length(2);
    cp.properties[0].name = CORBA::string_dup("dataport.dataflow_type");
    cp.properties[0].value <<= "push";
    cp.properties[1].name = CORBA::string_dup("dataport.interface_type");
    cp.properties[1].value <<= "corba_cdr";
    return cp;
  };
  struct Case {
    const char* what;
    std::vector<RTC::PortService_ptr> ports;
    RTC::PortService_ptr target;
  };
  const Case cases[] = {
      {"[P, P] to P", {p.in(), p.in()}, p.in()},
      {"[Q, Q] to Q", {q.in(), q.in()}, q.in()},
      {"[P, Q, P] to P", {p.in(), q.in(), p.in()}, p.in()},
      {"[P, Q, P] to Q", {p.in(), q.in(), p.in()}, q.in()},
      {"[Q, P, Q] to P", {q.in(), p.in(), q.in()}, p.in()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RTC::ConnectorProfile viaConnect = profile(c.ports);
    EXPECT_EQ(c.target->connect(viaConnect), RTC::BAD_PARAMETER);
    RTC::ConnectorProfile viaNotify = profile(c.ports);
    viaNotify.connector_id = CORBA::string_dup("hostile");
    EXPECT_EQ(c.target->notify_connect(viaNotify), RTC::BAD_PARAMETER);
  }
  EXPECT_TRUE(m_child->waitStderr("Echo0.str_in: notify_connect refused: connector profile "
                                  "'twice' lists a port more than once"));
  for (RTC::PortService_ptr port : {p.in(), q.in()}) {
    RTC::ConnectorProfileList_var left = port->get_connector_profiles();
    EXPECT_EQ(left->length(), 0u);
  }
  RTC::ComponentProfile_var there = m_remote->comp->get_component_profile();
  EXPECT_STREQ(there->instance_name, "Echo0");
  // Both sides still connect and carry values.
  connectBothWays();
  m_local->m_str.data = CORBA::string_dup("after");
  ASSERT_TRUE(m_local->m_strOut.write());
  m_remote->ec->tick();
  ASSERT_TRUE(m_local->m_strIn.read());
  EXPECT_STREQ(m_local->m_str.data, "after");
}

}  // namespace
