// Data ports and their connections: buffering, overwrite-oldest, readback,
// fan-out, refusals, copies and two threads.
#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <rtm/DataFlowComponentBase.h>
#include <rtm/InPort.h>
#include <rtm/OutPort.h>
#include <rtm/idl/BasicDataTypeSkel.h>
#include <rtm/idl/InterfaceDataTypesSkel.h>

namespace {

using Text = RTC::TimedString;

std::string text(const Text& t) { return static_cast<const char*>(t.data); }

struct TextPair {
  Text sent;
  Text got;
  RTC::OutPort<Text> out{"out", sent};
  RTC::InPort<Text> in{"in", got};

  void send(const std::string& s) {
    sent.data = s.c_str();
    ASSERT_TRUE(out.write());
  }
};

TEST(DataPorts, WithoutConnectionNothingIsSentOrRead) {
  TextPair p;
  p.got.data = "untouched";
  p.sent.data = "x";
  EXPECT_FALSE(p.out.write());
  EXPECT_FALSE(p.in.isNew());
  EXPECT_TRUE(p.in.isEmpty());
  EXPECT_FALSE(p.in.read());
  EXPECT_EQ(text(p.got), "untouched");
}

TEST(DataPorts, ConnectionNeverWrittenReadsNothing) {
  TextPair p;
  ASSERT_TRUE(RTC::connectPorts(p.out, p.in));
  p.got.data = "untouched";
  EXPECT_FALSE(p.in.isNew());
  EXPECT_TRUE(p.in.isEmpty());
  EXPECT_FALSE(p.in.read());
  EXPECT_EQ(text(p.got), "untouched");
}

TEST(DataPorts, DrainedConnectionReadsBackTheLastValue) {
  TextPair p;
  ASSERT_TRUE(RTC::connectPorts(p.in, p.out)) << "either argument order";
  p.send("one");
  EXPECT_TRUE(p.in.isNew());
  EXPECT_FALSE(p.in.isEmpty());
  ASSERT_TRUE(p.in.read());
  EXPECT_EQ(text(p.got), "one");
  EXPECT_FALSE(p.in.isNew());
  EXPECT_TRUE(p.in.read()) << "readback";
  EXPECT_EQ(text(p.got), "one");
}

struct OverflowCase {
  const char* key;
  const char* length;
  std::size_t kept;
};

// clang-format off
// property key              value    values kept of 12 written
const OverflowCase kOverflowCases[] = {
    {"",                       "",      8},
    {"buffer.length",          "1",     1},
    {"buffer.length",          "3",     3},
    {"dataport.buffer.length", "5",     5},
    {"buffer.length",          "20",    12},
    {"buffer.length",          "0",     8},
    {"buffer.length",          "abc",   8},
    {"buffer.length",          "65536", 12},
    {"buffer.length",          "99999999999", 8},
};
// clang-format on

TEST(DataPorts, FullBufferDropsTheOldestValue) {
  for (const OverflowCase& c : kOverflowCases) {
    SCOPED_TRACE(std::string(c.key) + "=" + c.length);
    TextPair p;
    coil::Properties props;
    if (c.key[0] != '\0') {
      props.setProperty(c.key, c.length);
    }
    testing::internal::CaptureStderr();
    ASSERT_TRUE(RTC::connectPorts(p.out, p.in, props));
    std::string err = testing::internal::GetCapturedStderr();
    const std::string length = c.length;
    EXPECT_EQ(err.empty(), length != "0" && length != "abc" && length != "99999999999") << err;
    constexpr int kWritten = 12;
    for (int i = 0; i < kWritten; ++i) {
      p.send(std::to_string(i));
    }
    EXPECT_EQ(p.in.bufferedCount(), c.kept);
    for (std::size_t i = kWritten - c.kept; i < static_cast<std::size_t>(kWritten); ++i) {
      ASSERT_TRUE(p.in.read());
      EXPECT_EQ(text(p.got), std::to_string(i));
    }
    EXPECT_FALSE(p.in.isNew());
  }
}

TEST(DataPorts, EveryConnectionOfAnOutPortGetsEachValue) {
  Text sent;
  Text a;
  Text b;
  RTC::OutPort<Text> out("out", sent);
  RTC::InPort<Text> inA("a", a);
  RTC::InPort<Text> inB("b", b);
  ASSERT_TRUE(RTC::connectPorts(out, inA));
  ASSERT_TRUE(RTC::connectPorts(out, inB));
  sent.data = "v";
  ASSERT_TRUE(out.write());
  ASSERT_TRUE(inA.read());
  ASSERT_TRUE(inB.read());
  EXPECT_EQ(text(a), "v");
  EXPECT_EQ(text(b), "v");
}

TEST(DataPorts, AnInPortReadsItsFirstConnectionOnly) {
  Text first;
  Text second;
  Text got;
  RTC::OutPort<Text> outFirst("first", first);
  RTC::OutPort<Text> outSecond("second", second);
  RTC::InPort<Text> in("in", got);
  ASSERT_TRUE(RTC::connectPorts(outFirst, in));
  ASSERT_TRUE(RTC::connectPorts(outSecond, in));
  second.data = "from second";
  ASSERT_TRUE(outSecond.write());
  EXPECT_FALSE(in.isNew());
  first.data = "from first";
  ASSERT_TRUE(outFirst.write());
  ASSERT_TRUE(in.read());
  EXPECT_EQ(text(got), "from first");
  EXPECT_FALSE(in.isNew());
}

TEST(DataPorts, ConnectionsThatDoNotFitAreRefusedWithALine) {
  Text t;
  RTC::MultiCameraImages m;
  RTC::OutPort<Text> textOut("text_out", t);
  RTC::OutPort<Text> otherOut("other_out", t);
  RTC::InPort<Text> textIn("text_in", t);
  RTC::InPort<Text> otherIn("other_in", t);
  RTC::InPort<RTC::MultiCameraImages> imagesIn("images_in", m);
  EXPECT_EQ(textOut.dataType(), "IDL:RTC/TimedString:1.0");
  EXPECT_EQ(imagesIn.dataType(), "IDL:RTC/MultiCameraImages:1.0");

  struct Refusal {
    const char* what;
    RTC::PortBase& a;
    RTC::PortBase& b;
  };
  const Refusal refusals[] = {
      {"other data type", textOut, imagesIn},
      {"two OutPorts", textOut, otherOut},
      {"two InPorts", textIn, otherIn},
  };
  for (const Refusal& r : refusals) {
    SCOPED_TRACE(r.what);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(RTC::connectPorts(r.a, r.b));
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find(r.a.getName()), std::string::npos) << err;
    EXPECT_NE(err.find(r.b.getName()), std::string::npos) << err;
  }
  ASSERT_TRUE(RTC::connectPorts(textOut, textIn));
  testing::internal::CaptureStderr();
  EXPECT_FALSE(RTC::connectPorts(textIn, textOut)) << "the same pair twice";
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(textOut.connectionCount(), 1u);
}

