// Data ports and their connections: buffering, overwrite-oldest, readback,
// fan-out, refusals, copies and two threads.
#include <algorithm>
#include <atomic>
#include <cstring>
#include <deque>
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

// Copies the characters into a std::string, so that EXPECT_EQ compares contents and not pointers.
std::string text(const Text& t) { return static_cast<const char*>(t.data); }

// The ports are bound to the two variables: write() sends what sent holds and read() fills got.
// The variables are declared first so that they exist before the ports and are destroyed after
// them.
struct TextPair {
  Text sent;
  Text got;
  RTC::OutPort<Text> out{"out", sent};
  RTC::InPort<Text> in{"in", got};

  void send(const std::string& s) {
    // Assigning a const char* to a CORBA string member copies the characters, so s need not
    // outlive the call.
    sent.data = s.c_str();
    // A fatal failure leaves only this helper, not the test that called it; the caller's own
    // checks go on.
    ASSERT_TRUE(out.write());
  }
};

// With no connection both directions report false, and a read that fails must leave the variable
// as it was.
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

// Being connected is not enough to read: until the first value arrives there is nothing to fall
// back on, unlike in the drained connection tested next.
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
  // isNew and read answer different questions. Once drained, isNew is false while read still
  // succeeds with the last value, so a loop that wants each value once must test isNew.
  EXPECT_FALSE(p.in.isNew());
  EXPECT_TRUE(p.in.read()) << "readback";
  EXPECT_EQ(text(p.got), "one");
}

// One row: a property for the connection, its text, and how many of the twelve values written must
// still be there. A row without a key connects with the defaults.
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
    // The first row sets no property at all, which makes it the check of the default length, 8.
    if (c.key[0] != '\0') {
      props.setProperty(c.key, c.length);
    }
    testing::internal::CaptureStderr();
    ASSERT_TRUE(RTC::connectPorts(p.out, p.in, props));
    std::string err = testing::internal::GetCapturedStderr();
    const std::string length = c.length;
    // Exactly the three lengths that cannot be used print something, and their rows expect the
    // default of 8. 65536 is accepted in silence.
    EXPECT_EQ(err.empty(), length != "0" && length != "abc" && length != "99999999999") << err;
    constexpr int kWritten = 12;
    for (int i = 0; i < kWritten; ++i) {
      p.send(std::to_string(i));
    }
    EXPECT_EQ(p.in.bufferedCount(), c.kept);
    // The survivors are the newest values in the order written. With three kept, i runs over 9, 10
    // and 11; with a length of 20 nothing is dropped and it starts at 0.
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
  // One write serves both connections. Each has a buffer of its own, so reading at inA takes
  // nothing away from inB.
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
  // A value is waiting on the second connection, but the port looks only at its first one, so it
  // reports nothing new.
  EXPECT_FALSE(in.isNew());
  first.data = "from first";
  ASSERT_TRUE(outFirst.write());
  ASSERT_TRUE(in.read());
  EXPECT_EQ(text(got), "from first");
  // Still false once the first connection is drained: the port does not move on to the second.
  EXPECT_FALSE(in.isNew());
}

TEST(DataPorts, ConnectionsThatDoNotFitAreRefusedWithALine) {
  Text t;
  RTC::MultiCameraImages m;
  // All Text ports share one variable, which is harmless because no value is sent in this test.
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
  // The first pair has an output and an input but different data types; the other two agree on the
  // type and clash in direction. Each pair fails for one reason only.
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
  // The ports are swapped compared with the first connection, so the pair is recognised whichever
  // way round it is given.
  EXPECT_FALSE(RTC::connectPorts(textIn, textOut)) << "the same pair twice";
  // Ends the capture so that later output reaches the console again; the text itself is not
  // checked.
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(textOut.connectionCount(), 1u);
}

