// coil::Properties: string tables, defaults against values, the tree, and
// rtc.conf-style text.
#include <pthread.h>

#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <coil/Properties.h>

#include "TempDir.h"

namespace {

// Treats coil::Properties as a tree of dotted keys whose nodes keep a value and a default apart; a
// lookup takes the value, then the default, then the caller's fallback or an empty string. String
// tables fill the defaults, while setProperty and load fill the values, so configuration text
// overrides a table for the keys it names and leaves the others alone. Further tests cover
// copying, merging, storing and removing parts of the tree. The last one repeats several of these
// walks for an extremely deep key on a thread with a small stack.
TEST(Properties, StringTableGivesTrimmedDefaultsUpToTheEmptyKey) {
  const char* table[] = {
      "implementation_id", "comp",
      "  type_name ",      "  Comp type  ",
      "max_instance",      "1",
      "",
      "after.end",         "never read",
  };
  coil::Properties p(table);
  EXPECT_EQ(p.getProperty("implementation_id"), "comp");
  EXPECT_EQ(p.getProperty("type_name"), "Comp type");
  EXPECT_EQ(p["max_instance"], "1");
  EXPECT_EQ(p.findNode("after"), nullptr);
  EXPECT_EQ(p.propertyNames(), (std::vector<std::string>{"implementation_id", "type_name",
                                                           "max_instance"}));
  // Table entries are defaults: a value set later wins, and reading a
  // default does not turn it into one.
  EXPECT_EQ(p.getDefault("max_instance"), "1");
  EXPECT_EQ(p.findNode("type_name")->getValue(), "");
  p.setProperty("max_instance", "3");
  EXPECT_EQ(p.getProperty("max_instance"), "3");
  EXPECT_EQ(p.getDefault("max_instance"), "1");
}

TEST(Properties, StringTableStopsAfterNumElements) {
  const char* table[] = {"a", "1", "b", "2", "c", "3", ""};
  struct Case {
    long num;
    std::vector<std::string> names;
  };
  // The count is in strings, not pairs. A key whose value lies beyond it is dropped: 5 covers a,
  // 1, b, 2 and c, and yields only a and b. A count larger than the table is harmless because
  // reading also ends at the empty key.
  const Case cases[] = {
      {0, {}},
      {1, {}},
      {2, {"a"}},
      {5, {"a", "b"}},
      {6, {"a", "b", "c"}},
      {2147483647, {"a", "b", "c"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.num);
    coil::Properties p(table, c.num);
    EXPECT_EQ(p.propertyNames(), c.names);
  }
}

TEST(Properties, DottedKeysFormATree) {
  coil::Properties p;
  p.setProperty("a.b.c", "1");
  p.setProperty("a.b.d", "2");
  p.setProperty("a.e", "3");
  ASSERT_NE(p.findNode("a.b"), nullptr);
  EXPECT_EQ(p.findNode("a.b")->getProperty("c"), "1");
  EXPECT_EQ(p.getNode("a").getProperty("b.d"), "2");
  EXPECT_EQ(p.findNode("a.x"), nullptr);
  EXPECT_EQ(p.getProperty("a.x"), "");
  EXPECT_EQ(p.getProperty("a.x", "fallback"), "fallback");
  EXPECT_EQ(p.propertyNames(), (std::vector<std::string>{"a.b.c", "a.b.d", "a.e"}));
  // Counts the three keys that were set, not the inner nodes a and a.b.
  EXPECT_EQ(p.size(), 3);
  // createNode reports whether it added something: a.b exists as an inner node already, a.f
  // doesn't.
  EXPECT_FALSE(p.createNode("a.b"));
  EXPECT_TRUE(p.createNode("a.f"));

  coil::Properties copy(p);
  copy.setProperty("a.b.c", "changed");
  EXPECT_EQ(p.getProperty("a.b.c"), "1") << "copies are deep";

  coil::Properties merged;
  merged.setProperty("a.e", "old");
  merged.setProperty("z", "kept");
  // Merging overwrites keys present on both sides and keeps those found only on the left.
  merged << p;
  EXPECT_EQ(merged.getProperty("a.e"), "3");
  EXPECT_EQ(merged.getProperty("z"), "kept");

  // removeNode detaches the node with all that hangs below it and passes ownership to the caller,
  // who has to delete it.
  delete p.removeNode("a");
  EXPECT_EQ(p.findNode("a.b.c"), nullptr);
}

TEST(Properties, IndexOperatorTurnsTheDefaultIntoTheValue) {
  coil::Properties p;
  p.setDefault("k", "default");
  EXPECT_EQ(p["k"], "default");
  // The operator returns a reference to the value, so assigning changes the value and leaves the
  // default as it was.
  p["k"] = "set";
  EXPECT_EQ(p.getProperty("k"), "set");
  EXPECT_EQ(p.getDefault("k"), "default");
  p["new.key"] = "v";
  EXPECT_EQ(p.getProperty("new.key"), "v");
  // The const reference selects the reading overload; on p itself the operator would create the
  // missing node.
  const coil::Properties& c = p;
  EXPECT_EQ(c["absent"], "");
  EXPECT_EQ(p.findNode("absent"), nullptr) << "reading through const creates nothing";
}

// One piece of configuration text, and a key that must read as the given value once the text is
// loaded.
struct LoadCase {
  const char* text;
  const char* key;
  const char* value;
};

// clang-format off
// configuration text                          key                  value
const LoadCase kLoadCases[] = {
    {"a.b: 1\n",                               "a.b",               "1"},
    {"a.b = 1\n",                              "a.b",               "1"},
    {"  a.b   :   spaced out  \n",             "a.b",               "spaced out"},
    {"corba.endpoints: :2810\n",               "corba.endpoints",   ":2810"},
    {"corba.args: -ORBa 1 -ORBb=2\n",          "corba.args",        "-ORBa 1 -ORBb=2"},
    {"list: a, \\\n   b, \\\n   c\n",          "list",              "a, b, c"},
    {"# a: 1\n! b: 2\nc: 3\n",                 "c",                 "3"},
    {"key\\:with\\=seps: v\n",                 "key:with=seps",     "v"},
    {"tab: a\\tb\n",                           "tab",               "a\tb"},
    {"word rest of line\n",                    "word",              "rest of line"},
    {"empty:\n",                               "empty",             ""},
    {"last: no newline",                       "last",              "no newline"},
    {"dup: 1\ndup: 2\n",                       "dup",               "2"},
    {"crlf: v\r\n",                            "crlf",              "v"},
};
// clang-format on

TEST(Properties, LoadReadsConfigurationText) {
  for (const LoadCase& c : kLoadCases) {
    SCOPED_TRACE(c.text);
    // A new object for each row, so that no key from an earlier row can satisfy a later one.
    coil::Properties p;
    std::istringstream in(c.text);
    p.load(in);
    // The first unescaped separator ends the key and later ones belong to the value, so
    // "corba.endpoints: :2810" gives ":2810".
    EXPECT_EQ(p.getProperty(c.key), c.value);
  }
}

TEST(Properties, CommentAndBlankLinesSetNothing) {
  coil::Properties p;
  std::istringstream in("# a: 1\n\n   \n  ! b = 2\n");
  p.load(in);
  EXPECT_TRUE(p.propertyNames().empty());
}

TEST(Properties, LoadFromAFileKeepsDefaultsOfUnsetKeys) {
  TempDir dir("properties_test");
  const std::string path = dir.file("rtc.conf");
  {
    // The inner block closes the stream, so the text is in the file before it is opened for
    // reading.
    std::ofstream out(path);
    out << "# rtc.conf\n"
        << "exec_cxt.periodic.rate: 200\n"
        << "logger.enable: YES\n";
  }
  const char* defaults[] = {"exec_cxt.periodic.rate", "1000", "exec_cxt.periodic.type",
                            "PeriodicExecutionContext", ""};
  coil::Properties p(defaults);
  std::ifstream in(path);
  p.load(in);
  EXPECT_EQ(p.getProperty("exec_cxt.periodic.rate"), "200");
  EXPECT_EQ(p.getProperty("exec_cxt.periodic.type"), "PeriodicExecutionContext");
  EXPECT_EQ(p.getProperty("logger.enable"), "YES");

  std::ostringstream stored;
  // Stores defaults along with values: back has no table of its own, yet it finds the periodic
  // type that p knew only as a default.
  p.store(stored);
  coil::Properties back;
  std::istringstream again(stored.str());
  back.load(again);
  EXPECT_EQ(back.getProperty("exec_cxt.periodic.rate"), "200");
  EXPECT_EQ(back.getProperty("exec_cxt.periodic.type"), "PeriodicExecutionContext");
}

// Runs work on a thread with a stack of 256 KiB: a walk of the tree that
// recursed once per level would overflow it within a few thousand levels.
void onSmallStack(const std::function<void()>& work) {
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, 256 * 1024);
  pthread_t thread;
  // A lambda without captures converts to the function pointer pthread_create wants, so the work
  // travels through the void pointer.
  auto run = [](void* arg) -> void* {
    (*static_cast<const std::function<void()>*>(arg))();
    return nullptr;
  };
  ASSERT_EQ(pthread_create(&thread, &attr, run, const_cast<std::function<void()>*>(&work)), 0);
  // Waiting here keeps work, which the thread uses by address, alive until the thread is done with
  // it.
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attr);
}

TEST(Properties, AKeyOfAHundredThousandLevelsIsReadCopiedMergedListedAndFreed) {
  constexpr int kLevels = 100000;
  std::string key = "k";
  // Starts at 1 because the first level is already in key: 100000 levels make 100000 letters and
  // 99999 dots.
  for (int i = 1; i < kLevels; ++i) {
    key += ".k";
  }
  // All the trees live inside the lambda, so their destructors run on the small stack too. 262144
  // bytes over 100000 levels is under 3 bytes a level, far too little for a stack frame each.
  onSmallStack([&key] {
    coil::Properties p;
    std::istringstream in(key + ": deep\nshallow: 1\n");
    p.load(in);
    coil::Properties copy(p);
    coil::Properties assigned;
    assigned = copy;
    coil::Properties merged;
    merged << assigned;
    EXPECT_EQ(merged.getProperty(key), "deep");
    EXPECT_EQ(merged.propertyNames(), (std::vector<std::string>{key, "shallow"}));
    // The deep key counts once, however many levels it has; the other one is shallow.
    EXPECT_EQ(copy.size(), 2);
  });
}

}  // namespace
