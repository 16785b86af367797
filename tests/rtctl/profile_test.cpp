// System files as RT System Editor and rtshell write them, and as rtctl
// writes them: what is read, what is refused, and that both forms carry
// the same system.
#include "Profile.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "Errors.h"

namespace rtctl {
namespace {

std::string fixture(const std::string& name) {
  // A file that cannot be opened gives an empty string and no error here; the test then fails at
  // its first check of the text. SYSTEMS_DIR is a string literal from the build.
  std::ifstream in(std::string(SYSTEMS_DIR) + "/" + name);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Writes a reference as instance@context(component), for example
// Filter0@0(RTC:Example:demo:Filter:1.0), so a summary shows which of the three parts was lost.
std::string refText(const TargetRef& r) {
  return r.instanceName + "@" + r.contextId + "(" + r.componentId + ")";
}

// Everything rtctl reads of a system, one line per item, so that two
// readings compare as text.
std::string summary(const SystemProfile& p) {
  // Items appear in the order the profile holds them, so a reader that reorders them fails as
  // well. Not every attribute is here: compositeType, for one, is checked in the written text
  // further down.
  std::ostringstream s;
  s << "system " << p.id << " | " << p.abstract << " | " << p.version << " | "
    << p.creationDate << "\n";
  for (const ComponentDecl& c : p.components) {
    // isRequired turns into a word, so the spellings "1", "true" and "false" compare by meaning.
    // An empty active set leaves "active=" with nothing after it.
    s << "component " << c.id << " " << c.pathUri << " " << c.instanceName
      << (c.required ? " required" : " optional") << " active=" << c.activeConfigurationSet
      << "\n";
    for (const std::string& port : c.dataPorts) s << "  data " << port << "\n";
    for (const std::string& port : c.servicePorts) s << "  service " << port << "\n";
    for (const ConfigurationSetDecl& set : c.configurationSets) {
      s << "  set " << set.id;
      for (const auto& [k, v] : set.data) s << " " << k << "=" << v;
      s << "\n";
    }
    for (const ContextDecl& ec : c.contexts) {
      // The rate is a number printed in the stream's default format, so a file's "100.0" appears
      // as 100.
      s << "  context " << ec.id << " " << ec.kind << " " << ec.rate << "\n";
    }
  }
  // One printer serves data and service connectors. A service connector has no types, but the
  // separators stay: "svc_svc" is followed by five blanks, the interval 0 and two more blanks
  // before the source.
  const auto connectors = [&](const char* kind, const std::vector<ConnectorDecl>& list) {
    for (const ConnectorDecl& c : list) {
      s << kind << " " << c.id << " " << c.name << " " << c.dataType << " " << c.interfaceType
        << " " << c.dataflowType << " " << c.subscriptionType << " " << c.pushInterval << " "
        << c.transMethod << " " << c.source.instanceName << "/" << c.source.portName << " -> "
        << c.target.instanceName << "/" << c.target.portName << "\n";
      for (const auto& [k, v] : c.properties) s << "  " << k << "=" << v << "\n";
    }
  };
  connectors("data", p.dataConnectors);
  connectors("service", p.serviceConnectors);
  // Shared by both orders. The condition is cast to int because a scoped enumeration has no stream
  // output, and its plain number is what the expected text holds.
  const auto targets = [&](const char* kind, const std::vector<TargetDecl>& list) {
    for (const TargetDecl& t : list) {
      s << kind << " " << t.sequence << " " << refText(t.target) << " "
        << static_cast<int>(t.condition) << " wait=" << t.waitMs << " timeout=" << t.timeoutMs
        << (t.sync ? " SYNC" : "");
      for (const TargetRef& r : t.preceding) s << " after " << refText(r);
      s << "\n";
    }
  };
  targets("activate", p.activation);
  targets("deactivate", p.deactivation);
  return s.str();
}

// What both fixtures have to read as. A single constant for the two forms means that neither
// reader can lose or rename an item unnoticed. Display0 has no active set and no configuration
// sets, and the system has no deactivation order.
const char kThree[] =
    "system RTSystem:Example:ThreeComp:1.0 | three component demo | 0.2 | 2024-01-01T12:00:00\n"
    "component RTC:Example:demo:Sensor:1.0 localhost/Sensor0.rtc Sensor0 required active=default\n"
    "  data out\n"
    "  set default\n"
    "  context 0 PERIODIC 100\n"
    "component RTC:Example:demo:Filter:1.0 localhost/Filter0.rtc Filter0 required active=default\n"
    "  data in\n"
    "  data out\n"
    "  service svc\n"
    "  set default gain=2.5\n"
    "  context 0 PERIODIC 100\n"
    "component RTC:Example:demo:Display:1.0 localhost/Display0.rtc Display0 required active=\n"
    "  data in\n"
    "  service svc\n"
    "  context 0 PERIODIC 30\n"
    "data conn-sensor-filter out_in IDL:RTC/TimedDouble:1.0 corba_cdr push flush 0  "
    "Sensor0/Sensor0.out -> Filter0/Filter0.in\n"
    "  dataport.buffer.length=8\n"
    "data conn-filter-display out_in IDL:RTC/TimedDouble:1.0 corba_cdr push periodic 10  "
    "Filter0/Filter0.out -> Display0/Display0.in\n"
    "  dataport.publisher.push_rate=10.0\n"
    "service conn-svc svc_svc     0  Filter0/Filter0.svc -> Display0/Display0.svc\n"
    "activate 1 Display0@0(RTC:Example:demo:Display:1.0) 1 wait=0 timeout=0\n"
    "activate 2 Filter0@0(RTC:Example:demo:Filter:1.0) 1 wait=100 timeout=0\n"
    "activate 3 Sensor0@0(RTC:Example:demo:Sensor:1.0) 2 wait=0 timeout=5000 SYNC after "
    "Filter0@0(RTC:Example:demo:Filter:1.0)\n";

TEST(RtctlProfile, ReadsBothFormsOfTheSameSystem) {
  const std::string xml = fixture("three.xml");
  const std::string yaml = fixture("three.yaml");
  // The format is told from the text alone; no file name is passed. The name given to readProfile
  // only serves its error messages.
  EXPECT_EQ(detectFormat(xml), ProfileFormat::Xml);
  EXPECT_EQ(detectFormat(yaml), ProfileFormat::Yaml);
  EXPECT_EQ(summary(readProfile(xml, ProfileFormat::Xml, "three.xml")), kThree);
  EXPECT_EQ(summary(readProfile(yaml, ProfileFormat::Yaml, "three.yaml")), kThree);
}

// One small system written in the ways other tools and hands write it.
TEST(RtctlProfile, ReadsPrefixesByNamespaceAndAnyOrder) {
  // What is missing in the text falls back: no creation date leaves the end of the first line
  // empty, no push interval gives 0 and no active set gives "". Spellings such as CORBA_Any, PUSH
  // and Flush are kept as written, and so are the port names, "out" bare and "B0.in" with its
  // instance.
  const std::string expected =
      "system S | a | 0.2 | \n"
      "component RTC:V:C:T:1 localhost/A0.rtc A0 required active=\n"
      "  context 0 PERIODIC 10\n"
      "component RTC:V:C:U:1 localhost/B0.rtc B0 optional active=\n"
      "data c1 out_in IDL:RTC/TimedLong:1.0 CORBA_Any PUSH Flush 0  A0/out -> B0/B0.in\n"
      "activate 1 A0@0(RTC:V:C:T:1) 0 wait=0 timeout=0\n";
  // The target port comes before the source, so the reader has to go by element name and not by
  // position. No attribute value here may contain a blank, because prefixed takes each blank for
  // the start of an attribute.
  const std::string body =
      "<Components xsi:type='rtsExt:component_ext' id='RTC:V:C:T:1' pathUri='localhost/A0.rtc' "
      "instanceName='A0' compositeType='None' isRequired='1'>"
      "<ExecutionContexts id='0' kind='PERIODIC' rate='10.0'/></Components>"
      "<Components id='RTC:V:C:U:1' pathUri='localhost/B0.rtc' instanceName='B0' "
      "isRequired='false'/>"
      "<DataPortConnectors connectorId='c1' name='out_in' dataType='IDL:RTC/TimedLong:1.0' "
      "interfaceType='CORBA_Any' dataflowType='PUSH' subscriptionType='Flush'>"
      "<targetDataPort componentId='RTC:V:C:U:1' instanceName='B0' portName='B0.in'/>"
      "<sourceDataPort componentId='RTC:V:C:T:1' instanceName='A0' portName='out'/>"
      "</DataPortConnectors>"
      "<Activation><targets sequence='1'>"
      "<TargetComponent componentId='RTC:V:C:T:1' instanceName='A0' id='0'/>"
      "</targets></Activation>";
  // Prefix every element and attribute of body with p ("" leaves them bare).
  const auto prefixed = [&](const std::string& p) {
    std::string out;
    for (std::size_t i = 0; i < body.size(); ++i) {
      out += body[i];
      // The prefix goes after "<" in an opening tag and after "</" in a closing one, so
      // "</targets>" becomes "</rts:targets>". The slash of "/>" or of a path does not follow "<"
      // and stays untouched. The body begins with "<" and ends with ">", which keeps both
      // neighbour lookups inside the text.
      const bool opens = body[i] == '<' && body[i + 1] != '/';
      const bool closes = body[i] == '/' && body[i - 1] == '<';
      // xsi:type already has its own prefix, and a second one would make the name ill-formed.
      const bool attribute = body[i] == ' ' && body.compare(i + 1, 4, "xsi:") != 0;
      if (!p.empty() && (opens || closes || attribute)) {
        out += p + ":";
      }
    }
    return out;
  };
  const std::string head = "<?xml version='1.0' encoding='UTF-8' standalone='yes'?>\n";
  // Needed in all three forms, since the body uses xsi:type. Its value names the prefix rtsExt,
  // which none of them declares, so reading must not depend on resolving it.
  const std::string xsi = " xmlns:xsi='http://www.w3.org/2001/XMLSchema-instance'";
  const std::string root = " id='S' abstract='a' version='0.2'";
  const std::vector<std::string> forms{
      // As the library writes it.
      head + "<rts:RtsProfile xmlns:rts='http://www.openrtp.org/namespaces/rts'" + xsi +
          " rts:id='S' rts:abstract='a' rts:version='0.2'>" + prefixed("rts") +
          "</rts:RtsProfile>",
      // Another prefix spelling for the same namespace.
      head + "<r:RtsProfile xmlns:r='http://www.openrtp.org/namespaces/rts'" + xsi +
          " r:id='S' r:abstract='a' r:version='0.2'>" + prefixed("r") + "</r:RtsProfile>",
      // The default namespace, attributes without prefix.
      "<RtsProfile xmlns='http://www.openrtp.org/namespaces/rts'" + xsi + root + ">" + body +
          "</RtsProfile>",
  };
  for (const std::string& form : forms) {
    // The first 120 characters reach into the root tag, enough to tell which spelling failed
    // without printing the whole document.
    SCOPED_TRACE(form.substr(0, 120));
    EXPECT_EQ(summary(readProfile(form, detectFormat(form), "f")), expected);
  }
}

TEST(RtctlProfile, WhatRtctlWritesReadsBackTheSameInBothForms) {
  SystemProfile p = readProfile(fixture("three.xml"), ProfileFormat::Xml, "three.xml");
  // Values that a careless writer would turn into something else.
  p.components[1].configurationSets[0].data = {
      {"text", "a \"quoted\" <b> & 'c'"}, {"zero", "0"}, {"yes", "true"}, {"empty", ""},
      {"list", "1, 2,3"}, {"utf8", "\xC3\xA9t\xC3\xA9"}};
  // A rate below 1 is lost if it is written as a whole number.
  p.components[0].contexts[0].rate = 0.5;
  // The fixture has no deactivation order, so the activation, with its waits and its synchronous
  // step, stands in to get that part written too.
  p.deactivation = p.activation;
  for (const ProfileFormat format : {ProfileFormat::Xml, ProfileFormat::Yaml}) {
    SCOPED_TRACE(format == ProfileFormat::Xml ? "XML" : "YAML");
    const std::string text = writeProfile(p, format);
    EXPECT_EQ(detectFormat(text), format);
    const SystemProfile back = readProfile(text, format, "written");
    EXPECT_EQ(summary(back), summary(p));
    // Writing the reading again must give the same text. This also catches a change in something
    // the summary does not print.
    EXPECT_EQ(writeProfile(back, format), text);
  }
  // These are details that a round trip through the same code would not prove, since writer and
  // reader could agree on a wrong form. Whole rates keep their decimal, so 30 is written as
  // "30.0".
  const std::string xml = writeProfile(p, ProfileFormat::Xml);
  for (const char* kept : {"xmlns:rts=\"http://www.openrtp.org/namespaces/rts\"",
                           "rts:compositeType=\"None\"", "rts:rate=\"0.5\"", "rts:rate=\"30.0\"",
                           "rtsExt:direction=\"DOWN\"", "<rts:WaitTime rts:waitTime=\"100\"/>"}) {
    EXPECT_NE(xml.find(kept), std::string::npos) << kept;
  }
  // The version and the context id have to be quoted, or another YAML reader would take 0.2 and 0
  // for numbers. The creation date is written as a mapping of its parts.
  const std::string yaml = writeProfile(p, ProfileFormat::Yaml);
  for (const char* kept : {"version: \"0.2\"", "id: \"0\"", "condition:", "isRequired: true",
                           "{year: 2024, month: 1, day: 1, hour: 12, minute: 0, second: 0}"}) {
    EXPECT_NE(yaml.find(kept), std::string::npos) << kept;
  }
}

TEST(RtctlProfile, RefusesWhatNoReaderTakesWithALineNamingTheFile) {
  const std::string rts = "xmlns:rts='http://www.openrtp.org/namespaces/rts'";
  // Each text comes with a piece of the reason expected. "<RtsProfile/>" has the right local name
  // but no namespace, and that is refused. The last text is broken YAML; its reason is left empty,
  // and since an empty string is found in every line, only the file name is checked there.
  const std::vector<std::pair<std::string, std::string>> cases{
      {"<rts:RtsProfile " + rts + ">", "not well-formed XML"},
      {"<RtsProfile/>", "no rts:RtsProfile element"},
      {"<rts:RtsProfile " + rts + "><rts:Components rts:id='x' rts:instanceName='A0'/>"
       "</rts:RtsProfile>", "a component without id, pathUri or instanceName"},
      {"<rts:RtsProfile " + rts + "><rts:DataPortConnectors rts:connectorId='c' rts:name='n'>"
       "<rts:sourceDataPort rts:portName='a'/></rts:DataPortConnectors></rts:RtsProfile>",
       "connector 'c' lacks its sourceDataPort or targetDataPort"},
      {"<rts:RtsProfile " + rts + "><rts:Activation><rts:targets rts:sequence='first'/>"
       "</rts:Activation></rts:RtsProfile>", "sequence 'first' is no whole number"},
      {"components: []", "no rtsProfile at the top"},
      {"rtsProfile: {components: [{id: [1, 2]}]}", "id is no single value"},
      {"rtsProfile: [", ""},
  };
  for (const auto& [text, reason] : cases) {
    SCOPED_TRACE(text);
    try {
      // The name passed here is no real file; it only has to come back at the start of the
      // message.
      readProfile(text, detectFormat(text), "sys.rtsys");
      ADD_FAILURE() << "read";
    } catch (const Failure& failure) {
      const std::string line = failure.what();
      // rfind with position 0 can match at the very start only, so this is a test for the prefix.
      EXPECT_EQ(line.rfind("sys.rtsys: ", 0), 0u) << line;
      EXPECT_NE(line.find(reason), std::string::npos) << line;
    }
  }
}

}  // namespace
}  // namespace rtctl
