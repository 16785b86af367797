// Configuration of a component written as for OpenRTM-aist 1.1: parameters
// bound in onInitialize, sets from its profile table, its rtc.conf keys and its
// configuration file, the start-up set, the points at which changes reach
// the variables, and its SDO configuration object as tools call it.
#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <rtm/DataFlowComponentBase.h>
#include <rtm/ExecutionContextBase.h>
#include <rtm/Manager.h>

#include "TempDir.h"

namespace {

// A vector parameter's own converter, as 1.1 components bring one: the
// first word, split at commas; an element that does not convert keeps its
// old value.
bool toDoubles(std::vector<double>& v, const char* text) {
  std::string word;
  std::istringstream in(text);
  if (!(in >> word)) {
    return false;
  }
  std::vector<std::string> items;
  std::string item;
  std::istringstream split(word);
  while (std::getline(split, item, ',')) {
    items.push_back(item);
  }
  v.resize(items.size());
  for (std::size_t i = 0; i < items.size(); ++i) {
    coil::stringTo(v[i], items[i].c_str());
  }
  return true;
}

// Counts the names its listener hears.
struct Heard : RTC::ConfigurationSetNameListener {
  explicit Heard(std::vector<std::string>& log_, bool& deleted_) : log(log_), deleted(deleted_) {}
  ~Heard() override { deleted = true; }
  void operator()(const char* name) override { log.push_back(name); }
  std::vector<std::string>& log;
  bool& deleted;
};

// Records the values its variables hold at each callback that reads them.
class Tuned : public RTC::DataFlowComponentBase {
 public:
  explicit Tuned(RTC::Manager* manager) : RTC::DataFlowComponentBase(manager) {}
  RTC::ReturnCode_t onInitialize() override {
    bindParameter("int_param", m_int, "0");
    bindParameter("double_param", m_double, "0.11");
    bindParameter("str_param", m_str, "hoge");
    bindParameter("vector_param", m_vector, "0.0,1.0,2.0", toDoubles);
    bindParameter("int_param", m_shadow, "5");  // a second binding of a name is ignored
    return RTC::RTC_OK;
  }
  RTC::ReturnCode_t onActivated(RTC::UniqueId) override {
    seen.push_back("activated " + values());
    return RTC::RTC_OK;
  }
  RTC::ReturnCode_t onExecute(RTC::UniqueId) override {
    seen.push_back("execute " + values());
    return RTC::RTC_OK;
  }
  std::string values() const {
    std::ostringstream out;
    out << m_int << " " << m_double << " " << m_str << " [";
    for (double d : m_vector) {
      out << d << ";";
    }
    out << "]";
    return out.str();
  }
  const char* activeId() const { return m_configsets.getActiveId(); }
  using RTC::RTObject_impl::addConfigurationSetNameListener;

  std::vector<std::string> seen;

