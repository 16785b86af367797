#include "CommandLine.h"

#include <sys/utsname.h>

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <utility>
#include <vector>

#include <coil/Properties.h>

#include "Text.h"

namespace RTC {
namespace detail {
namespace {

// clang-format off
// key                          default
const char* kDefaultConfig[] = {
    "config.version",            "1.1.2",
    "openrtm.name",              "OpenRTM-aist-1.1.2",
    "openrtm.version",           "1.1.2",
    "corba.id",                  "omniORB",
    "exec_cxt.periodic.type",    "PeriodicExecutionContext",
    "exec_cxt.periodic.rate",    "1000",
    "exec_cxt.evdriven.type",    "EventDrivenExecutionContext",
    "naming.enable",             "YES",
    "naming.type",               "corba",
    "naming.formats",            "%h.host_cxt/%n.rtc",
    "corba.args",                "",
    "corba.endpoints",           "",
    "logger.enable",             "NO",
    "logger.file_name",          "rtc%p.log",
    "logger.log_level",          "INFO",
    "manager.modules.load_path", "./",
    "",
};
// clang-format on
static_assert(sizeof(kDefaultConfig) / sizeof(kDefaultConfig[0]) % 2 == 1,
              "key/value pairs and the closing empty key");

// Where the configuration is looked for when no -f is given, after
// $RTC_MANAGER_CONFIG.
const char* const kConfigSearchPath[] = {
    "./rtc.conf",
    "/etc/rtc.conf",
    "/etc/rtc/rtc.conf",
    "/usr/local/etc/rtc.conf",
    "/usr/local/etc/rtc/rtc.conf",
};

const char* const kUsage =
    "Usage: [-f FILE] [-o key:value]... [-p PORT] [-a] [-d] [-l] [-h]\n"
    "  -f FILE         configuration file (default: $RTC_MANAGER_CONFIG, ./rtc.conf, "
    "/etc/rtc.conf, ...)\n"
    "  -o key:value    configuration entry, applied after the file (repeatable)\n"
    "  -p PORT         the ORB's listening port (corba.endpoints=:PORT)\n"
    "  -a, -d, -l      accepted for compatibility, without effect\n"
    "  -h              this help\n";

// What the options ask for, in the order given.
struct Options {
  std::string file;
  bool haveFile = false;
  std::vector<std::pair<std::string, std::string> > overrides;
};

// Takes the value of one option (-f, -o or -p) into options.
void takeOption(char opt, const std::string& value, Options& options) {
  std::string key;
  std::string v;
  if (opt == 'f') {
    options.file = value;
    options.haveFile = true;
  } else if (opt == 'p') {
    options.overrides.emplace_back("corba.endpoints", ":" + trim(value));
  } else if (splitPair(value, ':', key, v)) {
    options.overrides.emplace_back(key, v);
  } else {
    std::cerr << "option -o '" << value << "' is not key:value; ignored" << std::endl;
  }
}

// Reads the options of argv[i]; flags may be grouped ("-ad"), and an
// option's value is the rest of its word or the next word (then i moves on).
void readWord(int argc, char** argv, int& i, Options& options) {
  const char* arg = argv[i];
  for (const char* p = arg + 1; *p != '\0'; ++p) {
    char opt = *p;
    if (opt == 'a' || opt == 'd' || opt == 'l') {
      continue;
    }
    if (opt == 'h') {
      std::cout << kUsage << std::flush;
      std::exit(0);
    }
    if (opt != 'f' && opt != 'o' && opt != 'p') {
      std::cerr << "unknown option -" << opt << " in '" << arg << "'; ignored" << std::endl;
      return;
    }
    if (p[1] != '\0') {
      takeOption(opt, p + 1, options);
    } else if (i + 1 < argc && argv[i + 1] != nullptr) {
      takeOption(opt, argv[++i], options);
    } else {
      std::cerr << "option -" << opt << " needs an argument; ignored" << std::endl;
    }
    return;
  }
}

// The os.* entries a component's profile shows, from uname.
void addSystemInformation(coil::Properties& config) {
  struct utsname host {};
  if (uname(&host) != 0) {
    return;
  }
  config.setDefault("os.name", host.sysname);
  config.setDefault("os.release", host.release);
  config.setDefault("os.version", host.version);
  config.setDefault("os.arch", host.machine);
  config.setDefault("os.hostname", host.nodename);
}

// Reads the file -f names, else the first readable one of the search.
void readConfiguration(const Options& options, coil::Properties& config) {
  if (options.haveFile) {
    if (!readConfigFile(options.file, config)) {
      std::cerr << "cannot read configuration file '" << options.file << "'; using the defaults"
                << std::endl;
    }
    return;
  }
  const char* env = std::getenv("RTC_MANAGER_CONFIG");
  bool found = env != nullptr && env[0] != '\0' && readConfigFile(env, config);
  for (const char* path : kConfigSearchPath) {
    if (!found) {
      found = readConfigFile(path, config);
    }
  }
}

}  // namespace

bool readConfigFile(const std::string& path, coil::Properties& config) {
  std::ifstream in(path);
  if (!in) {
    return false;
  }
  config.load(in);
  return true;
}

void readCommandLine(int argc, char** argv, coil::Properties& config) {
  config.setDefaults(kDefaultConfig);
  addSystemInformation(config);
  Options options;
  for (int i = 1; i < argc && argv != nullptr; ++i) {
    const char* arg = argv[i];
    if (arg != nullptr && arg[0] == '-' && arg[1] != '\0') {
      readWord(argc, argv, i, options);
    }
  }
  readConfiguration(options, config);
  for (const auto& kv : options.overrides) {
    config.setProperty(kv.first, kv.second);
  }
}

}  // namespace detail
}  // namespace RTC