TEST(DataPorts, DisconnectionEndsDelivery) {
  TextPair p;
  ASSERT_TRUE(RTC::connectPorts(p.out, p.in));
  p.send("kept");
  EXPECT_TRUE(RTC::disconnectPorts(p.in, p.out));
  // Only the call that removes the connection reports true, again in either argument order.
  EXPECT_FALSE(RTC::disconnectPorts(p.out, p.in)) << "already gone";
  EXPECT_FALSE(p.out.write());
  // The value "kept" was never read and goes away with the connection. There is no readback
  // either, since the port has no connection to read from.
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
  // The surviving output behaves as if it had never been connected. A stale entry would make it
  // write into a destroyed port's connection.
  EXPECT_FALSE(out.write());
}

// Counts its copies; moves are free.
struct Counted {
  // Shared by all instances, so copies made inside the ports are counted too.
  static std::atomic<int> copies;
  int value = 0;
  Counted() {}
  Counted(const Counted& o) : value(o.value) { ++copies; }
  // Does not touch the counter, which lets the test tell a value that was handed over from one
  // that was duplicated.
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
  // Reset after the connections are made, so that only what write() does is counted.
  Counted::copies = 0;
  ASSERT_TRUE(out.write());
  // Two connections, two copies: the writer keeps its value, so each buffer needs its own.
  EXPECT_EQ(Counted::copies, 2);
  Counted::copies = 0;
  ASSERT_TRUE(inA.read());
  ASSERT_TRUE(inB.read());
  // A read moves or exchanges the buffered value into the variable, which is cheap even for large
  // images.
  EXPECT_EQ(Counted::copies, 0);
  EXPECT_EQ(a.value, 7);
  EXPECT_EQ(b.value, 7);
}

// Each image can be told from the others by its width, i + 1, and its first octet, i. bytes must
// be at least 1, because the first pixel is written without a check.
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

TEST(DataPorts, ReadHandsOverTheBufferedImagesAndTheirStorageCirculates) {
  RTC::MultiCameraImages sent = imageSet(3, 1000);
  RTC::MultiCameraImages got;
  RTC::OutPort<RTC::MultiCameraImages> out("out", sent);
  RTC::InPort<RTC::MultiCameraImages> in("in", got);
  ASSERT_TRUE(RTC::connectPorts(out, in));
  ASSERT_TRUE(out.write());
  // NP_data looks at the buffer without taking it over, so the sequence still owns it and these
  // addresses can be compared freely.
  EXPECT_NE(sent.images.NP_data(), nullptr) << "the writer keeps its own set";
  ASSERT_TRUE(in.read());
  ASSERT_EQ(got.images.length(), 3u);
  // A different address proves that writer and reader don't share storage, so either may change
  // its variable afterwards.
  EXPECT_NE(got.images.NP_data(), sent.images.NP_data());
  // Image 2 was built with width 2 + 1 and first octet 2, so these lines also check that the
  // images kept their order.
  EXPECT_EQ(got.images[2].width, 3);
  EXPECT_EQ(got.images[2].pixels.length(), 1000u);
  EXPECT_EQ(got.images[2].pixels[0], 2);
  EXPECT_STREQ(got.images[2].format, "rgb");

  // Each read gives the reader's previous pixels back to the connection, and
  // the next write fills them: two buffers take turns.
  std::vector<const CORBA::Octet*> seen;
  for (int i = 0; i < 6; ++i) {
    ASSERT_TRUE(out.write());
    ASSERT_TRUE(in.read());
    seen.push_back(got.images[0].pixels.NP_data());
  }
  // Addresses repeat with a period of two: if read 0 returns buffer A and read 1 buffer B, read 2
  // must return A again. A connection that allocated on each write would normally break the
  // pattern.
  for (std::size_t i = 2; i < seen.size(); ++i) {
    EXPECT_EQ(seen[i], seen[i - 2]) << "read " << i;
  }
  // Without this, a single shared buffer would satisfy the loop above as well.
  EXPECT_NE(seen[0], seen[1]);

  // exchange swaps the buffers themselves.
  RTC::MultiCameraImages other = imageSet(1, 10);
  // Both addresses are noted before the exchange, so the checks can show that the buffers changed
  // hands and no image was copied.
  const RTC::CameraImage* mine = got.images.NP_data();
  const RTC::CameraImage* theirs = other.images.NP_data();
  RTC::detail::exchange(got, other);
  EXPECT_EQ(got.images.NP_data(), theirs);
  EXPECT_EQ(other.images.NP_data(), mine);
  EXPECT_EQ(got.images.length(), 1u);
  EXPECT_EQ(other.images.length(), 3u);
  const CORBA::Octet* pixels = other.images[0].pixels.NP_data();
  const char* format = other.images[0].format;
  // The same for a single image: its pixels and its format string change places. other.images[0]
  // had 1000 octets and now has the 10 of the small set.
  RTC::detail::exchange(got.images[0], other.images[0]);
  EXPECT_EQ(got.images[0].pixels.NP_data(), pixels);
  // The cast compares the two addresses. Equal text in a fresh copy would not be enough.
  EXPECT_EQ(static_cast<const char*>(got.images[0].format), format);
  EXPECT_EQ(other.images[0].pixels.length(), 10u);
}

