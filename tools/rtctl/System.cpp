/*
 * Saves a running system to a SystemProfile and, the other way round, makes a running system match
 * one. captureSystem lists the components, reads the facts of each, and only then pairs up
 * connectors, since both ends must be known. SystemKeeper works through State, which holds one
 * Live entry per declared component; a round locates the components, then configures, connects
 * and, if asked, activates them. Locating has to come first, because it fills the references and
 * ports the later steps use. A Failure met in a step is reported and turned into a false result,
 * so the remaining work still goes on.
 */
#include "System.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <map>
#include <thread>

#include "Connector.h"
#include "Errors.h"
#include "Links.h"

namespace rtctl {
namespace {

// Values go into the Any as strings. Assigning or inserting a const char* copies the text, so the
// list does not depend on properties afterwards.
SDOPackage::NVList nvList(const Properties& properties) {
  SDOPackage::NVList list;
  list.length(static_cast<CORBA::ULong>(properties.size()));
  for (std::size_t i = 0; i < properties.size(); ++i) {
    list[static_cast<CORBA::ULong>(i)].name = properties[i].first.c_str();
    list[static_cast<CORBA::ULong>(i)].value <<= properties[i].second.c_str();
  }
  return list;
}

// Without the keys and values that hold object references: they name the
// objects of one run (a service port's provider, say) and mislead the next.
Properties withoutReferences(const Properties& properties) {
  Properties kept;
  for (const auto& entry : properties) {
    // rfind with position 0 can match only at the start, so a value that merely contains IOR:
    // further on is kept.
    if (!isReferenceKey(entry.first) && entry.second.rfind("IOR:", 0) != 0) {
      kept.push_back(entry);
    }
  }
  return kept;
}

std::string upper(std::string text) {
  // toupper is undefined for negative values, which a plain char may hold for non-ASCII bytes;
  // hence the unsigned char parameter.
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return text;
}

// Gives local time, without a zone unless format asks for one. The expanded text must fit 31
// characters plus the terminator: strftime leaves the buffer unspecified when it does not.
std::string now(const char* format) {
  const std::time_t t = std::time(nullptr);
  std::tm local{};
  localtime_r(&t, &local);
  char text[32];
  std::strftime(text, sizeof text, format, &local);
  return text;
}

// "HH:MM:SS.mmm ", before each line of watch.
std::string clockPrefix() {
  // Seconds and milliseconds come from one reading of the clock; two readings could straddle a
  // second and print a time that never was.
  const auto now = std::chrono::system_clock::now();
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                      now.time_since_epoch()).count() % 1000;
  std::tm local{};
  localtime_r(&seconds, &local);
  char text[32];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d.%03lld ", local.tm_hour, local.tm_min,
                local.tm_sec, static_cast<long long>(ms));
  return text;
}

// pathUri as the file writes it: the path without its leading '/'.
std::string pathUriOf(const Path& path) {
  // For the server text /localhost and the names host.host_cxt and Camera0.rtc this gives
  // localhost/host.host_cxt/Camera0.rtc. The constructor of State puts the '/' back before
  // parsing.
  std::string uri = path.serverText().substr(1);
  for (const Name& name : path.names) {
    uri += "/" + nameText(name);
  }
  return uri;
}

// State::learn builds the same string from a live profile and compares it with the saved id, so
// the order of the fields and the separators must stay alike in both places.
std::string componentIdOf(const ComponentFacts& facts) {
  return "RTC:" + facts.vendor + ":" + facts.category + ":" + facts.typeName + ":" +
         facts.version;
}

std::string contextKind(const std::string& kind) {
  // Upper case alone would keep the hyphen and give EVENT-DRIVEN. Other kinds need no more than
  // the case change, as Periodic to PERIODIC.
  if (kind == "Event-driven") {
    return "EVENT_DRIVEN";
  }
  return upper(kind);
}

// The data connector's properties as rtresurrect builds them: the four
// attributes, overlaid by the file's properties, without references.
Properties dataProperties(const ConnectorDecl& c) {
  // Each key ends up in the list once as far as the attributes go: a file property with the same
  // key replaces the value in place, and a new key is appended. If dataType is A and the
  // properties hold dataport.data_type = B, the result says B. Empty attributes are left out, so
  // they do not take part in the comparison ensure makes.
  Properties properties;
  const auto add = [&](const char* key, const std::string& value) {
    if (!value.empty()) {
      properties.emplace_back(key, value);
    }
  };
  add("dataport.dataflow_type", c.dataflowType);
  add("dataport.interface_type", c.interfaceType);
  add("dataport.subscription_type", c.subscriptionType);
  add("dataport.data_type", c.dataType);
  for (const auto& [key, value] : withoutReferences(c.properties)) {
    const auto same = std::find_if(properties.begin(), properties.end(),
                                   [&](const auto& entry) { return entry.first == key; });
    if (same != properties.end()) {
      same->second = value;
    } else {
      properties.emplace_back(key, value);
    }
  }
  return properties;
}

