// Connector listeners on connections within the process: which fire for
// what and in which order, what they are given, who deletes them.
#include <atomic>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <rtm/ConnectorListener.h>
#include <rtm/InPort.h>
#include <rtm/OutPort.h>
#include <rtm/idl/BasicDataTypeSkel.h>

#include "ListenerLog.h"

namespace {

using Text = RTC::TimedString;
using Lines = std::vector<std::string>;

// Copies the text into a string of its own, so the log keeps what was heard even after the port's
// variable has changed.
std::string textOf(const Text& t) { return static_cast<const char*>(t.data); }

// Both ports of a connection with a listener of every type.
struct Listened {
  // Declared first so that it is destroyed last. The listeners on both ports write into it, and
  // they may still do so while the ports go away.
  ListenerLog log;
  Text sent;
  Text got;
  RTC::OutPort<Text> out{"out", sent};
  RTC::InPort<Text> in{"in", got};

  Listened() {
    log.listenTo<Text>(out, "out", textOf);
    log.listenTo<Text>(in, "in", textOf);
  }
  // write() sends the variable the port is bound to, so the text has to be stored there first. The
  // result is false when the receiving buffer refuses the value.
  bool send(const char* s) {
    sent.data = s;
    return out.write();
  }
};

// The four events of an accepted value, in order. The sender's ON_RECEIVED comes last, after the
// input port has stored the value, so it confirms delivery and not just sending.
Lines written(const std::string& v) {
  return {"out ON_SEND " + v, "in ON_RECEIVED " + v, "in ON_BUFFER_WRITE " + v,
          "out ON_RECEIVED " + v};
}

// The events of a value that the full buffer turns away. ON_BUFFER_WRITE is absent, and both sides
// end with ON_RECEIVER_FULL, where the sender would otherwise hear ON_RECEIVED.
Lines refused(const std::string& v) {
  return {"out ON_SEND " + v, "in ON_RECEIVED " + v, "in ON_BUFFER_FULL " + v,
          "in ON_RECEIVER_FULL " + v, "out ON_RECEIVER_FULL " + v};
}

// Lets the table chain the expectations of successive writes. The left side is taken by value and
// extended, so order is kept: written("a") + refused("b") gives four lines followed by five.
Lines operator+(Lines a, const Lines& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// One row of the table below. fullPolicy is used only when length is not empty; otherwise the
// connection keeps the default buffer settings. act is a plain function pointer, so its lambda
// cannot capture anything and gets the ports as its argument.
struct EventCase {
  const char* what;
  const char* length;
  const char* fullPolicy;
  void (*act)(Listened&);
  Lines events;
};

// clang-format off
const EventCase kEventCases[] = {
    // what                         length  full policy    action, then what the listeners heard
    {"a write",                     "",     "",
     [](Listened& l) { EXPECT_TRUE(l.send("a")); },
     written("a")},
    {"writes past a full buffer that overwrites", "1", "overwrite",
     [](Listened& l) { EXPECT_TRUE(l.send("a")); EXPECT_TRUE(l.send("b")); },
     written("a") + written("b")},
    {"a write the full buffer refuses", "1", "do_nothing",
     [](Listened& l) { EXPECT_TRUE(l.send("a")); EXPECT_FALSE(l.send("b")); },
     written("a") + refused("b")},
    {"reads, also of a drained buffer", "", "",
     [](Listened& l) { l.send("a"); l.log.take(); l.in.read(); l.in.read(); l.in.isNew(); },
     {}},
    {"a disconnection",             "",     "",
     [](Listened& l) { EXPECT_TRUE(RTC::disconnectPorts(l.in, l.out)); },
     {"out ON_DISCONNECT", "in ON_DISCONNECT"}},
};
// clang-format on

TEST(ConnectorListeners, FireAtEachPointOfAConnectionWithinTheProcess) {
  for (const EventCase& c : kEventCases) {
    SCOPED_TRACE(c.what);
    // New ports and a new log for each row, so that no value left in a buffer and no earlier line
    // can reach the next case.
    Listened l;
    coil::Properties props;
    if (c.length[0] != '\0') {
      props.setProperty("buffer.length", c.length);
      props.setProperty("buffer.write.full_policy", c.fullPolicy);
    }
    ASSERT_TRUE(RTC::connectPorts(l.out, l.in, props));
    // take() also empties the log, so the connection's own two lines do not show up among the
    // events of the action.
    EXPECT_EQ(l.log.take(), (Lines{"out ON_CONNECT", "in ON_CONNECT"}));
    c.act(l);
    // Two rows expect less than the names suggest. An overwriting write is heard as an ordinary
    // one, without ON_BUFFER_FULL or ON_BUFFER_OVERWRITE, and reads within the process are not
    // heard at all, not even on an empty buffer.
    EXPECT_EQ(l.log.take(), c.events);
  }
}

TEST(ConnectorListeners, APortGoingAwayEndsItsConnectionsForBothSides) {
  ListenerLog log;
  Text sent;
  Text got;
  RTC::OutPort<Text> out("out", sent);
  log.listenTo<Text>(out, "out", textOf);
  {
    RTC::InPort<Text> in("in", got);
    log.listenTo<Text>(in, "in", textOf);
    ASSERT_TRUE(RTC::connectPorts(out, in));
    log.take();
  }
  // Destroying the input port ended the connection while its own listeners could still be called,
  // so both sides are heard, the output first. The surviving port must not go on counting the
  // connection.
  EXPECT_EQ(log.take(), (Lines{"out ON_DISCONNECT", "in ON_DISCONNECT"}));
  EXPECT_EQ(out.connectionCount(), 0u);
}

TEST(ConnectorListeners, AConnectionOfConnectPortsIsNamedAfterItsPorts) {
  Listened l;
  coil::Properties props;
  props.setProperty("dataport.buffer.length", "3");
  props.setProperty("dataport.subscription_type", "flush");
  props.setProperty("subscription_type", "new");
  // The ports are passed input first, yet the name expected below is "out_in". It puts the output
  // port first, whatever the order of the arguments.
  ASSERT_TRUE(RTC::connectPorts(l.in, l.out, props));
  RTC::ConnectorInfo info = l.log.lastInfo();
  EXPECT_EQ(info.name, "out_in");
  // The id has the textual form of a UUID, 36 characters with its hyphens. Index 14 follows the
  // groups of 8 and 4 digits and two hyphens, and holds the version digit, 4 for a random UUID.
  EXPECT_EQ(info.id.size(), 36u);
  EXPECT_EQ(info.id[14], '4') << info.id;
  EXPECT_TRUE(info.ports.empty());
  EXPECT_EQ(info.properties.getProperty("buffer.length"), "3");
  EXPECT_EQ(info.properties.getProperty("subscription_type"), "new") << "the plain key wins";
  // The "dataport." prefix is stripped and its keys are merged into the plain ones, so no node of
  // that name is left.
  EXPECT_EQ(info.properties.findNode("dataport"), nullptr);

  Text other;
  RTC::InPort<Text> second("second", other);
  ASSERT_TRUE(RTC::connectPorts(l.out, second));
  EXPECT_NE(l.log.lastInfo().id, info.id);
}

// A value whose marshalling is counted.
struct Counted {
  CORBA::Long n = 0;
};
std::atomic<int> g_marshalled{0};
// The port templates find this operator through the namespace of Counted. Only marshalling is
// counted; the unmarshalling operator below leaves the counter alone.
void operator>>=(const Counted& c, cdrStream& s) {
  ++g_marshalled;
  c.n >>= s;
}
void operator<<=(Counted& c, cdrStream& s) { c.n <<= s; }

std::string countOf(const Counted& c) { return std::to_string(c.n); }

TEST(ConnectorListeners, TypedListenersTakeTheValueItselfAndOnlyRawOnesCostAMarshalling) {
  struct Case {
    const char* endian;
    std::vector<unsigned char> octets;  // of the value 7
  };
  // The first byte order in the list decides, and little endian applies when none is given. As
  // four octets, 7 is 7,0,0,0 in little endian and 0,0,0,7 in big endian.
  const Case cases[] = {{"", {7, 0, 0, 0}}, {"little,big", {7, 0, 0, 0}}, {"big", {0, 0, 0, 7}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.endian);
    ListenerLog log;
    Counted sent;
    Counted got;
    RTC::OutPort<Counted> out("out", sent);
    RTC::InPort<Counted> in("in", got);
    coil::Properties props;
    if (c.endian[0] != '\0') {
      props.setProperty("serializer.cdr.endian", c.endian);
    }
    ASSERT_TRUE(RTC::connectPorts(out, in, props));
    sent.n = 7;
    // Reset just before the write, so that the count covers nothing but the write itself.
    g_marshalled = 0;
    ASSERT_TRUE(out.write());
    EXPECT_EQ(g_marshalled, 0) << "no listener";

    auto* sending = new ListenerLog::Typed<Counted>(log, "out ON_SEND", countOf);
    auto* stored = new ListenerLog::Typed<Counted>(log, "in ON_BUFFER_WRITE", countOf);
    out.addConnectorDataListener(RTC::ON_SEND, sending);
    in.addConnectorDataListener(RTC::ON_BUFFER_WRITE, stored);
    ASSERT_TRUE(out.write());
    EXPECT_EQ(g_marshalled, 0) << "typed listeners only";
    // Comparing addresses shows that both sides were handed the sender's own variable and not a
    // copy of it.
    EXPECT_EQ(sending->last(), &sent);
    EXPECT_EQ(stored->last(), &sent);

    // The typed listeners stay in place, so each point now has one of each kind. They are heard in
    // the order they were added, the typed one first.
    auto* rawSent = new ListenerLog::Raw(log, "out ON_SEND");
    auto* rawStored = new ListenerLog::Raw(log, "in ON_BUFFER_WRITE");
    out.addConnectorDataListener(RTC::ON_SEND, rawSent);
    in.addConnectorDataListener(RTC::ON_BUFFER_WRITE, rawStored);
    log.take();
    ASSERT_TRUE(out.write());
    EXPECT_EQ(g_marshalled, 1) << "one marshalling for every raw listener of the write";
    EXPECT_EQ(rawSent->octets(), c.octets);
    EXPECT_EQ(rawStored->octets(), c.octets);
    EXPECT_EQ(log.take(), (Lines{"out ON_SEND 7", "out ON_SEND 4 octets", "in ON_BUFFER_WRITE 7",
                                 "in ON_BUFFER_WRITE 4 octets"}));
  }
}

// (Strings need the ORB's code sets to be marshalled, which this suite
// leaves uninitialised.)
TEST(ConnectorListeners, ATypedListenerDecodesOctetsInTheConnectionsByteOrder) {
  struct Case {
    const char* endian;
    bool little;
  };
  // A null entry leaves the property unset. The third entry shows that blanks and letter case do
  // not matter and that the first name in the list wins.
  const Case cases[] = {
      {nullptr, true}, {"little,big", true}, {" BIG , little", false}, {"big", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.endian == nullptr ? "none" : c.endian);
    Counted value;
    // The four octets all differ, so a wrong byte order cannot go unnoticed: 0x01020304 is
    // 16909060, but read backwards it would be 67305985.
    value.n = 0x01020304;
    cdrMemoryStream octets;
    octets.setByteSwapFlag(c.little);
    value >>= octets;
    RTC::ConnectorInfo info;
    if (c.endian != nullptr) {
      info.properties.setProperty("serializer.cdr.endian", c.endian);
    }
    ListenerLog log;
    ListenerLog::Typed<Counted> typed(log, "heard", countOf);
    // The call goes through the base class to reach the overload that takes octets, which decodes
    // them and then calls the typed one.
    RTC::ConnectorDataListener& raw = typed;
    raw(info, octets);
    EXPECT_EQ(log.take(), (Lines{"heard 16909060"}));

    cdrMemoryStream cut;
    // Three octets are one short of a CORBA::Long. The listener must then stay silent, neither
    // passing on a half-read value nor letting an exception out.
    cut.put_octet_array(static_cast<const CORBA::Octet*>(octets.bufPtr()), 3);
    raw(info, cut);
    EXPECT_TRUE(log.take().empty()) << "octets that are no value";
  }
}

TEST(ConnectorListeners, TypesAreNamedAndNothingBeyondThem) {
  const char* const data[] = {"ON_BUFFER_WRITE",    "ON_BUFFER_FULL",      "ON_BUFFER_WRITE_TIMEOUT",
                              "ON_BUFFER_OVERWRITE", "ON_BUFFER_READ",     "ON_SEND",
                              "ON_RECEIVED",        "ON_RECEIVER_FULL",    "ON_RECEIVER_TIMEOUT",
                              "ON_RECEIVER_ERROR"};
  const char* const connector[] = {"ON_BUFFER_EMPTY",   "ON_BUFFER_READ_TIMEOUT", "ON_SENDER_EMPTY",
                                   "ON_SENDER_TIMEOUT", "ON_SENDER_ERROR",        "ON_CONNECT",
                                   "ON_DISCONNECT"};
  // Ties the tables to the enumerations, so that the loops below cannot run past an array when a
  // type is added.
  static_assert(sizeof data / sizeof data[0] == RTC::CONNECTOR_DATA_LISTENER_NUM, "");
  static_assert(sizeof connector / sizeof connector[0] == RTC::CONNECTOR_LISTENER_NUM, "");
  for (int t = 0; t < RTC::CONNECTOR_DATA_LISTENER_NUM; ++t) {
    EXPECT_STREQ(RTC::ConnectorDataListener::toString(RTC::ConnectorDataListenerType(t)), data[t]);
  }
  for (int t = 0; t < RTC::CONNECTOR_LISTENER_NUM; ++t) {
    EXPECT_STREQ(RTC::ConnectorListener::toString(RTC::ConnectorListenerType(t)), connector[t]);
  }
  // Both values are the first beyond their enumeration, 10 for the data types and 7 for the
  // others, and give an empty name.
  EXPECT_STREQ(RTC::ConnectorDataListener::toString(RTC::CONNECTOR_DATA_LISTENER_NUM), "");
  EXPECT_STREQ(RTC::ConnectorListener::toString(RTC::ConnectorListenerType(7)), "");
}

// Listeners that write their end into a shared list.
struct Ends {
  std::vector<std::string> lines;
};
// Records its name on destruction, which shows when and in which order a port deletes its
// listeners. The Ends it refers to must therefore outlive it. Calls are counted only if a counter
// is given.
class DataEnd : public RTC::ConnectorDataListener {
 public:
  DataEnd(Ends& ends, std::string name, int* calls = nullptr)
      : m_ends(ends), m_name(std::move(name)), m_calls(calls) {}
  ~DataEnd() override { m_ends.lines.push_back(m_name); }
  void operator()(const RTC::ConnectorInfo&, const cdrMemoryStream&) override {
    if (m_calls != nullptr) {
      ++*m_calls;
    }
  }

 private:
  Ends& m_ends;
  std::string m_name;
  int* m_calls;
};
class ConnectorEnd : public RTC::ConnectorListener {
 public:
  ConnectorEnd(Ends& ends, std::string name) : m_ends(ends), m_name(std::move(name)) {}
  ~ConnectorEnd() override { m_ends.lines.push_back(m_name); }
  void operator()(const RTC::ConnectorInfo&) override {}

 private:
  Ends& m_ends;
  std::string m_name;
};

TEST(ConnectorListeners, APortDeletesTheListenersItOwnsAndNoOthers) {
  Ends ends;
  DataEnd kept(ends, "kept");
  // Made with new although the port will not take it: the type it is added under is out of range,
  // so the test deletes it itself at the end.
  DataEnd* invalid = new DataEnd(ends, "invalid");
  {
    Text t;
    RTC::InPort<Text> in("in", t);
    for (int type = 0; type < RTC::CONNECTOR_DATA_LISTENER_NUM; ++type) {
      auto data = static_cast<RTC::ConnectorDataListenerType>(type);
      in.addConnectorDataListener(data, new DataEnd(ends, RTC::ConnectorDataListener::toString(data)));
    }
    for (int type = 0; type < RTC::CONNECTOR_LISTENER_NUM; ++type) {
      auto con = static_cast<RTC::ConnectorListenerType>(type);
      in.addConnectorListener(con, new ConnectorEnd(ends, RTC::ConnectorListener::toString(con)));
    }
    in.addConnectorDataListener(RTC::ON_RECEIVED, &kept, false);
    in.addConnectorDataListener(RTC::CONNECTOR_DATA_LISTENER_NUM, invalid);

    DataEnd* removed = new DataEnd(ends, "removed");
    in.addConnectorDataListener(RTC::ON_SEND, removed);
    in.removeConnectorDataListener(RTC::ON_SEND, removed);
    // Removal deletes only what the port owns, so "kept" is missing from the lines checked below.
    // It is added again to see that the end of the port leaves it alone too.
    in.removeConnectorDataListener(RTC::ON_RECEIVED, &kept);
    in.addConnectorDataListener(RTC::ON_RECEIVED, &kept, false);
    EXPECT_EQ(ends.lines, (Lines{"removed"})) << "deleted when removed";
    ends.lines.clear();
  }
  // The port deletes its listeners in the reverse of the order they were added above, connector
  // listeners before data listeners. "kept" and "invalid" must not appear.
  EXPECT_EQ(ends.lines,
            (Lines{"ON_DISCONNECT", "ON_CONNECT", "ON_SENDER_ERROR", "ON_SENDER_TIMEOUT",
                   "ON_SENDER_EMPTY", "ON_BUFFER_READ_TIMEOUT", "ON_BUFFER_EMPTY",
                   "ON_RECEIVER_ERROR", "ON_RECEIVER_TIMEOUT", "ON_RECEIVER_FULL", "ON_RECEIVED",
                   "ON_SEND", "ON_BUFFER_READ", "ON_BUFFER_OVERWRITE", "ON_BUFFER_WRITE_TIMEOUT",
                   "ON_BUFFER_FULL", "ON_BUFFER_WRITE"}));
  delete invalid;
}

TEST(ConnectorListeners, AListenerAddedTwiceIsCalledTwiceAndRemovedOnceAtATime) {
  Ends ends;
  int calls = 0;
  int invalidCalls = 0;
  DataEnd twice(ends, "twice", &calls);
  DataEnd invalid(ends, "invalid", &invalidCalls);
  Counted sent;
  Counted got;
  RTC::OutPort<Counted> out("out", sent);
  RTC::InPort<Counted> in("in", got);
  ASSERT_TRUE(RTC::connectPorts(out, in));
  in.addConnectorDataListener(RTC::ON_BUFFER_WRITE, &twice, false);
  in.addConnectorDataListener(RTC::ON_BUFFER_WRITE, &twice, false);
  // 12 lies beyond the ten data listener types, so the port ignores the listener and its counter
  // stays at 0.
  in.addConnectorDataListener(static_cast<RTC::ConnectorDataListenerType>(12), &invalid, false);
  ASSERT_TRUE(out.write());
  EXPECT_EQ(calls, 2);
  // Takes away one of the two registrations, so the next write adds a single call, from 2 to 3.
  // After the second removal the count stays at 3.
  in.removeConnectorDataListener(RTC::ON_BUFFER_WRITE, &twice);
  ASSERT_TRUE(out.write());
  EXPECT_EQ(calls, 3);
  in.removeConnectorDataListener(RTC::ON_BUFFER_WRITE, &twice);
  ASSERT_TRUE(out.write());
  EXPECT_EQ(calls, 3);
  EXPECT_EQ(invalidCalls, 0);
}

TEST(ConnectorListeners, ListenersComeAndGoWhileAnotherThreadWrites) {
  Ends ends;  // outlives the ports, which delete the listeners they keep
  Counted sent;
  Counted got;
  RTC::OutPort<Counted> out("out", sent);
  RTC::InPort<Counted> in("in", got);
  ASSERT_TRUE(RTC::connectPorts(out, in));
  std::atomic<bool> stop{false};
  // The result of write() is ignored, since the loop is there only to keep the listeners being
  // called while the other thread changes the lists.
  std::thread writer([&] {
    while (!stop) {
      out.write();
    }
  });
  for (int i = 0; i < 200; ++i) {
    DataEnd* listener = new DataEnd(ends, "x");
    in.addConnectorDataListener(RTC::ON_BUFFER_WRITE, listener);
    // These are never removed, so they pile up on the output port until it is destroyed, after the
    // check below.
    out.addConnectorDataListener(RTC::ON_SEND, new DataEnd(ends, "y"));
    in.removeConnectorDataListener(RTC::ON_BUFFER_WRITE, listener);
  }
  stop = true;
  // The writer must have finished before the lines are read, and before the ports it uses are
  // destroyed. Only the 200 removed "x" listeners have ended by then.
  writer.join();
  EXPECT_EQ(ends.lines.size(), 200u);
}

}  // namespace