// One writer with two readers, each on its own connection, played against a
// model: every value each reader's variable must hold after each step.
// The writer and the readers change their own variables right after
// write() and read(); sets grow, shrink (a little, and below half) and
// change their number of images, so storage is reused, grown and replaced.
enum class Step { Write, ReadA, ReadB, ChangeWriter, ChangeReaderA };

// One move of the play. images and octets count only for Write; the other steps leave them at 0.
struct Play {
  Step step;
  CORBA::ULong images;  // Write: images in the set
  CORBA::ULong octets;  // Write: octets per image
};

// clang-format off
const Play kPlay[] = {
    {Step::Write, 3, 1000}, {Step::ReadA, 0, 0}, {Step::ReadB, 0, 0},
    {Step::Write, 3, 1000}, {Step::ChangeWriter, 0, 0}, {Step::ReadA, 0, 0},
    {Step::ChangeReaderA, 0, 0}, {Step::ReadA, 0, 0},   // readback keeps the change
    {Step::Write, 3, 1000}, {Step::Write, 3, 1000}, {Step::Write, 3, 1000},
    {Step::Write, 3, 1000}, {Step::ChangeWriter, 0, 0},
    {Step::ReadB, 0, 0}, {Step::ReadB, 0, 0},
    {Step::ReadA, 0, 0}, {Step::ChangeReaderA, 0, 0}, {Step::ReadA, 0, 0},
    {Step::ReadA, 0, 0}, {Step::ReadA, 0, 0}, {Step::ReadA, 0, 0},
    {Step::Write, 3, 4000}, {Step::Write, 3, 1500}, {Step::Write, 3, 1200},
    {Step::ReadA, 0, 0}, {Step::ReadA, 0, 0},
    {Step::Write, 1, 1000}, {Step::Write, 4, 1000}, {Step::Write, 0, 0},
    {Step::Write, 3, 0}, {Step::Write, 2, 9000},
    {Step::ReadA, 0, 0}, {Step::ChangeReaderA, 0, 0}, {Step::ReadA, 0, 0},
    {Step::ReadB, 0, 0}, {Step::ReadA, 0, 0}, {Step::ReadB, 0, 0},
    {Step::ReadA, 0, 0}, {Step::ReadB, 0, 0}, {Step::ReadA, 0, 0},
    {Step::ReadB, 0, 0}, {Step::ReadA, 0, 0}, {Step::ReadB, 0, 0},
    {Step::Write, 3, 1000}, {Step::ReadA, 0, 0}, {Step::ReadB, 0, 0},
};
// clang-format on

const char* const kFormats[] = {"rgb", "", "yuv422", "rgb"};