// Keeps what one read of a component gave, so that declaring it and matching connector ends need
// not fetch its profile again. The reference is still used for the configuration.
struct CapturedComponent {
  Path path;
  RTC::RTObject_var rtc;
  ComponentFacts facts;
};

// Walks the listing depth first and appends full paths to found. A zombie is reported and makes
// the capture incomplete; managers and plain objects are passed over without that, as they are not
// part of a profile.
void collectComponents(const std::string& base, const std::vector<EntryFacts>& entries,
                       std::vector<std::string>& found, std::ostream& err, bool& complete) {
  for (const EntryFacts& entry : entries) {
    const std::string path = base + "/" + entry.name;
    switch (entry.type) {
      case EntryFacts::Type::Component:
        found.push_back(path);
        break;
      case EntryFacts::Type::Zombie:
        err << "rtctl: " << path << ": not saved (" << entry.detail << ")\n";
        complete = false;
        break;
      case EntryFacts::Type::Context:
        collectComponents(path, entry.children, found, err, complete);
        break;
      case EntryFacts::Type::Manager:
      case EntryFacts::Type::Object:
        break;
    }
  }
}

void captureConfiguration(Remote& remote, const CapturedComponent& c, ComponentDecl& decl,
                          std::ostream& err, bool& complete) {
  // Trouble with the configuration does not cost the component: the Failure stops here, complete
  // turns false, and declare still returns the rest of the declaration.
  try {
    remote.guarded(c.path.text + ": configuration", [&] {
      SDOPackage::Configuration_var configuration = c.rtc->get_configuration();
      SDOPackage::ConfigurationSetList_var sets = configuration->get_configuration_sets();
      for (CORBA::ULong i = 0; i < sets->length(); ++i) {
        decl.configurationSets.push_back(
            {sets[i].id.in(), nvProperties(sets[i].configuration_data)});
      }
      // The active set is asked for only when there are sets, so a component without any is not
      // reported for lacking an active one.
      if (sets->length() > 0) {
        SDOPackage::ConfigurationSet_var active = configuration->get_active_configuration_set();
        decl.activeConfigurationSet = active->id.in();
      }
    });
  } catch (const Failure& failure) {
    err << "rtctl: " << failure.what() << " (saved without configuration sets)\n";
    complete = false;
  }
}

ComponentDecl declare(Remote& remote, const CapturedComponent& c, std::ostream& err,
                      bool& complete) {
  ComponentDecl decl;
  decl.id = componentIdOf(c.facts);
  decl.pathUri = pathUriOf(c.path);
  decl.instanceName = c.facts.instanceName;
  // The outer loop over the types puts all input ports before all output ports, each group in the
  // component's order. Ports of a type other than these two and CorbaPort are not listed.
  for (const char* type : {"DataInPort", "DataOutPort"}) {
    for (const PortFacts& port : c.facts.ports) {
      if (port.portType == type) {
        decl.dataPorts.push_back(port.name);
      }
    }
  }
  for (const PortFacts& port : c.facts.ports) {
    if (port.portType == "CorbaPort") {
      decl.servicePorts.push_back(port.name);
    }
  }
  for (const ContextFacts& context : c.facts.contexts) {
    // A context the component merely participates in is left out, and so is one that could not be
    // read, since its kind and rate are not known. The handle becomes the id as text, which
    // stateOf parses back.
    if (context.owned && context.problem.empty()) {
      decl.contexts.push_back(
          {std::to_string(context.handle), contextKind(context.kind), context.rate});
    }
  }
  captureConfiguration(remote, c, decl, err, complete);
  return decl;
}

// The captured component whose instance a peer's profile name
// ("Inst.port") starts with, and the port's own name.
const CapturedComponent* peerOf(const std::vector<CapturedComponent>& all, const std::string& peer,
                                std::string& portName) {
  for (const CapturedComponent& c : all) {
    // The dot belongs to the prefix: without it, Camera1 would also match the peer Camera10.image.
    // On a match portName becomes what follows the dot; without one it is left untouched. The
    // pointer returned points into all and is valid while that vector is unchanged.
    const std::string prefix = c.facts.instanceName + ".";
    if (peer.rfind(prefix, 0) == 0) {
      portName = peer.substr(prefix.size());
      return &c;
    }
  }
  return nullptr;
}

