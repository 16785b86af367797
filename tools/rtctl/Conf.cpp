// rtctl conf: a component's configuration sets through its
// SDOPackage::Configuration, as any OpenRTM-aist component serves it.
//
//   conf PATH                    every set, the active one marked
//   conf PATH get PARAM          one value of the active set (or --set's)
//   conf PATH set PARAM VALUE    writes it into the active set (or --set's)
//                                and activates that set, so that the
//                                component takes it at its next update point
//   conf PATH act SET            makes SET the active set
#include "Conf.h"

#include <string>
#include <vector>

#include "Errors.h"
#include "Facts.h"
#include "Path.h"
#include "Report.h"

namespace rtctl {
namespace {

ConfigSetFacts setFacts(const SDOPackage::ConfigurationSet& set) {
  ConfigSetFacts facts;
  facts.id = set.id.in();
  for (CORBA::ULong i = 0; i < set.configuration_data.length(); ++i) {
    const char* text = nullptr;
    const bool isText = set.configuration_data[i].value >>= text;
    facts.values.emplace_back(set.configuration_data[i].name.in(),
                              isText ? text : "(not a string)");
  }
  return facts;
}

// What one command of conf works on: the component's configuration object,
// its sets and the active set's id ("" while none is active, as after a
// change that was not activated).
struct Target {
  std::string subject;
  SDOPackage::Configuration_var config;
  std::vector<ConfigSetFacts> sets;
  std::string activeId;

  const ConfigSetFacts* find(const std::string& id) const {
    for (const ConfigSetFacts& set : sets) {
      if (set.id == id) {
        return &set;
      }
    }
    return nullptr;
  }
};

Target readTarget(Remote& remote, const Path& path) {
  Target target;
  target.subject = path.text;
  RTC::RTObject_var rtc = remote.component(path);
  remote.guarded(path.text, [&] {
    target.config = rtc->get_configuration();
    SDOPackage::ConfigurationSetList_var sets = target.config->get_configuration_sets();
    for (CORBA::ULong i = 0; i < sets->length(); ++i) {
      target.sets.push_back(setFacts(sets[i]));
    }
    try {
      SDOPackage::ConfigurationSet_var active = target.config->get_active_configuration_set();
      target.activeId = active->id.in();
    } catch (const SDOPackage::NotAvailable&) {
    }
  });
  return target;
}

// The set --set names, else the active one; refuses a set that does not
// exist.
const ConfigSetFacts& chosenSet(const Target& target, const Arguments& args) {
  const std::string id = args.value("set", target.activeId);
  if (id.empty()) {
    throw Failure(target.subject + ": no configuration set is active; name one with --set");
  }
  const ConfigSetFacts* set = target.find(id);
  if (set == nullptr) {
    throw Failure(target.subject + ": no configuration set '" + id + "'");
  }
  return *set;
}

void activate(Remote& remote, const Target& target, const std::string& id) {
  if (target.find(id) == nullptr) {
    throw Failure(target.subject + ": no configuration set '" + id + "'");
  }
  if (!id.empty() && id[0] == '_') {
    throw Failure(target.subject + ": '" + id + "' is a hidden set, which cannot be activated");
  }
  remote.guarded(target.subject, [&] { target.config->activate_configuration_set(id.c_str()); });
}

void expectOperands(const Arguments& args, std::size_t count, const char* synopsis) {
  if (args.operands.size() != count) {
    throw UsageError(std::string("conf PATH ") + synopsis);
  }
}

}  // namespace

int runConf(Remote& remote, const Arguments& args, std::ostream& out, std::ostream&) {
  const Target target = readTarget(remote, parsePath(args.operands[0]));
  const std::string action = args.operands.size() > 1 ? args.operands[1] : "";
  if (action.empty()) {
    out << formatConfiguration(target.sets, target.activeId);
  } else if (action == "get") {
    expectOperands(args, 3, "get PARAM");
    const ConfigSetFacts& set = chosenSet(target, args);
    for (const auto& entry : set.values) {
      if (entry.first == args.operands[2]) {
        out << entry.second << "\n";
        return 0;
      }
    }
    throw Failure(target.subject + ": no parameter '" + args.operands[2] + "' in set '" +
                  set.id + "'");
  } else if (action == "set") {
    expectOperands(args, 4, "set PARAM VALUE");
    const ConfigSetFacts& set = chosenSet(target, args);
    SDOPackage::ConfigurationSet change;
    change.id = set.id.c_str();
    change.configuration_data.length(1);
    change.configuration_data[0].name = args.operands[2].c_str();
    change.configuration_data[0].value <<= args.operands[3].c_str();
    remote.guarded(target.subject, [&] { target.config->set_configuration_set_values(change); });
    activate(remote, target, set.id);
  } else if (action == "act") {
    expectOperands(args, 3, "act SET");
    activate(remote, target, args.operands[2]);
  } else {
    throw UsageError("conf PATH [get PARAM | set PARAM VALUE | act SET]: unknown '" + action +
                     "'");
  }
  return 0;
}

}  // namespace rtctl