// Builds a set in which every field depends on the seed, so a leftover from an earlier set shows
// as a difference. The seed is also stored in tm.sec, where sameSet picks it up to name the set in
// its messages.
RTC::MultiCameraImages patternSet(CORBA::ULong images, CORBA::ULong octets, unsigned seed) {
  RTC::MultiCameraImages set;
  set.tm.sec = seed;
  set.images.length(images);
  for (CORBA::ULong i = 0; i < images; ++i) {
    RTC::CameraImage& image = set.images[i];
    image.width = static_cast<CORBA::UShort>(seed);
    image.height = static_cast<CORBA::UShort>(i);
    image.bpp = 24;
    // The format changes with set and image. With seed 1, image 1 takes index 2, "yuv422", and the
    // next set gives the same image "rgb", so a reused string has to change its length.
    image.format = kFormats[(seed + i) % 4];
    // Multiples of one half are exact in binary, which lets sameSet compare the values with ==.
    image.fDiv = seed * 0.5;
    image.pixels.length(octets);
    for (CORBA::ULong k = 0; k < octets; ++k) {
      // Truncated to one octet. With seed 1, image 2 and pixel 3 this is 31 + 14 + 3 = 48.
      // Consecutive sets differ by 31 in every position, so no old pixel can pass for a new one.
      image.pixels[k] = static_cast<CORBA::Octet>(seed * 31 + i * 7 + k);
    }
  }
  return set;
}

// What a user might do to a variable it holds: change every pixel, the
// format and the length.
void scribble(RTC::MultiCameraImages& set) {
  set.tm.nsec += 1;
  for (CORBA::ULong i = 0; i < set.images.length(); ++i) {
    RTC::CameraImage& image = set.images[i];
    image.format = "scribbled";
    for (CORBA::ULong k = 0; k < image.pixels.length(); ++k) {
      // Inverting the bits changes every octet whatever its value, so no pixel keeps its content
      // by chance.
      image.pixels[k] = static_cast<CORBA::Octet>(~image.pixels[k]);
    }
    // Comes after the loop, so that the pixels about to be cut off are changed too. The length
    // falls, from 1000 to 500 for instance, while the storage stays as large as it was.
    image.pixels.length(image.pixels.length() / 2);
  }
}

// Compares the contents field by field and names the first image that differs. The lengths are
// compared before the loop, which indexes both sets with the same i.
testing::AssertionResult sameSet(const RTC::MultiCameraImages& got,
                                 const RTC::MultiCameraImages& want) {
  if (got.tm.sec != want.tm.sec || got.tm.nsec != want.tm.nsec ||
      got.images.length() != want.images.length()) {
    return testing::AssertionFailure()
           << "set " << got.tm.sec << " with " << got.images.length() << " images, want set "
           << want.tm.sec << " with " << want.images.length();
  }
  for (CORBA::ULong i = 0; i < got.images.length(); ++i) {
    const RTC::CameraImage& g = got.images[i];
    const RTC::CameraImage& w = want.images[i];
    // The order of the conditions matters: memcmp runs only after the lengths are known to be
    // equal, and is skipped for an empty image, whose buffer may be null.
    const bool same = g.width == w.width && g.height == w.height && g.bpp == w.bpp &&
                      g.fDiv == w.fDiv && std::string(g.format) == std::string(w.format) &&
                      g.pixels.length() == w.pixels.length() &&
                      (w.pixels.length() == 0 ||
                       std::memcmp(g.pixels.NP_data(), w.pixels.NP_data(), w.pixels.length()) == 0);
    if (!same) {
      return testing::AssertionFailure() << "set " << want.tm.sec << ", image " << i << " differs";
    }
  }
  return testing::AssertionSuccess();
}

// The bound of the reuse rule: storage is at most twice what the value needs.
testing::AssertionResult storageFits(const RTC::MultiCameraImages& set) {
  for (CORBA::ULong i = 0; i < set.images.length(); ++i) {
    const auto& pixels = set.images[i].pixels;
    // An example from kPlay: storage of 4000 octets for a value of 1500 is too much, since 4000 >
    // 3000, so the connection must have replaced it. An image without pixels may keep no storage
    // at all.
    if (pixels.maximum() > 2 * pixels.length()) {
      return testing::AssertionFailure() << "image " << i << " keeps " << pixels.maximum()
                                         << " octets for " << pixels.length();
    }
  }
  return testing::AssertionSuccess();
}