void captureConnectors(const std::vector<CapturedComponent>& all, SystemProfile& profile,
                       std::ostream& err, bool& complete) {
  std::vector<std::string> seen;
  for (const CapturedComponent& c : all) {
    for (const PortFacts& port : c.facts.ports) {
      const bool data = port.portType == "DataOutPort";
      if (!data && port.portType != "CorbaPort") {
        continue;  // a data connector is saved once, from its output port
      }
      for (const ConnectorFacts& connector : port.connectors) {
        // A service connector is held by a CorbaPort at either end and would turn up twice when
        // both components are captured. The id is remembered once the connector is saved, so the
        // second end is skipped.
        if (std::find(seen.begin(), seen.end(), connector.id) != seen.end()) {
          continue;
        }
        std::string peerPort;
        const CapturedComponent* peer =
            connector.peers.empty() ? nullptr : peerOf(all, connector.peers[0], peerPort);
        if (peer == nullptr) {
          err << "rtctl: " << port.label << ": connector " << connector.name << " (id "
              << connector.id << ") not saved: its other end "
              << (connector.peers.empty() ? std::string("is unknown")
                                          : connector.peers[0] + " is not among those saved")
              << "\n";
          complete = false;
          continue;
        }
        seen.push_back(connector.id);
        ConnectorDecl decl;
        decl.id = connector.id;
        decl.name = connector.name;
        // Port names are written with the instance in front, as in Camera0.image. State::portName
        // strips that part again when the profile is applied.
        decl.source = {componentIdOf(c.facts), c.facts.instanceName,
                       c.facts.instanceName + "." + port.name};
        decl.target = {componentIdOf(peer->facts), peer->facts.instanceName,
                       peer->facts.instanceName + "." + peerPort};
        decl.properties = withoutReferences(connector.properties);
        // The four attributes are read from the unfiltered properties and also stay in
        // decl.properties unless filtered out there. dataProperties later merges the two, so the
        // repetition does no harm.
        if (data) {
          decl.dataType = lookup(connector.properties, "dataport.data_type");
          decl.interfaceType = lookup(connector.properties, "dataport.interface_type");
          decl.dataflowType = lookup(connector.properties, "dataport.dataflow_type");
          decl.subscriptionType = lookup(connector.properties, "dataport.subscription_type");
          profile.dataConnectors.push_back(std::move(decl));
        } else {
          profile.serviceConnectors.push_back(std::move(decl));
        }
      }
    }
  }
}

}  // namespace

// Starts complete at true; the helpers can only turn it false. A component that cannot be read is
// reported and skipped, but a context or name server that cannot be listed throws Failure out of
// this function, as entries is called outside the try block.
SystemProfile captureSystem(Remote& remote, const std::vector<std::string>& paths,
                            std::ostream& err, bool& complete) {
  complete = true;
  std::vector<std::string> componentPaths;
  for (const std::string& text : paths) {
    const Path path = parsePath(text);
    // A last name of kind rtc is taken as a component without a listing. Everything else is listed
    // recursively for the components below it.
    if (!path.names.empty() && path.names.back().kind == "rtc") {
      componentPaths.push_back(text);
      continue;
    }
    std::string base = text;
    // Trailing slashes go because collectComponents adds its own: /localhost/ and the entry
    // Camera0.rtc would otherwise give /localhost//Camera0.rtc.
    while (base.size() > 1 && base.back() == '/') {
      base.pop_back();
    }
    collectComponents(base, remote.entries(path, true), componentPaths, err, complete);
  }
  std::vector<CapturedComponent> captured;
  for (const std::string& text : componentPaths) {
    try {
      const Path path = parsePath(text);
      RTC::RTObject_var rtc = remote.component(path);
      ComponentFacts facts = remote.componentFacts(path, rtc);
      captured.push_back({path, rtc, std::move(facts)});
    } catch (const Failure& failure) {
      err << "rtctl: " << failure.what() << " (not saved)\n";
      complete = false;
    }
  }
  SystemProfile profile;
  profile.creationDate = now("%Y-%m-%dT%H:%M:%S");
  profile.updateDate = profile.creationDate;
  for (const CapturedComponent& c : captured) {
    profile.components.push_back(declare(remote, c, err, complete));
  }
  // Runs after all components are captured, because the other end of a connector may belong to a
  // component later in the list.
  captureConnectors(captured, profile, err, complete);
  return profile;
}

// What the keeper knows of one component of the file.
struct Live {
  // Points into the profile given to the keeper; set by the constructor of State and not changed
  // after that.
  const ComponentDecl* decl = nullptr;
  Path path;
  RTC::RTObject_var rtc;  // nil while not found
  // Keyed by the port name without the instance. Filled by learn and emptied by locate when the
  // component is lost.
  std::map<std::string, RTC::PortService_var> ports;
  bool fresh = false;  // found in this round: its own part is still to apply
  bool seen = false;   // found once before
};