TEST(DataPorts, DisconnectionEndsDelivery) {
  TextPair p;
  ASSERT_TRUE(RTC::connectPorts(p.out, p.in));
  p.send("kept");
  EXPECT_TRUE(RTC::disconnectPorts(p.in, p.out));
  EXPECT_FALSE(RTC::disconnectPorts(p.out, p.in)) << "already gone";
  EXPECT_FALSE(p.out.write());
  EXPECT_FALSE(p.in.isNew());
  EXPECT_FALSE(p.in.read());
}

TEST(DataPorts, ADestroyedPortLeavesItsPeersUnconnected) {
  Text sent;
  Text got;
  RTC::InPort<Text> in("in", got);
  {
    RTC::OutPort<Text> out("out", sent);
    ASSERT_TRUE(RTC::connectPorts(out, in));
    EXPECT_EQ(in.connectionCount(), 1u);
  }
  EXPECT_EQ(in.connectionCount(), 0u);
  RTC::OutPort<Text> out("out", sent);
  {
    RTC::InPort<Text> gone("gone", got);
    ASSERT_TRUE(RTC::connectPorts(out, gone));
  }
  EXPECT_EQ(out.connectionCount(), 0u);
  EXPECT_FALSE(out.write());
}

// Counts its copies; moves are free.
struct Counted {
  static std::atomic<int> copies;
  int value = 0;
  Counted() {}
  Counted(const Counted& o) : value(o.value) { ++copies; }
  Counted(Counted&& o) noexcept : value(o.value) {}
  Counted& operator=(const Counted& o) {
    value = o.value;
    ++copies;
    return *this;
  }
  Counted& operator=(Counted&& o) noexcept {
    value = o.value;
    return *this;
  }
};
std::atomic<int> Counted::copies{0};

TEST(DataPorts, WriteCopiesOncePerConnectionAndReadNever) {
  Counted sent;
  Counted a;
  Counted b;
  RTC::OutPort<Counted> out("out", sent);
  RTC::InPort<Counted> inA("a", a);
  RTC::InPort<Counted> inB("b", b);
  ASSERT_TRUE(RTC::connectPorts(out, inA));
  ASSERT_TRUE(RTC::connectPorts(out, inB));
  sent.value = 7;
  Counted::copies = 0;
  ASSERT_TRUE(out.write());
  EXPECT_EQ(Counted::copies, 2);
  Counted::copies = 0;
  ASSERT_TRUE(inA.read());
  ASSERT_TRUE(inB.read());
  EXPECT_EQ(Counted::copies, 0);
  EXPECT_EQ(a.value, 7);
  EXPECT_EQ(b.value, 7);
}

RTC::MultiCameraImages imageSet(CORBA::ULong images, CORBA::ULong bytes) {
  RTC::MultiCameraImages set;
  set.images.length(images);
  for (CORBA::ULong i = 0; i < images; ++i) {
    set.images[i].width = static_cast<CORBA::UShort>(i + 1);
    set.images[i].format = "rgb";
    set.images[i].pixels.length(bytes);
    set.images[i].pixels[0] = static_cast<CORBA::Octet>(i);
  }
  return set;
}