// Pairs a real input port with a plain queue of copies that behaves as the connection should. var
// is declared before port, which is bound to it.
struct ModelReader {
  RTC::MultiCameraImages var{};
  RTC::InPort<RTC::MultiCameraImages> port;
  std::deque<RTC::MultiCameraImages> buffered;  // the model
  RTC::MultiCameraImages expected{};            // the model's var

  explicit ModelReader(const char* name) : port(name, var) {}

  void written(const RTC::MultiCameraImages& set, std::size_t length) {
    // The queue is full, so the oldest value makes room, as in the real buffer. With a length of 1
    // each write replaces the value before it.
    if (buffered.size() == length) {
      buffered.pop_front();
    }
    buffered.push_back(set);  // omniORB's own copy
  }

  void read() {
    // The result is ignored, because reading before the first value or after the last is a
    // legitimate step; the comparison after each step judges the outcome.
    port.read();
    // With nothing buffered, expected stays as it is, including any change made by scribble: a
    // readback leaves the reader's variable alone.
    if (!buffered.empty()) {
      expected = buffered.front();
      buffered.pop_front();
      // Checked only when a new value arrived. After a readback var may have been shortened by
      // scribble, which halves the length and keeps the storage.
      EXPECT_TRUE(storageFits(var));
    }
  }
};

TEST(DataPorts, ValuesStayIntactWhileTheirStorageIsReused) {
  // The play contains four writes in a row without a read, which overflow the lengths 1 to 3 and
  // fit into 8. The same steps thus exercise both dropping and plain queueing.
  for (std::size_t length : {1, 2, 3, 8}) {
    SCOPED_TRACE("buffer.length " + std::to_string(length));
    RTC::MultiCameraImages sent;
    RTC::OutPort<RTC::MultiCameraImages> out("out", sent);
    ModelReader a("a");
    ModelReader b("b");
    coil::Properties props;
    props.setProperty("buffer.length", std::to_string(length));
    ASSERT_TRUE(RTC::connectPorts(out, a.port, props));
    ASSERT_TRUE(RTC::connectPorts(out, b.port, props));
    unsigned seed = 0;
    for (std::size_t n = 0; n < sizeof kPlay / sizeof kPlay[0]; ++n) {
      SCOPED_TRACE("step " + std::to_string(n));
      const Play& p = kPlay[n];
      switch (p.step) {
        case Step::Write:
          // The seed grows with each write, so no two sets of one play are alike.
          sent = patternSet(p.images, p.octets, ++seed);
          ASSERT_TRUE(out.write());
          // The model takes its copy at once, before a later ChangeWriter can alter sent. If the
          // connection kept a reference to the writer's storage, that change would show up as a
          // difference.
          a.written(sent, length);
          b.written(sent, length);
          break;
        case Step::ReadA:
          a.read();
          break;
        case Step::ReadB:
          b.read();
          break;
        case Step::ChangeWriter:
          scribble(sent);
          break;
        case Step::ChangeReaderA:
          scribble(a.var);
          // The model's variable gets the same change as the real one, so they stay comparable and
          // the next readback must preserve it.
          scribble(a.expected);
          break;
      }
      // Both readers are compared after each step, even one that concerned only the writer or the
      // other reader. Storage shared by mistake is then caught at the very step that damages it.
      ASSERT_TRUE(sameSet(a.var, a.expected)) << "reader a";
      ASSERT_TRUE(sameSet(b.var, b.expected)) << "reader b";
    }
  }
}

