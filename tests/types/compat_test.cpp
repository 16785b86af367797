// The OpenRTM-aist 1.1 helpers components call: name-value lists, CORBA
// sequences, coil's time values and asynchronous calls, the factory
// templates and time stamps.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <coil/Async.h>
#include <coil/Time.h>
#include <coil/TimeValue.h>
#include <rtm/CORBA_SeqUtil.h>
#include <rtm/DataFlowComponentBase.h>
#include <rtm/ExecutionContextBase.h>
#include <rtm/Manager.h>
#include <rtm/NVUtil.h>
#include <rtm/OutPort.h>
#include <rtm/idl/BasicDataTypeSkel.h>

namespace {

// Puts a number between two strings, so the tests have an entry that the string helpers must treat
// differently.
SDOPackage::NVList sampleList() {
  SDOPackage::NVList nv;
  CORBA_SeqUtil::push_back(nv, NVUtil::newNV("dataport.interface_type", "corba_cdr"));
  CORBA_SeqUtil::push_back(nv, NVUtil::newNV("count", CORBA::Long(3)));
  CORBA_SeqUtil::push_back(nv, NVUtil::newNV("dataport.dataflow_type", "push"));
  return nv;
}

TEST(NVUtil, FindsTestsAndPrintsEntries) {
  SDOPackage::NVList nv = sampleList();
  EXPECT_EQ(NVUtil::find_index(nv, "count"), 1);
  EXPECT_EQ(NVUtil::find_index(nv, "nosuch"), -1);
  CORBA::Long count = 0;
  EXPECT_TRUE(NVUtil::find(nv, "count") >>= count);
  EXPECT_EQ(count, 3);
  EXPECT_THROW(NVUtil::find(nv, "nosuch"), std::string);
  EXPECT_TRUE(NVUtil::isString(nv, "dataport.dataflow_type"));
  EXPECT_FALSE(NVUtil::isString(nv, "count"));
  EXPECT_TRUE(NVUtil::isStringValue(nv, "dataport.dataflow_type", "push"));
  EXPECT_FALSE(NVUtil::isStringValue(nv, "dataport.dataflow_type", "pull"));
  EXPECT_EQ(NVUtil::toString(nv, "dataport.interface_type"), "corba_cdr");
  // For one entry a non-string value reads as an empty string; the listing of the whole list below
  // says so in words.
  EXPECT_EQ(NVUtil::toString(nv, "count"), "");
  EXPECT_EQ(NVUtil::toString(nv),
            "dataport.interface_type: corba_cdr\ncount: not a string value\n"
            "dataport.dataflow_type: push\n");
}

TEST(NVUtil, AppendsStringValuesOnceAndCopiesPropertiesBothWays) {
  SDOPackage::NVList nv = sampleList();
  EXPECT_TRUE(NVUtil::appendStringValue(nv, "dataport.dataflow_type", "pull"));
  // push is already in the list, so the value stays push,pull, yet the call still reports success.
  EXPECT_TRUE(NVUtil::appendStringValue(nv, "dataport.dataflow_type", "push"));
  EXPECT_EQ(NVUtil::toString(nv, "dataport.dataflow_type"), "push,pull");
  EXPECT_TRUE(NVUtil::appendStringValue(nv, "new", "x"));
  EXPECT_EQ(NVUtil::toString(nv, "new"), "x");
  EXPECT_FALSE(NVUtil::appendStringValue(nv, "count", "4")) << "not a string entry";

  // Strings only go to properties; properties come back as strings.
  coil::Properties prop = NVUtil::toProperties(nv);
  EXPECT_EQ(prop.getProperty("dataport.interface_type"), "corba_cdr");
  EXPECT_EQ(prop.findNode("count"), nullptr);
  SDOPackage::NVList back;
  CORBA_SeqUtil::push_back(back, NVUtil::newNV("old", "dropped"));
  // Replaces what the list held: old goes, although prop has nothing by that name.
  NVUtil::copyFromProperties(back, prop);
  EXPECT_EQ(NVUtil::find_index(back, "old"), -1);
  EXPECT_EQ(NVUtil::toString(back, "dataport.dataflow_type"), "push,pull");
  EXPECT_EQ(NVUtil::toString(back, "new"), "x");

  SDOPackage::NVList both = sampleList();
  NVUtil::append(both, back);
  // back lacks count, so it has one entry fewer than nv's four. append() does not merge names both
  // lists hold, which gives 3 + 3 = 6.
  EXPECT_EQ(both.length(), nv.length() - 1 + 3);
}

std::string joined(const CORBA::LongSeq& seq) {
  std::string s;
  CORBA_SeqUtil::for_each(seq, [&s](CORBA::Long v) { s += std::to_string(v) + ' '; });
  return s;
}

TEST(CORBA_SeqUtil, EditsSequencesInPlace) {
  CORBA::LongSeq seq;
  for (CORBA::Long v : {1, 2, 3}) {
    CORBA_SeqUtil::push_back(seq, v);
  }
  CORBA::Long nine = 9;
  CORBA_SeqUtil::insert(seq, nine, 1);
  EXPECT_EQ(joined(seq), "1 9 2 3 ");
  CORBA::Long last = 7;
  CORBA_SeqUtil::insert(seq, last, 100);
  EXPECT_EQ(joined(seq), "1 9 2 3 7 ");
  CORBA_SeqUtil::erase(seq, 0);
  CORBA_SeqUtil::erase(seq, seq.length());  // past the end: nothing
  EXPECT_EQ(joined(seq), "9 2 3 7 ");
  auto even = [](CORBA::Long v) { return v % 2 == 0; };
  EXPECT_EQ(CORBA_SeqUtil::find(seq, even), 1);
  CORBA_SeqUtil::erase_if(seq, even);
  EXPECT_EQ(joined(seq), "9 3 7 ");
  EXPECT_EQ(CORBA_SeqUtil::find(seq, even), -1);
  // Source and target are the same sequence, so the helper must stop at the three elements present
  // at the start, not at the growing end.
  CORBA_SeqUtil::push_back_list(seq, seq);
  EXPECT_EQ(joined(seq), "9 3 7 9 3 7 ");
  CORBA_SeqUtil::clear(seq);
  EXPECT_EQ(seq.length(), 0u);
}

TEST(CoilTime, TimeValuesKeepOneSignAndWholeMicroseconds) {
  struct Case {
    coil::TimeValue value;
    long sec, usec;
  };
  // Fractions round to the nearest microsecond: 0.4 becomes 0 and 0.6 becomes 1. Rounding can
  // carry, as 2.9999996 becomes 3 s and 0 us. Parts of opposite sign are merged, so 1 s and
  // -500000 us become 0 s and 500000 us, and 2500000 us spills into 2 s and 500000 us.
  const Case cases[] = {
      {coil::TimeValue(1.5), 1, 500000},
      {coil::TimeValue(-1.5), -1, -500000},
      {coil::TimeValue(0.0000004), 0, 0},
      {coil::TimeValue(0.0000006), 0, 1},
      {coil::TimeValue(2.9999996), 3, 0},
      {coil::TimeValue(1, -500000), 0, 500000},
      {coil::TimeValue(-1, 500000), 0, -500000},
      {coil::TimeValue(0, 2500000), 2, 500000},
      {coil::TimeValue(1, 200000) - coil::TimeValue(0, 700000), 0, 500000},
      {coil::TimeValue(0, 600000) + coil::TimeValue(0, 700000), 1, 300000},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.value.sec(), c.sec) << static_cast<double>(c.value);
    EXPECT_EQ(c.value.usec(), c.usec) << static_cast<double>(c.value);
  }
  // The seconds part of -0.25 is 0, so the sign has to come from the microseconds.
  EXPECT_EQ(coil::TimeValue(-0.25).sign(), -1);
  EXPECT_EQ(coil::TimeValue(0.0).sign(), 0);
  EXPECT_DOUBLE_EQ(static_cast<double>(coil::TimeValue(2, 250000)), 2.25);
}