// The work behind SystemKeeper. It refers to the remote, the profile and both streams without
// owning them, so they must outlive the keeper, and the profile's components must not move, as
// Live entries point at them. The options are copied. live is filled in the constructor alone,
// which keeps the pointers handed out by find valid.
struct SystemKeeper::State {
  Remote& remote;
  const SystemProfile& profile;
  SystemOptions options;
  std::ostream& out;
  std::ostream& err;
  bool watching = false;
  std::vector<Live> live;
  std::map<std::string, std::string> reported;  // the last problem line per subject

  State(Remote& r, const SystemProfile& p, const SystemOptions& o, std::ostream& os,
        std::ostream& es)
      : remote(r), profile(p), options(o), out(os), err(es) {
    for (const ComponentDecl& decl : profile.components) {
      Live l;
      l.decl = &decl;
      std::string uri = decl.pathUri;
      // A name server from the options replaces everything before the first slash:
      // localhost/host.host_cxt/Camera0.rtc with robot:2809 becomes
      // robot:2809/host.host_cxt/Camera0.rtc. A path without a slash becomes the server alone.
      if (!options.nameServer.empty()) {
        const std::size_t slash = uri.find('/');
        uri = options.nameServer + (slash == std::string::npos ? "" : uri.substr(slash));
      }
      l.path = parsePath("/" + uri);
      live.push_back(std::move(l));
    }
  }

  // A change made (or that would be made).
  void note(const std::string& line) {
    // The line is flushed at once, so that someone following a long watch through a pipe sees it
    // when it happens. Lines for changes start with a plain verb so that "would" fits before it in
    // a dry run.
    out << (watching ? clockPrefix() : std::string()) << (options.dryRun ? "would " : "") << line
        << "\n"
        << std::flush;
  }

  // A problem with subject; while watching, printed only when it differs
  // from the last one for the same subject.
  void problem(const std::string& subject, const std::string& line) {
    std::string& last = reported[subject];
    if (watching && last == line) {
      return;
    }
    last = line;
    err << (watching ? clockPrefix() : std::string()) << "rtctl: " << line << "\n" << std::flush;
  }

  // Forgets the last line for subject once it is in order, so that the same problem is printed
  // again if it comes back later.
  void cleared(const std::string& subject) { reported.erase(subject); }

  const std::string& name(const Live& l) const { return l.decl->instanceName; }

  // Looks for id and instance name together first, then for the instance name alone. The second
  // pass matters when a profile's reference carries another id than its component, for example
  // after a version change. Returns nullptr when neither pass finds one.
  Live* find(const PortEnd& end) {
    for (Live& l : live) {
      if (l.decl->id == end.componentId && l.decl->instanceName == end.instanceName) {
        return &l;
      }
    }
    for (Live& l : live) {
      if (l.decl->instanceName == end.instanceName) {
        return &l;
      }
    }
    return nullptr;
  }

  Live* find(const TargetRef& ref) {
    return find(PortEnd{ref.componentId, ref.instanceName, std::string()});
  }

  // Finds the component at its path; true when it is there and is the one
  // the file names.
  bool locate(Live& l) {
    try {
      RTC::RTObject_var rtc = remote.component(l.path);
      // Comparing references need not contact the object, and a name can stay bound after its
      // component has died, so _non_existent asks the server as well. The exception thrown here
      // becomes a Failure in guarded. An object already known and still there keeps its ports and
      // is not marked fresh.
      if (!CORBA::is_nil(l.rtc) && rtc->_is_equivalent(l.rtc)) {
        remote.guarded(l.path.text, [&] {
          if (rtc->_non_existent()) {
            throw CORBA::OBJECT_NOT_EXIST();
          }
        });
        return true;
      }
      // Another reference under the same name, as after a restart, is learned like a new
      // component. That sets fresh, so its configuration and states are applied again.
      learn(l, rtc);
      cleared(l.path.text);
      return true;
    } catch (const Failure& failure) {
      // Losing a component that was held is a change, so it goes through note. Storing the reason
      // in reported keeps the next round from printing it again as a problem while it stays the
      // same.
      if (!CORBA::is_nil(l.rtc) && watching) {
        note(name(l) + " gone: " + failure.what());
        reported[l.path.text] = failure.what();
      } else {
        problem(l.path.text, failure.what());
      }
      // A nil reference is what the later steps test to leave this component out. The ports go
      // too, since they belonged to the lost object.
      l.rtc = RTC::RTObject::_nil();
      l.ports.clear();
      return false;
    }
  }