// A reader's variable may borrow its buffers (a sequence that does not own
// them). Reading hands such a variable's storage to the connection, which
// must never write or free what it borrowed.
TEST(DataPorts, BorrowedBuffersOfAReaderAreNeverWrittenOrFreed) {
  constexpr CORBA::ULong kOctets = 64;
  // Declared before the ports and the variables, so the borrowed memory is destroyed after
  // everything that may still point to it.
  std::vector<CORBA::Octet> borrowed(kOctets, 0x5a);
  RTC::CameraImage borrowedImages[1];
  RTC::MultiCameraImages sent = imageSet(1, kOctets);
  RTC::MultiCameraImages got;
  RTC::OutPort<RTC::MultiCameraImages> out("out", sent);
  RTC::InPort<RTC::MultiCameraImages> in("in", got);
  ASSERT_TRUE(RTC::connectPorts(out, in));
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round == 0 ? "borrowed pixels" : "borrowed image list");
    if (round == 0) {
      got.images.length(1);
      // The last argument, false, leaves ownership with the vector: the sequence may use the
      // octets but must not free them.
      got.images[0].pixels.replace(kOctets, kOctets, borrowed.data(), false);
    } else {
      // In this round the list of images is borrowed as well as the pixels inside it, so an
      // exchange at either level meets storage it does not own.
      got.images.replace(1, 1, borrowedImages, false);
      borrowedImages[0].pixels.replace(kOctets, kOctets, borrowed.data(), false);
    }
    // A connection whose reader keeps up alternates between two storages, so four rounds bring the
    // borrowed one back to where a write would reuse it.
    for (int i = 0; i < 4; ++i) {
      ASSERT_TRUE(out.write());
      ASSERT_TRUE(in.read());
      // The value sent starts with octet 0, the borrowed buffer with 0x5a, so this shows that the
      // read delivered the sent pixels.
      EXPECT_EQ(got.images[0].pixels[0], 0);
    }
    EXPECT_EQ(std::count(borrowed.begin(), borrowed.end(), 0x5a), static_cast<long>(kOctets));
  }
  // Detaches the array's element from the vector's memory, leaving an empty sequence for the
  // array's destruction.
  borrowedImages[0].pixels.replace(0, 0, nullptr, true);
}

// Counts the octets held by Payloads, so a test can see what a connection
// keeps.
std::atomic<long> gPayloadOctets{0};

// A standard allocator that adds up the octets handed out and subtracts those returned. It keeps
// no state of its own; the total lives in the global counter.
template <class U>
struct CountingAllocator {
  using value_type = U;
  CountingAllocator() = default;
  // Containers may rebind an allocator to another element type, which needs this conversion.
  template <class V>
  CountingAllocator(const CountingAllocator<V>&) {}
  U* allocate(std::size_t n) {
    gPayloadOctets += static_cast<long>(n * sizeof(U));
    return std::allocator<U>().allocate(n);
  }
  // A container returns a block with the same n it asked for, so the counter goes back to its old
  // value once a block is freed.
  void deallocate(U* p, std::size_t n) {
    gPayloadOctets -= static_cast<long>(n * sizeof(U));
    std::allocator<U>().deallocate(p, n);
  }
  // Any instance can free what another allocated. This is what lets a vector pass its buffer on
  // when moved, without allocating again.
  bool operator==(const CountingAllocator&) const { return true; }
  bool operator!=(const CountingAllocator&) const { return false; }
};

// Copying one allocates and is counted; moving or exchanging it leaves the counter unchanged.
struct Payload {
  std::vector<char, CountingAllocator<char> > bytes;
};