TEST(DataPorts, ReadHandsOverTheBufferedImagesWithoutCopying) {
  RTC::MultiCameraImages sent = imageSet(3, 1000);
  RTC::MultiCameraImages got;
  RTC::OutPort<RTC::MultiCameraImages> out("out", sent);
  RTC::InPort<RTC::MultiCameraImages> in("in", got);
  ASSERT_TRUE(RTC::connectPorts(out, in));
  ASSERT_TRUE(out.write());
  EXPECT_NE(sent.images.NP_data(), nullptr) << "the writer keeps its own set";
  ASSERT_TRUE(in.read());
  ASSERT_EQ(got.images.length(), 3u);
  EXPECT_NE(got.images.NP_data(), sent.images.NP_data());
  EXPECT_EQ(got.images[2].width, 3);
  EXPECT_EQ(got.images[2].pixels.length(), 1000u);
  EXPECT_EQ(got.images[2].pixels[0], 2);
  EXPECT_STREQ(got.images[2].format, "rgb");

  // relocate hands the buffers over: the same memory, the source empty.
  RTC::MultiCameraImages moved;
  const RTC::CameraImage* buffer = got.images.NP_data();
  RTC::detail::relocate(moved, got);
  EXPECT_EQ(moved.images.NP_data(), buffer);
  EXPECT_EQ(got.images.length(), 0u);
  RTC::CameraImage image;
  const CORBA::Octet* pixels = moved.images[0].pixels.NP_data();
  const char* format = moved.images[0].format;
  RTC::detail::relocate(image, moved.images[0]);
  EXPECT_EQ(image.pixels.NP_data(), pixels);
  EXPECT_EQ(static_cast<const char*>(image.format), format);
  EXPECT_EQ(moved.images[0].pixels.length(), 0u);
}

TEST(DataPorts, OneWriterAndOneReaderThreadSeeValuesInOrder) {
  Text sent;
  Text got;
  RTC::OutPort<Text> out("out", sent);
  RTC::InPort<Text> in("in", got);
  ASSERT_TRUE(RTC::connectPorts(out, in));
  constexpr int kValues = 5000;
  std::atomic<bool> done{false};
  std::thread writer([&] {
    for (int i = 0; i < kValues; ++i) {
      sent.data = std::to_string(i).c_str();
      out.write();
    }
    done = true;
  });
  int last = -1;
  bool ordered = true;
  while (true) {
    bool finished = done;
    while (in.isNew()) {
      ASSERT_TRUE(in.read());
      int v = std::stoi(text(got));
      ordered = ordered && v > last;
      last = v;
    }
    if (finished) {
      break;
    }
    std::this_thread::yield();
  }
  writer.join();
  EXPECT_TRUE(ordered);
  EXPECT_EQ(last, kValues - 1);
}

TEST(DataPorts, ConnectionsMayChangeWhileBothSidesRun) {
  Text sent;
  Text got;
  RTC::OutPort<Text> out("out", sent);
  RTC::InPort<Text> in("in", got);
  std::atomic<bool> stop{false};
  sent.data = "v";
  std::thread writer([&] {
    while (!stop) {
      out.write();
    }
  });
  std::thread reader([&] {
    while (!stop) {
      in.read();
    }
  });
  for (int i = 0; i < 2000; ++i) {
    ASSERT_TRUE(RTC::connectPorts(out, in));
    ASSERT_TRUE(RTC::disconnectPorts(out, in));
  }
  stop = true;
  writer.join();
  reader.join();
  EXPECT_EQ(out.connectionCount(), 0u);
  EXPECT_EQ(in.connectionCount(), 0u);
}

class Owner : public RTC::DataFlowComponentBase {
 public:
  Owner() : RTC::DataFlowComponentBase(nullptr) {}
};

TEST(ComponentPorts, RegistrationKeepsOrderAndRefusesDuplicates) {
  Owner comp;
  Owner other;
  Text t;
  RTC::InPort<Text> in("in", t);
  RTC::OutPort<Text> out("out", t);
  RTC::InPort<Text> sameName("in", t);
  EXPECT_TRUE(comp.addOutPort("out", out));
  EXPECT_TRUE(comp.addInPort("in", in));
  EXPECT_FALSE(comp.addInPort("in", sameName));
  EXPECT_FALSE(comp.addPort(in));
  EXPECT_FALSE(other.addPort(out)) << "owned by another component";
  ASSERT_EQ(comp.getPorts().size(), 2u);
  EXPECT_EQ(comp.getPorts()[0], &out);
  EXPECT_EQ(comp.getPorts()[1], &in);
  EXPECT_EQ(comp.findPort("in"), &in);
  EXPECT_EQ(comp.findPort("nothing"), nullptr);
  EXPECT_EQ(in.getOwner(), &comp);
  EXPECT_EQ(sameName.getOwner(), nullptr);
  EXPECT_TRUE(comp.removePort(in));
  EXPECT_EQ(in.getOwner(), nullptr);
  EXPECT_EQ(comp.findPort("in"), nullptr);
}

}  // namespace