TEST(CoilTime, TimestampsComeFromTheWallClock) {
  RTC::TimedLong value{};
  const double before = coil::gettimeofday();
  setTimestamp(value);
  const double after = coil::gettimeofday();
  const double stamp = value.tm.sec + value.tm.nsec / 1e9;
  // A double holding seconds since 1970 resolves about a quarter of a microsecond, so the bounds
  // allow one microsecond for rounding.
  EXPECT_GE(stamp, before - 1e-6);
  EXPECT_LE(stamp, after + 1e-6);
  // The clock counts microseconds, so the nanoseconds are whole thousands.
  EXPECT_EQ(value.tm.nsec % 1000u, 0u);
}

// Waits in its call until released; counts its calls.
struct Gate {
  std::mutex mutex;
  // Signals both ways: the call has started, and the gate has opened. Each side therefore waits
  // with a condition of its own.
  std::condition_variable changed;
  bool open = false;
  int calls = 0;
};

struct Pass {
  void operator()(Gate* gate) const {
    std::unique_lock<std::mutex> lock(gate->mutex);
    ++gate->calls;
    // Tells the test that the call is running; the wait that follows gives up the mutex, which
    // lets the test see calls and set open.
    gate->changed.notify_all();
    gate->changed.wait(lock, [gate] { return gate->open; });
  }
};