 private:
  int m_int = -1;
  double m_double = -1;
  std::string m_str;
  std::vector<double> m_vector;
  int m_shadow = -1;
};

const char* kTunedSpec[] = {
    "implementation_id",   "Tuned",
    "type_name",           "Tuned",
    "category",            "example",
    "conf.default.int_param",    "1",
    "conf.default.double_param", "0.5",
    "conf.default.str_param",    "table",
    "conf.default.vector_param", "9,9",
    "",
};

RTC::RTObject_impl* newTuned(RTC::Manager* manager) { return new Tuned(manager); }
void deleteTuned(RTC::RTObject_impl* comp) { delete comp; }

class ConfigurationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string file = dir.write("tuned.conf", {
                                                   "conf.default.double_param: 0.99",
                                                   "conf.mode0.int_param: 12345",
                                                   "conf.mode0.str_param: mode zero",
                                                   "conf.mode0.double_param: 1.5",
                                                   "conf.mode1.int_param: -999",
                                                   "conf.mode1.vector_param: 7,8,9",
                                                   "conf.__widget__.int_param: slider.1",
                                                   "configuration.active_config: mode1",
                                               });
    m_args = {"test", "-o", "exec_cxt.periodic.type:SynchExtTriggerEC", "-o",
              "naming.enable:NO", "-o", "corba.endpoints:127.0.0.1:", "-o",
              "example.Tuned.config_file:" + file, "-o", "example.Tuned.conf.mode0.double_param:2.5"};
    for (std::string& a : m_args) {
      m_argv.push_back(&a[0]);
    }
    m_argv.push_back(nullptr);
    mgr = RTC::Manager::init(static_cast<int>(m_args.size()), m_argv.data());
    ASSERT_TRUE(mgr->activateManager());
    coil::Properties profile(kTunedSpec);
    ASSERT_TRUE(mgr->registerFactory(profile, newTuned, deleteTuned));
    comp = dynamic_cast<Tuned*>(mgr->createComponent("Tuned"));
    ASSERT_NE(comp, nullptr);
    ec = comp->getExecutionContextBase(0);
    RTC::RTObject_var ref = comp->getObjRef();
    config = ref->get_configuration();
  }
  void TearDown() override { mgr->shutdown(); }

  // Writes one value into a set through the SDO object.
  void setValue(const char* set, const char* name, const char* value) {
    SDOPackage::ConfigurationSet cs;
    cs.id = set;
    cs.configuration_data.length(1);
    cs.configuration_data[0].name = name;
    cs.configuration_data[0].value <<= value;
    EXPECT_TRUE(config->set_configuration_set_values(cs));
  }

  std::vector<std::string> setIds() {
    SDOPackage::ConfigurationSetList_var sets = config->get_configuration_sets();
    std::vector<std::string> ids;
    for (CORBA::ULong i = 0; i < sets->length(); ++i) {
      ids.push_back(static_cast<const char*>(sets[i].id));
    }
    return ids;
  }

  TempDir dir;
  RTC::Manager* mgr = nullptr;
  Tuned* comp = nullptr;
  RTC::ExecutionContextBase* ec = nullptr;
  SDOPackage::Configuration_var config;

 private:
  std::vector<std::string> m_args;
  std::vector<char*> m_argv;
};

TEST_F(ConfigurationTest, StartsWithTheValuesOfTheSetItsConfigurationNames) {
  // mode1 over the bindings' defaults, parameter by parameter; the active id
  // stays "default".
  EXPECT_EQ(comp->values(), "-999 0.11 hoge [7;8;9;]");
  EXPECT_STREQ(comp->activeId(), "default");
  SDOPackage::ConfigurationSet_var active = config->get_active_configuration_set();
  EXPECT_STREQ(active->id, "default");

  EXPECT_EQ(setIds(), (std::vector<std::string>{"default", "mode0", "mode1", "__widget__"}));
  // The file's value wins over the profile table's, rtc.conf's key over the
  // file's.
  SDOPackage::ConfigurationSet_var def = config->get_configuration_set("default");
  ASSERT_EQ(def->configuration_data.length(), 4u);
  const char* value = nullptr;
  ASSERT_TRUE(def->configuration_data[1].value >>= value);
  EXPECT_STREQ(def->configuration_data[1].name, "double_param");
  EXPECT_STREQ(value, "0.99");
  SDOPackage::ConfigurationSet_var mode0 = config->get_configuration_set("mode0");
  EXPECT_EQ(mode0->configuration_data.length(), 3u);

  // The profile shows the manager's settings as a 1.1 component's does.
  RTC::RTObject_var ref = comp->getObjRef();
  RTC::ComponentProfile_var profile = ref->get_component_profile();
  std::vector<std::string> names;
  for (CORBA::ULong i = 0; i < profile->properties.length(); ++i) {
    names.push_back(static_cast<const char*>(profile->properties[i].name));
  }
  for (const char* key : {"openrtm.version", "os.name", "os.hostname", "corba.id",
                          "naming.formats", "exec_cxt.evdriven.type", "conf.mode1.int_param"}) {
    EXPECT_NE(std::find(names.begin(), names.end(), key), names.end()) << key;
  }
}