TEST(DataPorts, StorageABurstLeftIdleIsFreed) {
  constexpr std::size_t kBig = 100000;
  constexpr std::size_t kSmall = 1000;
  Payload sent;
  Payload got;
  RTC::OutPort<Payload> out("out", sent);
  RTC::InPort<Payload> in("in", got);
  ASSERT_TRUE(RTC::connectPorts(out, in));  // buffer.length 8
  // Taken after connecting, so that the limits below measure only what the writes and reads add.
  const long before = gPayloadOctets;
  // Eight values of 100000 octets fill the buffer without dropping any, so the last one read is
  // number 7.
  for (int i = 0; i < 8; ++i) {
    sent.bytes.assign(kBig, static_cast<char>(i));
    ASSERT_TRUE(out.write());
  }
  while (in.isNew()) {
    ASSERT_TRUE(in.read());
  }
  EXPECT_EQ(got.bytes[0], 7);
  // All values have been read, yet at least 900000 octets are still held: reading alone gives no
  // storage back.
  EXPECT_GE(gPayloadOctets - before, static_cast<long>(9 * kBig)) << "8 slots and the reader";

  // A reader that keeps up needs two storages: its variable and one in the
  // connection. The six others go within two windows of idle writes.
  sent.bytes = decltype(sent.bytes)(kSmall, 's');
  // Each round writes and reads one small value, so the buffer never holds more than one and the
  // other storages count as idle. Two windows are allowed because the burst may end in the middle
  // of the first.
  for (std::size_t i = 0; i < 2 * RTC::detail::kIdleStorageWrites; ++i) {
    ASSERT_TRUE(out.write());
    ASSERT_TRUE(in.read());
  }
  EXPECT_EQ(got.bytes.size(), kSmall);
  // The limit is 2 * 100000 + 1000 octets: two large storages may stay in circulation, the
  // reader's and the connection's, next to the writer's own small value.
  EXPECT_LE(gPayloadOctets - before, static_cast<long>(2 * kBig + kSmall));

  // A steady lag of three values keeps its four storages in use: the values
  // read are the ones written.
  for (int i = 0; i < 3; ++i) {
    sent.bytes.assign(kSmall, static_cast<char>(i));
    ASSERT_TRUE(out.write());
  }
  // Starts with the values 0, 1 and 2 unread, so round i writes i and reads i - 3: the first
  // writes 3 and reads 0. It runs for three windows, long enough for a storage wrongly taken for
  // idle to be freed.
  for (int i = 3; i < 3 + 3 * static_cast<int>(RTC::detail::kIdleStorageWrites); ++i) {
    sent.bytes.assign(kSmall, static_cast<char>(i));
    ASSERT_TRUE(out.write());
    ASSERT_TRUE(in.read());
    ASSERT_EQ(got.bytes[0], static_cast<char>(i - 3));
  }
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
      // The temporary string lives until the end of the statement, and the assignment copies its
      // characters before that.
      sent.data = std::to_string(i).c_str();
      // The writer never waits for the reader, so a full buffer may drop values. The test
      // therefore asks for rising values, not for all 5000.
      out.write();
    }
    done = true;
  });
  int last = -1;
  bool ordered = true;
  while (true) {
    // Read before draining. If it is true here, all writes are over and the loop below finds
    // whatever is left. Asked after draining, it could miss values written in between.
    bool finished = done;
    while (in.isNew()) {
      ASSERT_TRUE(in.read());
      int v = std::stoi(text(got));
      // Strictly greater, so a value delivered twice counts as out of order too.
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
  // Overflow drops the oldest value, so the last one written, 4999, must arrive however far the
  // reader falls behind.
  EXPECT_EQ(last, kValues - 1);
}

// Sets of two sizes, every octet of set n equal to n: a reader thread must
// see whole sets in order, whether a write fills free storage or, on a full
// buffer, the oldest value's.
TEST(DataPorts, AReaderThreadSeesWholeImageSetsInOrder) {
  for (const char* length : {"1", "8"}) {
    SCOPED_TRACE(std::string("buffer.length ") + length);
    RTC::MultiCameraImages sent;
    RTC::MultiCameraImages got{};
    RTC::OutPort<RTC::MultiCameraImages> out("out", sent);
    RTC::InPort<RTC::MultiCameraImages> in("in", got);
    coil::Properties props;
    props.setProperty("buffer.length", length);
    ASSERT_TRUE(RTC::connectPorts(out, in, props));
    constexpr CORBA::ULong kSets = 3000;
    // Sizes follow the pattern 1000, 1000, 4096. The smaller is less than half the larger, so
    // storage is replaced as well as reused while the reader runs.
    auto octetsOf = [](CORBA::ULong n) -> CORBA::ULong { return n % 3 == 0 ? 4096 : 1000; };
    std::atomic<bool> done{false};
    std::thread writer([&] {
      for (CORBA::ULong n = 1; n <= kSets; ++n) {
        sent.tm.sec = n;
        sent.images.length(3);
        for (CORBA::ULong i = 0; i < 3; ++i) {
          sent.images[i].pixels.length(octetsOf(n));
          // The fill value repeats after 256 sets, but tm.sec carries the full number, and the
          // reader derives the expected octet and size from it.
          std::memset(sent.images[i].pixels.NP_data(), static_cast<int>(n & 0xff), octetsOf(n));
        }
        out.write();
      }
      done = true;
    });
    CORBA::ULong last = 0;
    bool whole = true;
    bool ordered = true;
    while (true) {
      // As in the test before, the flag is read first so that the final drain cannot miss a set.
      const bool finished = done;
      while (in.isNew()) {
        ASSERT_TRUE(in.read());
        const CORBA::ULong n = got.tm.sec;
        ordered = ordered && n > last;
        last = n;
        for (CORBA::ULong i = 0; i < got.images.length(); ++i) {
          const auto& pixels = got.images[i].pixels;
          // A set is whole if each image has the size belonging to its number and all of its
          // octets match. A buffer overwritten during the read would mix two fill values.
          whole = whole && pixels.length() == octetsOf(n) &&
                  std::count(pixels.NP_data(), pixels.NP_data() + pixels.length(),
                             static_cast<CORBA::Octet>(n & 0xff)) ==
                      static_cast<long>(pixels.length());
        }
        // Checked separately, because the loop runs over the images received and would accept a
        // set with none.
        whole = whole && got.images.length() == 3;
      }
      if (finished) {
        break;
      }
      std::this_thread::yield();
    }
    writer.join();
    EXPECT_TRUE(whole);
    EXPECT_TRUE(ordered);
    EXPECT_EQ(last, kSets);
  }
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
      // The result is ignored in both threads, since the connection comes and goes. Each thread
      // uses only its own variable, and sent was filled before they started.
      out.write();
    }
  });
  std::thread reader([&] {
    while (!stop) {
      in.read();
    }
  });
  // Each round must succeed in full, so a connection left over from the previous round would be
  // noticed as a refused duplicate.
  for (int i = 0; i < 2000; ++i) {
    ASSERT_TRUE(RTC::connectPorts(out, in));
    ASSERT_TRUE(RTC::disconnectPorts(out, in));
  }
  // Must come before the joins, as both threads loop until they see it.
  stop = true;
  writer.join();
  reader.join();
  EXPECT_EQ(out.connectionCount(), 0u);
  EXPECT_EQ(in.connectionCount(), 0u);
}