  // Reads the profile into local variables and changes l only once all of it has succeeded. A
  // wrong instance name is refused with a Failure, which passes through guarded untouched because
  // that catches CORBA exceptions alone; a different id is merely reported.
  void learn(Live& l, RTC::RTObject_ptr rtc) {
    std::map<std::string, RTC::PortService_var> ports;
    remote.guarded(l.path.text, [&] {
      RTC::ComponentProfile_var described = rtc->get_component_profile();
      const std::string instance = described->instance_name.in();
      if (instance != l.decl->instanceName) {
        throw Failure(l.path.text + ": instance " + instance + ", not " + l.decl->instanceName);
      }
      const std::string id = std::string("RTC:") + described->vendor.in() + ":" +
                             described->category.in() + ":" + described->type_name.in() + ":" +
                             described->version.in();
      if (id != l.decl->id) {
        // Has a subject of its own because locate clears the one for the plain path right after
        // learn returns. Sharing it would lose the memory of this line and repeat it whenever the
        // component comes back.
        problem(l.path.text + " id", l.path.text + ": is " + id + ", the file says " +
                                         l.decl->id + " (applied all the same)");
      }
      for (CORBA::ULong i = 0; i < described->port_profiles.length(); ++i) {
        // The profile releases its references when described goes out of scope at the end of this
        // block, so each port needs a duplicate to live on in the map.
        const RTC::PortProfile& port = described->port_profiles[i];
        ports[shortPortName(port.name.in(), instance)] =
            RTC::PortService::_duplicate(port.port_ref);
      }
    });
    if (watching) {
      note(name(l) + (l.seen ? " back" : " found"));
    }
    l.seen = true;
    l.rtc = RTC::RTObject::_duplicate(rtc);
    l.ports = std::move(ports);
    l.fresh = true;
  }

  // Compares each declared set with the one the component holds and writes just those that differ,
  // so a second run over an unchanged system changes nothing. Returns true without any call when
  // the file declares neither values nor an active set.
  bool configure(Live& l) {
    const ComponentDecl& decl = *l.decl;
    bool declaresValues = !decl.activeConfigurationSet.empty();
    for (const ConfigurationSetDecl& set : decl.configurationSets) {
      declaresValues = declaresValues || !set.data.empty();
    }
    if (!declaresValues) {
      return true;
    }
    const std::string subject = l.path.text + ": configuration";
    try {
      remote.guarded(subject, [&] {
        SDOPackage::Configuration_var configuration = l.rtc->get_configuration();
        SDOPackage::ConfigurationSetList_var sets = configuration->get_configuration_sets();
        SDOPackage::ConfigurationSet_var active = configuration->get_active_configuration_set();
        const std::string activeId = active->id.in();
        bool activeChanged = false;
        for (const ConfigurationSetDecl& set : decl.configurationSets) {
          if (set.data.empty()) {
            continue;
          }
          Properties held;
          bool present = false;
          for (CORBA::ULong i = 0; i < sets->length(); ++i) {
            if (set.id == sets[i].id.in()) {
              present = true;
              held = nvProperties(sets[i].configuration_data);
            }
          }
          std::string changes;
          for (const auto& [key, value] : set.data) {
            const std::string before = lookup(held, key);
            // With gain held as 1.5 and declared as 3 in mode0, the text is mode0.gain = 3 (was
            // 1.5). In a set the component lacks, each value counts as a change and has no former
            // value. Keys the component holds but the file does not name are not looked at.
            if (!present || before != value) {
              changes += (changes.empty() ? "" : ", ") + set.id + "." + key + " = " + value +
                         (present ? " (was " + before + ")" : "");
            }
          }
          if (changes.empty()) {
            continue;
          }
          SDOPackage::ConfigurationSet wanted;
          wanted.id = set.id.c_str();
          wanted.description = "";
          // The whole declared set is sent, not just the values that differ.
          wanted.configuration_data = nvList(set.data);
          if (!options.dryRun) {
            const bool done = present ? configuration->set_configuration_set_values(wanted)
                                      : configuration->add_configuration_set(wanted);
            if (!done) {
              throw Failure(subject + ": set " + set.id + " refused");
            }
          }
          note("set " + name(l) + " " + changes);
          activeChanged = activeChanged || set.id == activeId;
        }
        const std::string& wantedActive = decl.activeConfigurationSet;
        // New values in the active set lead to an activation even when that set was active
        // already. The note below is printed only for a real switch, because the changed values
        // have been noted before. An empty name in the file leaves the component's choice alone.
        if (!wantedActive.empty() && (wantedActive != activeId || activeChanged)) {
          if (!options.dryRun && !configuration->activate_configuration_set(wantedActive.c_str())) {
            throw Failure(subject + ": activating set " + wantedActive + " refused");
          }
          if (wantedActive != activeId) {
            note("activate " + name(l) + " configuration set " + wantedActive + " (was " +
                 activeId + ")");
          }
        }
      });
      cleared(subject);
      return true;
    } catch (const Failure& failure) {
      problem(subject, failure.what());
      return false;
    }
  }