// Polls for about five seconds, 1000 times 5 ms, and asks once more at the end so that a result
// during the last sleep counts. done is called repeatedly and must not change what it checks.
bool waitFor(const std::function<bool()>& done) {
  for (int i = 0; i < 1000 && !done(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return done();
}

TEST(CoilAsync, CallsOnceInAThreadOfItsOwn) {
  Gate gate;
  coil::Async* call = coil::AsyncInvoker(&gate, Pass());
  call->invoke();
  {
    // The block ends the lock before the next step, since the gate is opened under the same mutex
    // further down. Waiting for calls to be 1 makes sure that the second invoke() meets a running
    // call.
    std::unique_lock<std::mutex> lock(gate.mutex);
    ASSERT_TRUE(gate.changed.wait_for(lock, std::chrono::seconds(5), [&] { return gate.calls == 1; }));
  }
  call->invoke();  // running: nothing
  EXPECT_FALSE(call->finished());
  {
    std::lock_guard<std::mutex> lock(gate.mutex);
    gate.open = true;
    gate.changed.notify_all();
  }
  ASSERT_TRUE(waitFor([call] { return call->finished(); }));
  EXPECT_EQ(gate.calls, 1);
  delete call;

  // auto_delete: the call deletes itself once it has returned (checked
  // under AddressSanitizer).
  std::atomic<int> done{0};
  auto count = [](std::atomic<int>* n) { ++*n; };
  coil::AsyncInvoker(&done, count, true)->invoke();
  // The object may already be gone, so the test watches the counter instead of asking finished().
  ASSERT_TRUE(waitFor([&done] { return done.load() == 1; }));
}

bool g_deleted = false;

class Made : public RTC::DataFlowComponentBase {
 public:
  explicit Made(RTC::Manager* manager) : RTC::DataFlowComponentBase(manager) {}
  ~Made() override { g_deleted = true; }
};

TEST(Factory, CreateMakesTheTypeAndDeleteDeletesThroughTheBase) {
  RTC::RtcNewFunc create = RTC::Create<Made>;
  RTC::RtcDeleteFunc remove = RTC::Delete<Made>;
  RTC::RtcBase* made = create(nullptr);
  EXPECT_NE(dynamic_cast<Made*>(made), nullptr);
  g_deleted = false;
  remove(made);
  // remove() takes an RtcBase pointer, so this holds only if deletion reaches the derived
  // destructor.
  EXPECT_TRUE(g_deleted);
  // A profile table as a component's module gives it, as defaults.
  static const char* table[] = {"implementation_id", "Made", "type_name", " Made ", ""};
  // Names and values alternate, and the empty string ends the table. Blanks around a value are
  // dropped, and getProperty() falls back to the default as no value was set.
  RTC::Properties profile(table);
  EXPECT_EQ(profile.getProperty("type_name"), "Made");
  EXPECT_EQ(profile.getDefault("type_name"), "Made");
}

struct Seen : RTC::OnWrite<RTC::TimedLong>, RTC::OnRead<RTC::TimedLong> {
  std::vector<long> written;
  int reads = 0;
  void operator()(const RTC::TimedLong& value) override { written.push_back(value.data); }
  void operator()() override { ++reads; }
};

// Both bases declare the same call operator, so the one override serves writes and reads alike.
struct Times : RTC::OnWriteConvert<RTC::TimedLong>, RTC::OnReadConvert<RTC::TimedLong> {
  explicit Times(long k) : factor(k) {}
  long factor;
  RTC::TimedLong operator()(const RTC::TimedLong& value) override {
    RTC::TimedLong out = value;
    out.data = static_cast<CORBA::Long>(value.data * factor);
    return out;
  }
};

TEST(PortCallbacks, SeeAndConvertEachWriteAndRead) {
  RTC::TimedLong sent{};
  RTC::TimedLong got{};
  RTC::OutPort<RTC::TimedLong> out("out", sent);
  RTC::InPort<RTC::TimedLong> in("in", got);
  EXPECT_STREQ(out.name(), "out");
  EXPECT_STREQ(in.name(), "in");
  ASSERT_TRUE(RTC::connectPorts(out, in));
  Seen seen;
  Times twice(2);
  Times negated(-1);
  out.setOnWrite(&seen);
  out.setOnWriteConvert(&twice);
  in.setOnRead(&seen);
  in.setOnReadConvert(&negated);
  sent.data = 21;
  // 21 is doubled to 42 on its way out and negated to -42 when read.
  ASSERT_TRUE(out.write());
  EXPECT_EQ(sent.data, 21) << "the bound variable stays as written";
  ASSERT_TRUE(in.read());
  EXPECT_EQ(got.data, -42);
  EXPECT_TRUE(in.read()) << "read back";
  EXPECT_EQ(got.data, -42) << "a value read back is not converted again";
  in.update();
  // The write callback gets the value before conversion, 21 rather than 42.
  EXPECT_EQ(seen.written, std::vector<long>{21});
  // Two read() calls and one update() make three, so the callback also runs when no new value
  // arrived.
  EXPECT_EQ(seen.reads, 3);
}

class Helped : public RTC::DataFlowComponentBase {
 public:
  explicit Helped(RTC::Manager* manager)
      : RTC::DataFlowComponentBase(manager), m_inIn("in", m_in), m_outOut("out", m_out) {}
  RTC::ReturnCode_t onInitialize() override {
    registerInPort("in", m_inIn);
    registerOutPort("out", m_outOut);
    return RTC::RTC_OK;
  }
  // Declared ahead of the ports bound to them, because members are constructed in declaration
  // order.
  RTC::TimedLong m_in, m_out;
  RTC::InPort<RTC::TimedLong> m_inIn;
  RTC::OutPort<RTC::TimedLong> m_outOut;
};

TEST(ComponentHelpers, ProfileTextsRatesStatesAndPorts) {
  static const char* table[] = {"implementation_id", "Helped", "type_name", "Helped",
                               "description", "helper check", "version", "2.1",
                               "vendor", "examples", "category", "test", ""};
  RTC::Manager& manager = RTC::Manager::instance();
  RTC::Properties profile(table);
  ASSERT_TRUE(manager.registerFactory(profile, RTC::Create<Helped>, RTC::Delete<Helped>));
  auto* comp = dynamic_cast<Helped*>(manager.createComponent("Helped"));
  ASSERT_NE(comp, nullptr);
  EXPECT_STREQ(comp->getDescription(), "helper check");
  EXPECT_STREQ(comp->getVersion(), "2.1");
  EXPECT_STREQ(comp->getVendor(), "examples");
  EXPECT_STREQ(comp->getCategory(), "test");
  coil::Properties more;
  more.setProperty("vendor", "other");
  comp->setProperties(more);
  EXPECT_STREQ(comp->getVendor(), "other");
  EXPECT_EQ(comp->getPorts().size(), 2u);
  EXPECT_TRUE(comp->removeInPort(comp->m_inIn));
  EXPECT_FALSE(comp->removeInPort(comp->m_inIn));
  EXPECT_TRUE(comp->removeOutPort(comp->m_outOut));

  EXPECT_TRUE(comp->setExecutionRate(0, 25.0) == RTC::RTC_OK);
  EXPECT_DOUBLE_EQ(comp->getExecutionRate(0), 25.0);
  // No context has the id 7: asking for its rate yields 0.0, while changing it or activating there
  // is an error.
  EXPECT_DOUBLE_EQ(comp->getExecutionRate(7), 0.0);
  EXPECT_EQ(comp->setExecutionRate(7, 1.0), RTC::RTC_ERROR);
  EXPECT_EQ(comp->activate(7), RTC::RTC_ERROR);
  RTC::ExecutionContextBase* ec = comp->getExecutionContextBase(0);
  ASSERT_NE(ec, nullptr);
  ASSERT_EQ(comp->activate(0), RTC::RTC_OK);
  // Runs a cycle of the context from this thread, so the new state can be checked without waiting.
  ec->tick();
  EXPECT_EQ(ec->get_component_state(comp), RTC::ACTIVE_STATE);
  EXPECT_EQ(comp->deactivate(0), RTC::RTC_OK);
  ec->tick();
  EXPECT_EQ(ec->get_component_state(comp), RTC::INACTIVE_STATE);
  EXPECT_EQ(comp->reset(0), RTC::PRECONDITION_NOT_MET) << "not in ERROR";
  EXPECT_TRUE(manager.deleteComponent(comp->getInstanceName()));
}

TEST(CoilProperties, PrintAsAnIndentedTree) {
  coil::Properties p;
  p.setProperty("interface_type", "corba_cdr");
  p.setProperty("serializer.cdr.endian", "little,big");
  p.setProperty("provider", "");
  std::ostringstream out;
  out << p;
  // A dotted key makes one level for each part. serializer and cdr only lead to a child and print
  // without a colon, while provider has an empty value of its own and prints with one. Entries
  // keep the order in which they were set.
  EXPECT_EQ(out.str(),
            "- interface_type: corba_cdr\n- serializer\n  - cdr\n    - endian: little,big\n"
            "- provider: \n");
}

}  // namespace
