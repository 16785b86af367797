// Every rtc.conf the project ships allows messages of 32 MiB, and connects
// its ports only in the one form OpenRTM-aist 1.1 reads without crashing:
// Comp0.port:Comp1.port(key=value[&key=value...]) with at least one option.
// OpenRTM-aist splits the list at every comma, takes the text after '(' and
// after each option's '=' without a check, and knows no '?port=' form.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <coil/Properties.h>

namespace {

std::vector<std::string> split(const std::string& text, char sep) {
  std::vector<std::string> items;
  std::stringstream in(text);
  std::string item;
  while (std::getline(in, item, sep)) {
    items.push_back(item);
  }
  return items;
}

std::string trimmed(const std::string& s) {
  std::size_t b = s.find_first_not_of(" \t");
  return b == std::string::npos ? "" : s.substr(b, s.find_last_not_of(" \t") - b + 1);
}

bool portable(const std::string& entry) {
  static const std::regex form(
      R"([^.:()?&=]+\.[^:()?&=]+:[^.:()?&=]+\.[^:()?&=]+)"
      R"(\([^()?&=]+=[^()?&=]+(&[^()?&=]+=[^()?&=]+)*\))");
  return std::regex_match(entry, form);
}

coil::Properties loaded(const std::string& path) {
  std::ifstream in(path);
  coil::Properties config;
  config.load(in);
  return config;
}

// The manager configurations of the source tree, given by the build: every
// .conf but a component's own configuration file, which another one names
// with a config_file key and which holds component keys only.
std::vector<std::string> shippedFiles() {
  std::vector<std::string> files = split(SHIPPED_CONFS, '|');
  std::vector<std::string> named;
  for (const std::string& file : files) {
    const coil::Properties config = loaded(file);
    for (const std::string& key : config.propertyNames()) {
      if (key.size() > 12 && key.compare(key.size() - 12, 12, ".config_file") == 0) {
        std::string dir = file.substr(0, file.rfind('/') + 1);
        named.push_back(dir + trimmed(config.getProperty(key)));
      }
    }
  }
  std::vector<std::string> managers;
  for (const std::string& file : files) {
    if (std::find(named.begin(), named.end(), file) == named.end()) {
      managers.push_back(file);
    }
  }
  return managers;
}

TEST(PortablePreconnect, TheCheckRefusesWhatOpenRtm11CannotRead) {
  struct Case {
    const char* entry;
    bool portable;
  };
  const Case cases[] = {
      {"A0.out:B0.in(dataflow_type=push)", true},
      {"A0.out:B0.in(buffer.length=1&dataflow_type=push)", true},
      {"A0.out:B0.in", false},
      {"A0.out:B0.in()", false},
      {"A0.out:B0.in(buffer.length)", false},
      {"A0.out:B0.in(buffer.length=1&)", false},
      {"A0.out?port=B0.in", false},
      {"A0.out?port=B0.in&buffer.length=1", false},
      {"A0.out:B0.in(buffer.length=1)x", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(portable(c.entry), c.portable) << c.entry;
  }
}

class ShippedConf : public ::testing::TestWithParam<std::string> {};

TEST_P(ShippedConf, ConnectsOnlyInThePortableForm) {
  std::ifstream in(GetParam());
  ASSERT_TRUE(in) << GetParam();
  coil::Properties config;
  config.load(in);
  for (const std::string& item :
       split(config.getProperty("manager.components.preconnect", ""), ',')) {
    std::string entry = trimmed(item);
    EXPECT_TRUE(portable(entry)) << GetParam() << ": '" << entry << "'";
  }
}

// The same file serves a build on an installed OpenRTM-aist, whose ORB keeps
// omniORB's 2 MiB message limit unless told otherwise: a 640 x 480 image set
// is 2.76 MB.
TEST_P(ShippedConf, AllowsMessagesOf32MiB) {
  std::ifstream in(GetParam());
  ASSERT_TRUE(in) << GetParam();
  coil::Properties config;
  config.load(in);
  static const std::regex size(R"((^|\s)-ORBgiopMaxMsgSize\s+33554432(\s|$))");
  EXPECT_TRUE(std::regex_search(config.getProperty("corba.args"), size))
      << GetParam() << ": corba.args '" << config.getProperty("corba.args") << "'";
}

INSTANTIATE_TEST_SUITE_P(Files, ShippedConf, ::testing::ValuesIn(shippedFiles()),
                         [](const ::testing::TestParamInfo<std::string>& file) {
                           std::string name;
                           for (char ch : file.param.substr(std::string(SOURCE_DIR).size())) {
                             name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
                           }
                           return name;
                         });

}  // namespace