  std::string portName(const PortEnd& end) const {
    // Accepts both forms: Camera0.image of instance Camera0 gives image, and a bare image stays as
    // it is.
    const std::string prefix = end.instanceName + ".";
    return end.portName.rfind(prefix, 0) == 0 ? end.portName.substr(prefix.size()) : end.portName;
  }

  // The port end names, or nil with a line.
  RTC::PortService_ptr portOf(Live& l, const PortEnd& end, const std::string& subject) {
    // The reference returned is borrowed from l.ports: the caller must not release it, and it is
    // valid until locate next replaces or empties the map.
    const auto found = l.ports.find(portName(end));
    if (found == l.ports.end()) {
      problem(subject, l.path.text + ": no port '" + portName(end) + "'");
      return RTC::PortService::_nil();
    }
    return found->second.in();
  }

  // Removes connector id from a port that holds it but not with peer (or
  // holds it at all when alsoWithPeer), for the declared connector to be
  // made anew.
  void removeStale(RTC::PortService_ptr port, const std::string& label, RTC::PortService_ptr peer,
                   const std::string& id) {
    // When ensure calls this, a connector of this id that joins the two declared ports has already
    // made it return, so what is found here leads elsewhere or has lost its other end. It occupies
    // the id the new connector needs.
    for (const HeldConnector& held : heldConnectors(remote, port, label, peer)) {
      if (held.id != id) {
        continue;
      }
      if (!options.dryRun) {
        try {
          disconnectPort(remote, port, label, id);
        } catch (const Failure&) {
          // Its other end is unreachable; the port let it go all the same
          // or the connect below says why not.
        }
      }
      note("remove " + label + "'s leftover connector " + id);
    }
  }

  // Leaves one declared connector in place or makes it. The order is to accept an equivalent one,
  // refuse to touch one of the same id with other properties, clear leftovers of that id from both
  // ports, then connect. Nothing is done unless both components and both ports were found.
  bool ensure(const ConnectorDecl& c, bool data) {
    const std::string text = c.source.instanceName + "." + portName(c.source) + " -> " +
                             c.target.instanceName + "." + portName(c.target);
    const std::string subject = "connector " + c.id;
    Live* source = find(c.source);
    Live* target = find(c.target);
    if (source == nullptr || target == nullptr) {
      problem(subject, text + ": the file declares no such component");
      return false;
    }
    if (CORBA::is_nil(source->rtc) || CORBA::is_nil(target->rtc)) {
      return false;  // its component's line said why
    }
    RTC::PortService_ptr from = portOf(*source, c.source, subject);
    RTC::PortService_ptr to = portOf(*target, c.target, subject);
    if (CORBA::is_nil(from) || CORBA::is_nil(to)) {
      return false;
    }
    const std::string fromLabel = source->path.text + ":" + portName(c.source);
    const std::string toLabel = target->path.text + ":" + portName(c.target);
    // Built before the comparison, because the same list decides whether an existing connector
    // will do and serves as the properties of a new one.
    const Properties wanted = data ? dataProperties(c) : withoutReferences(c.properties);
    try {
      std::vector<HeldConnector> held = heldConnectors(remote, from, fromLabel, to);
      for (const HeldConnector& h : held) {
        // The id is not compared: a connector between the same ports with equivalent properties
        // counts as the declared one even if it was made by hand under another id.
        if (h.withPeer && equivalentProperties(wanted, h.properties)) {
          cleared(subject);
          return true;
        }
      }
      for (const HeldConnector& h : held) {
        if (h.withPeer && h.id == c.id) {
          problem(subject, text + ": connector " + c.id +
                               " joins the ports with other properties; left as it is");
          return false;
        }
      }
      // Either end may still hold the id after the other has gone, so both are searched, each with
      // the opposite port as its peer.
      removeStale(from, fromLabel, to, c.id);
      removeStale(to, toLabel, from, c.id);
      if (!options.dryRun) {
        connectPorts(remote, {from, to}, {fromLabel, toLabel}, ConnectorPlan{c.name, c.id, wanted});
      }
      note("connect " + text + " (" + c.name + ", id " + c.id + ")");
      cleared(subject);
      return true;
    } catch (const Failure& failure) {
      problem(subject, text + ": " + failure.what());
      return false;
    }
  }