TEST_F(ConfigurationTest, ChangesReachTheVariablesOnlyAtTheUpdatePointsAfterActivation) {
  std::vector<std::string> heard;
  bool deleted = false;
  auto* listener = new Heard(heard, deleted);
  comp->addConfigurationSetNameListener(RTC::ON_UPDATE_CONFIG_SET, listener);

  // Values alone change nothing, and leave no active set until one is
  // activated.
  setValue("mode0", "int_param", "abc");
  EXPECT_THROW(config->get_active_configuration_set(), SDOPackage::NotAvailable);
  // An inactive component takes the change at activation, before
  // onActivated; a value that does not convert gives the binding's default.
  ASSERT_TRUE(config->activate_configuration_set("mode0"));
  ec->tick();
  EXPECT_EQ(ec->activate_component(comp), RTC::RTC_OK);
  ec->tick();
  EXPECT_EQ(comp->seen, (std::vector<std::string>{"activated 0 2.5 mode zero [7;8;9;]"}));
  // One call per bound parameter present in the set.
  EXPECT_EQ(heard, (std::vector<std::string>{"mode0", "mode0", "mode0"}));

  // On an active component the cycle that sees the activation still runs
  // with the old values; the next one has the new set's.
  ec->tick();
  ASSERT_TRUE(config->activate_configuration_set("default"));
  ec->tick();
  ec->tick();
  EXPECT_EQ(comp->seen, (std::vector<std::string>{"activated 0 2.5 mode zero [7;8;9;]",
                                                  "execute 0 2.5 mode zero [7;8;9;]",
                                                  "execute 0 2.5 mode zero [7;8;9;]",
                                                  "execute 1 0.99 table [9;9;]"}));
  SDOPackage::ConfigurationSet_var active = config->get_active_configuration_set();
  EXPECT_STREQ(active->id, "default");
  // The component owns a listener added with autoclean.
  comp->removeConfigurationSetNameListener(RTC::ON_UPDATE_CONFIG_SET, nullptr);
  EXPECT_FALSE(deleted);
  comp->removeConfigurationSetNameListener(RTC::ON_UPDATE_CONFIG_SET, listener);
  EXPECT_TRUE(deleted);
}

TEST_F(ConfigurationTest, ObjectAnswersEachOperationAsA11ComponentDoes) {
  EXPECT_THROW(config->get_configuration_set(""), SDOPackage::InternalError);
  EXPECT_THROW(config->get_configuration_set("nosuch"), SDOPackage::InternalError);
  EXPECT_THROW(config->activate_configuration_set(""), SDOPackage::InvalidParameter);
  EXPECT_THROW(config->activate_configuration_set("nosuch"), SDOPackage::InvalidParameter);
  EXPECT_THROW(config->activate_configuration_set("__widget__"), SDOPackage::InvalidParameter);
  EXPECT_THROW(config->remove_configuration_set(""), SDOPackage::InvalidParameter);
  EXPECT_THROW(config->get_configuration_parameter_value(""), SDOPackage::InvalidParameter);
  SDOPackage::ConfigurationSet empty_id;
  empty_id.id = "";
  EXPECT_THROW(config->set_configuration_set_values(empty_id), SDOPackage::InvalidParameter);
  EXPECT_FALSE(config->add_configuration_set(empty_id));
  SDOPackage::ParameterList_var params = config->get_configuration_parameters();
  EXPECT_EQ(params->length(), 0u);

  // Only a set added at run time, and not active, can be removed.
  SDOPackage::ConfigurationSet probe;
  probe.id = "probe";
  EXPECT_TRUE(config->add_configuration_set(probe));
  EXPECT_FALSE(config->add_configuration_set(probe));
  setValue("brandnew", "int_param", "3");
  EXPECT_FALSE(config->remove_configuration_set("default"));
  EXPECT_FALSE(config->remove_configuration_set("mode1"));
  EXPECT_FALSE(config->remove_configuration_set("brandnew"));
  ASSERT_TRUE(config->activate_configuration_set("probe"));
  EXPECT_FALSE(config->remove_configuration_set("probe"));
  ASSERT_TRUE(config->activate_configuration_set("mode0"));
  EXPECT_TRUE(config->remove_configuration_set("probe"));
  EXPECT_FALSE(config->remove_configuration_set("probe"));
  EXPECT_EQ(setIds(), (std::vector<std::string>{"default", "mode0", "mode1", "__widget__",
                                                "brandnew"}));
}

}  // namespace