// The smallest component that can own ports; it runs without a manager.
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
  // The output is registered first, so the order checked below can only be that of registration,
  // not inputs before outputs.
  EXPECT_TRUE(comp.addOutPort("out", out));
  EXPECT_TRUE(comp.addInPort("in", in));
  // A different port under a name already taken. The call after it tries the very port that is
  // registered, and both are refused.
  EXPECT_FALSE(comp.addInPort("in", sameName));
  EXPECT_FALSE(comp.addPort(in));
  EXPECT_FALSE(other.addPort(out)) << "owned by another component";
  ASSERT_EQ(comp.getPorts().size(), 2u);
  EXPECT_EQ(comp.getPorts()[0], &out);
  EXPECT_EQ(comp.getPorts()[1], &in);
  EXPECT_EQ(comp.findPort("in"), &in);
  EXPECT_EQ(comp.findPort("nothing"), nullptr);
  EXPECT_EQ(in.getOwner(), &comp);
  // A refused registration must not leave an owner behind, or the port could no longer be added
  // elsewhere.
  EXPECT_EQ(sameName.getOwner(), nullptr);
  EXPECT_TRUE(comp.removePort(in));
  // Removal clears both directions: the port forgets its owner and the component no longer finds
  // the name.
  EXPECT_EQ(in.getOwner(), nullptr);
  EXPECT_EQ(comp.findPort("in"), nullptr);
}

}  // namespace