  // One component to be switched in one of its contexts. Its pointers lead into live and into the
  // order given to plan, so it is not to be kept longer than those.
  struct Action {
    Live* component;
    std::string contextId;
    const TargetDecl* target;  // nullptr: none in the file's order
  };

  std::vector<Action> plan(const std::vector<TargetDecl>& order, bool onlyFresh) {
    std::vector<Action> actions;
    for (Live& l : live) {
      if (onlyFresh && !l.fresh) {
        continue;
      }
      std::vector<std::string> ids;
      for (const ContextDecl& context : l.decl->contexts) {
        ids.push_back(context.id);
      }
      // A component declared without contexts is still switched, in context 0, the one it owns.
      if (ids.empty()) {
        ids.push_back("0");
      }
      for (const std::string& id : ids) {
        const TargetDecl* target = nullptr;
        for (const TargetDecl& t : order) {
          // Going through find applies the same id and name matching as for connectors. There is
          // no break, so the last matching entry counts if there are several.
          if (t.target.contextId == id && find(t.target) == &l) {
            target = &t;
          }
        }
        actions.push_back({&l, id, target});
      }
    }
    // Actions without a target count as -1 and so come before those with a sequence from 0 up.
    // Sequences 2, none, 1 give none, 1, 2. The sort is stable, so equal ones keep the order of
    // the file.
    std::stable_sort(actions.begin(), actions.end(), [](const Action& a, const Action& b) {
      return (a.target ? a.target->sequence : -1) < (b.target ? b.target->sequence : -1);
    });
    return actions;
  }

  // Also hands back the context through ec, so that the caller can act on the very context whose
  // state it has just read.
  RTC::LifeCycleState stateOf(Live& l, const std::string& contextId,
                              RTC::ExecutionContext_var& ec) {
    ec = remote.context(l.path, l.rtc, parseHandle(contextId));
    return remote.guarded(l.path.text, [&] { return ec->get_component_state(l.rtc); });
  }

  // Waits as target says before acting: its wait, or until the components
  // it follows are in state (at most its timeout, else the call bound).
  // False when they were not in time.
  bool waitFor(const TargetDecl& target, RTC::LifeCycleState state) {
    if (options.dryRun) {
      return true;
    }
    if (target.condition == TargetDecl::Condition::Wait && target.waitMs > 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(target.waitMs));
    }
    if (target.condition != TargetDecl::Condition::Preceding || !target.sync) {
      return true;
    }
    const auto bound = target.timeoutMs > 0 ? std::chrono::milliseconds(target.timeoutMs)
                                            : remote.bound();
    // One limit covers all the components waited for. With a timeout of 500 ms, a first one that
    // takes 400 ms leaves 100 ms for the second.
    const auto limit = std::chrono::steady_clock::now() + bound;
    bool inTime = true;
    for (const TargetRef& ref : target.preceding) {
      Live* before = find(ref);
      // A component that was not found cannot reach the state, so waiting for it would just use up
      // the time.
      if (before == nullptr || CORBA::is_nil(before->rtc)) {
        continue;
      }
      RTC::ExecutionContext_var ec;
      // The state is read before the clock is looked at, so a component already in state passes
      // even when the limit is over. A Failure raised here leaves waitFor and drops the action,
      // whereas running out of time does not.
      while (stateOf(*before, ref.contextId, ec) != state) {
        if (std::chrono::steady_clock::now() >= limit) {
          // plan attached this target because find led to its component, so the find below cannot
          // give nullptr.
          problem(before->path.text + " order",
                  before->path.text + ": not " + stateName(state) + " within " +
                      std::to_string(bound.count()) + " ms; " + name(*find(target.target)) +
                      " goes on all the same");
          inTime = false;
          break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
    }
    return inTime;
  }

  // Serves both directions: from is the state a component must be in to be switched, to the one it
  // should reach. An action that fails makes the result false without stopping those after it.
  bool changeStates(const std::vector<TargetDecl>& order, bool activate, bool onlyFresh) {
    bool ok = true;
    const RTC::LifeCycleState from = activate ? RTC::INACTIVE_STATE : RTC::ACTIVE_STATE;
    const RTC::LifeCycleState to = activate ? RTC::ACTIVE_STATE : RTC::INACTIVE_STATE;
    for (const Action& action : plan(order, onlyFresh)) {
      Live& l = *action.component;
      if (CORBA::is_nil(l.rtc)) {
        ok = false;
        continue;
      }
      const std::string subject = l.path.text + ": context " + action.contextId;
      try {
        if (action.target != nullptr && !waitFor(*action.target, to)) {
          ok = false;
        }
        RTC::ExecutionContext_var ec;
        const RTC::LifeCycleState state = stateOf(l, action.contextId, ec);
        // A component already where it should be is left alone, without a call or a line, which
        // makes repeated runs harmless.
        if (state == to) {
          continue;
        }
        // Created and Error end here: a component in Error is reported as "Error, not activated"
        // rather than reset.
        if (state != from) {
          throw Failure(subject + ": " + stateName(state) + ", not " +
                        (activate ? "activated" : "deactivated"));
        }
        if (!options.dryRun) {
          if (!activate) {
            // Deactivation may have to wait for the context's next tick. At 0.1 Hz a period is 10
            // s, so the call is given 20 s beyond the usual bound.
            remote.allowTicks(l.path, ec);
          }
          const RTC::ReturnCode_t code = remote.guarded(subject, [&] {
            return activate ? ec->activate_component(l.rtc) : ec->deactivate_component(l.rtc);
          });
          if (code != RTC::RTC_OK) {
            throw Failure(subject + ": " + (activate ? "activation" : "deactivation") +
                          " refused (" + codeName(code) + ")");
          }
        }
        note((activate ? "activate " : "deactivate ") + name(l) +
             (action.contextId == "0" ? std::string() : " in context " + action.contextId));
        cleared(subject);
      } catch (const std::exception& failure) {
        problem(subject, failure.what());
        ok = false;
      }
    }
    return ok;
  }

  // One pass: what is missing is made, what is there is kept.
  bool round(bool onlyChanges) {
    bool ok = true;
    for (Live& l : live) {
      // Cleared at the start of each round, so that after locate it marks just the components
      // learned in this one.
      l.fresh = false;
      // The call stands before && so that it runs even when ok is already false; the other way
      // round, the first failure would skip all later components. The same holds for the lines
      // below.
      ok = locate(l) && ok;
    }
    for (Live& l : live) {
      // With onlyChanges a component that was there before keeps its configuration, so values
      // someone changes by hand during a watch are not set back.
      if (!CORBA::is_nil(l.rtc) && (l.fresh || !onlyChanges)) {
        ok = configure(l) && ok;
      }
    }
    // Connectors are checked in every round, with onlyChanges too, so one that disappears between
    // two living components is made again.
    for (const ConnectorDecl& c : profile.dataConnectors) {
      ok = ensure(c, true) && ok;
    }
    for (const ConnectorDecl& c : profile.serviceConnectors) {
      ok = ensure(c, false) && ok;
    }
    // Activation comes last, so that components start with their values set and their connectors
    // made. With onlyChanges it covers the newly found ones alone; a component stopped by hand
    // during a watch stays stopped.
    if (options.start) {
      ok = changeStates(profile.activation, true, onlyChanges) && ok;
    }
    return ok;
  }
};

SystemKeeper::SystemKeeper(Remote& remote, const SystemProfile& profile,
                           const SystemOptions& options, std::ostream& out, std::ostream& err)
    : m_state(std::make_unique<State>(remote, profile, options, out, err)) {}

// Defined here because destroying the State needs its full definition.
SystemKeeper::~SystemKeeper() = default;

bool SystemKeeper::apply() { return m_state->round(false); }

// Locates the components first, since a new keeper holds no references yet. Configuration and
// connectors are not touched.
bool SystemKeeper::start() {
  bool ok = true;
  for (Live& l : m_state->live) {
    ok = m_state->locate(l) && ok;
  }
  return m_state->changeStates(m_state->profile.activation, true, false) && ok;
}

// Like start, but with the deactivation order of the profile.
bool SystemKeeper::stop() {
  bool ok = true;
  for (Live& l : m_state->live) {
    ok = m_state->locate(l) && ok;
  }
  return m_state->changeStates(m_state->profile.deactivation, false, false) && ok;
}

// The first round applies everything, later ones what has changed. Results are ignored because
// problems have been printed and the next round looks again. The interval counts from the end of a
// round, so rounds never overlap however long one takes.
void SystemKeeper::watch(const std::atomic<bool>& stopRequested) {
  m_state->watching = true;
  m_state->round(false);
  const std::chrono::milliseconds step{20};
  while (!stopRequested) {
    const auto next = std::chrono::steady_clock::now() + m_state->options.interval;
    // Sleeping in steps of 20 ms lets a stop request take effect soon even with a long interval. A
    // round already under way is finished first.
    while (!stopRequested && std::chrono::steady_clock::now() < next) {
      std::this_thread::sleep_for(step);
    }
    if (!stopRequested) {
      m_state->round(true);
    }
  }
}

}  // namespace rtctl
