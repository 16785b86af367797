/*
 * Runs the life of the process-wide manager: init reads the configuration, starts the ORB and
 * installs signal handlers, activateManager brings up the POA and the configured components, and
 * runManager waits for the end. Factories registered by modules are looked up by createComponent,
 * which builds a component with its own execution context. Signals and terminate only write a byte
 * to a pipe; the loop reading it calls shutdown, so the real work never runs in a signal handler
 * or a component callback. shutdown destroys the components, then the ORB, and retires the
 * manager, which the next init deletes.
 */
#include <rtm/Manager.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fstream>
#include <iterator>
#include <iostream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <coil/Properties.h>
#include <rtm/CorbaPort.h>
#include <rtm/ExecutionContextBase.h>
#include <rtm/RTObject.h>

#include "Internal.h"
#include "Log.h"
#include "SystemConfig.h"
#include "corba/Hooks.h"

namespace RTC {
namespace {

const char* const kSpace = " \t\r\n";

// For " a b " the first kept character is at 1 and the last at 3, so the length is 3 - 1 + 1 = 3
// and the inner space stays.
std::string trim(const std::string& s) {
  std::size_t b = s.find_first_not_of(kSpace);
  if (b == std::string::npos) {
    return "";
  }
  return s.substr(b, s.find_last_not_of(kSpace) - b + 1);
}

// Items are trimmed and empty ones dropped, so "a, ,b" split at commas gives "a" and "b", and an
// empty string gives nothing. Callers can rely on every item having at least one character.
std::vector<std::string> split(const std::string& s, const char* separators) {
  std::vector<std::string> items;
  std::size_t start = 0;
  while (start <= s.size()) {
    std::size_t end = s.find_first_of(separators, start);
    if (end == std::string::npos) {
      end = s.size();
    }
    std::string item = trim(s.substr(start, end - start));
    if (!item.empty()) {
      items.push_back(item);
    }
    // After the last item end is s.size(), so start becomes one more than that and the loop ends.
    start = end + 1;
  }
  return items;
}

// clang-format off
// key                          default
const char* kDefaultConfig[] = {
    "exec_cxt.periodic.type",    "PeriodicExecutionContext",
    "exec_cxt.periodic.rate",    "1000",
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

// Given first to ORB_init, so that the user's corba.args can override it:
// image sets are large.
const char* const kDefaultOrbArgs[] = {"-ORBgiopMaxMsgSize", "33554432"};

const char* const kUsage =
    "Usage: [-f FILE] [-o key:value]... [-p PORT] [-a] [-d] [-l] [-h]\n"
    "  -f FILE         configuration file (default: $RTC_MANAGER_CONFIG, ./rtc.conf, "
    "/etc/rtc.conf, ...)\n"
    "  -o key:value    configuration entry, applied after the file (repeatable)\n"
    "  -p PORT         the ORB's listening port (corba.endpoints=:PORT)\n"
    "  -a, -d, -l      accepted for compatibility, without effect\n"
    "  -h              this help\n";

// Entries are loaded into the existing config, so those the file does not mention keep their
// values. False means only that the file could not be opened.
bool readConfigFile(const std::string& path, coil::Properties& config) {
  std::ifstream in(path);
  if (!in) {
    return false;
  }
  config.load(in);
  return true;
}

// Reads the command line into config: defaults, then the file, then -o and
// -p. Unknown options are reported and skipped.
void parseCommandLine(int argc, char** argv, coil::Properties& config) {
  std::string file;
  bool have_file = false;
  std::vector<std::pair<std::string, std::string> > overrides;
  for (int i = 1; i < argc && argv != nullptr; ++i) {
    const char* arg = argv[i];
    // Words without a dash, and a lone "-", are skipped silently, so a program can keep its own
    // arguments beside these.
    if (arg == nullptr || arg[0] != '-' || arg[1] == '\0') {
      continue;
    }
    // Flags may be grouped ("-ad"); an option's value is the rest of its
    // word or the next word.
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
        break;
      }
      std::string value;
      // "-p2810" and "-p 2810" give the same value. In "-adf x" the flags are passed over and f
      // then takes "x" from the next word, which ++i keeps from being read as an argument of its
      // own.
      if (p[1] != '\0') {
        value = p + 1;
      } else if (i + 1 < argc && argv[i + 1] != nullptr) {
        value = argv[++i];
      } else {
        std::cerr << "option -" << opt << " needs an argument; ignored" << std::endl;
        break;
      }
      if (opt == 'f') {
        file = value;
        have_file = true;
      } else if (opt == 'p') {
        // Port 2810 becomes ":2810" here, which orbArguments turns into "giop:tcp::2810", an
        // endpoint without a fixed host.
        overrides.emplace_back("corba.endpoints", ":" + trim(value));
      } else {
        // Only the first colon separates, so "corba.endpoints:host:2810" keeps "host:2810" as its
        // value.
        std::size_t colon = value.find(':');
        if (colon == std::string::npos || trim(value.substr(0, colon)).empty()) {
          std::cerr << "option -o '" << value << "' is not key:value; ignored" << std::endl;
        } else {
          overrides.emplace_back(trim(value.substr(0, colon)), trim(value.substr(colon + 1)));
        }
      }
      // The option's value used up the rest of the word, so scanning it for more flags would
      // misread the value.
      break;
    }
  }
  // A file named with -f is the only one tried: if it cannot be read, the search path is not
  // consulted.
  if (have_file) {
    if (!readConfigFile(file, config)) {
      std::cerr << "cannot read configuration file '" << file << "'; using the defaults"
                << std::endl;
    }
  } else {
    const char* env = std::getenv("RTC_MANAGER_CONFIG");
    // The environment variable comes before the search path, and the first file that opens ends
    // the search; files are not combined.
    bool found = env != nullptr && env[0] != '\0' && readConfigFile(env, config);
    for (const char* path : kConfigSearchPath) {
      if (!found) {
        found = readConfigFile(path, config);
      }
    }
  }
  // Applied last, so that the command line wins over the file. Of two overrides for the same key
  // the later one stands.
  for (const auto& kv : overrides) {
    config.setProperty(kv.first, kv.second);
  }
}

// Returns the ORB_init arguments: the defaults, corba.args, then one
// -ORBendPoint per corba.endpoints entry.
std::vector<std::string> orbArguments(const coil::Properties& config) {
  // ORB_init expects a program name in the first place, as in main's argv.
  std::vector<std::string> args{"rtm"};
  for (const char* a : kDefaultOrbArgs) {
    args.push_back(a);
  }
  for (const std::string& a : split(config.getProperty("corba.args"), kSpace)) {
    args.push_back(a);
  }
  std::string endpoints = config.getProperty("corba.endpoints", config.getProperty("corba.endpoint"));
  for (const std::string& ep : split(endpoints, ",;")) {
    args.push_back("-ORBendPoint");
    args.push_back("giop:tcp:" + ep);
  }
  return args;
}

// ORB_init takes writable strings and may remove the arguments it understands from argv, so it
// gets copies. storage owns them until the call returns, and argc leaves out the closing null
// pointer.
CORBA::ORB_ptr initOrb(const std::vector<std::string>& args) {
  std::vector<std::unique_ptr<char[]> > storage;
  std::vector<char*> argv;
  for (const std::string& a : args) {
    storage.emplace_back(new char[a.size() + 1]);
    std::memcpy(storage.back().get(), a.c_str(), a.size() + 1);
    argv.push_back(storage.back().get());
  }
  argv.push_back(nullptr);
  int argc = static_cast<int>(args.size());
  return CORBA::ORB_init(argc, argv.data(), "omniORB4");
}

// Signals: the first asks the run loop to shut down, a later one (or one
// arriving while a shutdown runs) ends the process at once.
std::atomic<bool> g_shuttingDown{false};
// The write end of the current manager's pipe, or -1 when there is none. Like the flag above it is
// atomic because the signal handler reads it.
std::atomic<int> g_wakeFd{-1};
struct sigaction g_oldInt;
struct sigaction g_oldTerm;
bool g_handlersInstalled = false;

// Runs in signal context, so it uses only calls that are allowed there: write, signal and raise.
void onSignal(int sig) {
  // exchange lets exactly one signal take the orderly way. For a later one the default action is
  // put back and the signal raised again; it stays blocked while the handler runs and ends the
  // process once the handler returns.
  if (g_shuttingDown.exchange(true)) {
    ::signal(sig, SIG_DFL);
    ::raise(sig);
    return;
  }
  int fd = g_wakeFd.load();
  if (fd >= 0) {
    char c = 's';
    // The result is dropped on purpose: a handler has no way to report it, and a full pipe already
    // holds a byte that wakes the loop.
    ssize_t n = ::write(fd, &c, 1);
    static_cast<void>(n);
  }
}

void installSignalHandlers(int wake_fd) {
  // Both values are set before the handlers go in, so the first signal already finds the right
  // pipe.
  g_shuttingDown = false;
  g_wakeFd = wake_fd;
  // Installing twice would store onSignal itself as the old handler, and restoring would then
  // never bring back the program's own.
  if (g_handlersInstalled) {
    return;
  }
  struct sigaction sa;
  std::memset(&sa, 0, sizeof(sa));
  sa.sa_handler = onSignal;
  sigemptyset(&sa.sa_mask);
  ::sigaction(SIGINT, &sa, &g_oldInt);
  ::sigaction(SIGTERM, &sa, &g_oldTerm);
  g_handlersInstalled = true;
}

void restoreSignalHandlers() {
  // Cleared first, so that a signal arriving during the restore does not write to the pipe of a
  // manager that is finished.
  g_wakeFd = -1;
  if (!g_handlersInstalled) {
    return;
  }
  ::sigaction(SIGINT, &g_oldInt, nullptr);
  ::sigaction(SIGTERM, &g_oldTerm, nullptr);
  g_handlersInstalled = false;
}

// The longest a component's deletion waits for calls still running in the
// servants of its providers.
constexpr std::chrono::seconds kServantCallWait(5);

// Takes the providers of comp's service ports off poa and waits (at most
// kServantCallWait) until no call runs in their servants any more: the
// servants are members of comp, deleted with it. A call still running then
// is logged.
void retireProviders(RTObject_impl* comp, PortableServer::POA_ptr poa) {
  if (CORBA::is_nil(poa)) {
    return;
  }
  // One deadline covers all providers of the component: if the first uses up the 5 s, each of the
  // others is still checked once but not waited for.
  auto deadline = std::chrono::steady_clock::now() + kServantCallWait;
  for (PortBase* port : comp->getPorts()) {
    CorbaPort* service = dynamic_cast<CorbaPort*>(port);
    if (service == nullptr) {
      continue;
    }
    // Must come before the wait, since an object that is still active would stay in the map and
    // accept new calls.
    service->deactivateInterfaces();
    for (const CorbaPort::InterfaceInfo& info : service->interfaces()) {
      if (!info.provided) {
        continue;
      }
      try {
        CORBA::Object_var ref = service->providerReference(info.instance_name.c_str());
        PortableServer::ObjectId_var oid = poa->reference_to_id(ref.in());
        // A deactivated object stays in the active object map until its last
        // call has returned.
        for (;;) {
          try {
            poa->id_to_servant(oid.in());
          } catch (const PortableServer::POA::ObjectNotActive&) {
            break;
          }
          if (std::chrono::steady_clock::now() >= deadline) {
            detail::log(detail::LogLevel::Warn, std::string(comp->getInstanceName()) +
                                                    ": a call in provider " + info.instance_name +
                                                    " still runs at its deletion");
            break;
          }
          std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
      } catch (const CORBA::Exception& e) {
        // A CORBA failure at one provider is logged and the loop goes on, so the component's
        // deletion is never given up halfway.
        detail::log(detail::LogLevel::Warn, std::string(comp->getInstanceName()) + ": provider " +
                                                info.instance_name + ": " + e._name());
      }
    }
  }
}

std::mutex g_instanceMutex;
Manager* g_manager = nullptr;
// Managers that have shut down; deleted by the next init, when their users
// have let go of them.
std::vector<Manager*> g_retired;

}  // namespace

// The manager's private state, under two mutexes: one for the factories and instances, the other
// for the phase of the shutdown. The phase only moves forward, from Running through ShuttingDown
// to Done, so a manager that has shut down is not started again.
struct Manager::Impl {
  struct Factory {
    coil::Properties profile;
    RtcNewFunc create;
    RtcDeleteFunc destroy;
  };
  struct Instance {
    RTObject_impl* comp;
    const Factory* factory;
  };
  enum class Phase { Running, ShuttingDown, Done };

  coil::Properties config;
  CORBA::ORB_var orb;
  PortableServer::POA_var poa;
  PortableServer::POAManager_var poaManager;
  ModuleInitProc initProc = nullptr;
  // Makes activateManager take effect once.
  bool activated = false;

  mutable std::mutex mutex;  // guards factories and instances
  // Held by pointer, so that the factory pointer in each Instance stays valid when the vector
  // grows.
  std::vector<std::unique_ptr<Factory> > factories;
  std::vector<Instance> instances;

  std::mutex phaseMutex;
  std::condition_variable phaseChanged;
  Phase phase = Phase::Running;
  // Lets shutdown recognise a nested call from the thread that is already shutting down.
  std::thread::id shutdownThread;
  // The pipe that wakes the run loop: wake[0] is read, wake[1] written. Both are -1 if it could
  // not be made.
  int wake[2] = {-1, -1};
  // The run loop's thread after runManager(true); otherwise the loop runs on the thread that
  // called runManager.
  std::thread watcher;

  // Reads the wake pipe until a shutdown request ('s', which it carries out)
  // or the word that a shutdown runs elsewhere ('q').
  void runLoop(Manager& self) {
    for (;;) {
      char c = 0;
      ssize_t n = ::read(wake[0], &c, 1);
      // A signal handled on this thread interrupts the read, since the handlers are installed
      // without SA_RESTART; the byte the handler wrote is read on the next turn.
      if (n < 0 && errno == EINTR) {
        continue;
      }
      if (n <= 0 || c == 'q') {
        return;
      }
      if (c == 's') {
        self.shutdown();
        return;
      }
    }
  }

  void wakeLoop(char c) {
    ssize_t n = ::write(wake[1], &c, 1);
    static_cast<void>(n);
  }

  // Linear search by implementation_id, null if there is none. The caller must hold mutex; the
  // same goes for nameInUse.
  const Factory* findFactory(const std::string& id) const {
    for (const auto& f : factories) {
      if (f->profile.getProperty("implementation_id") == id) {
        return f.get();
      }
    }
    return nullptr;
  }

  bool nameInUse(const std::string& name) const {
    for (const Instance& i : instances) {
      if (name == i.comp->getInstanceName()) {
        return true;
      }
    }
    return false;
  }

  // Deactivates, stops, finalises and deletes one component whose contexts
  // no longer tick.
  void destroy(const Instance& inst) {
    RTObject_impl* comp = inst.comp;
    detail::corba::componentRetiring(comp);
    ExecutionContextBase* owned = comp->getExecutionContextBase(0);
    std::vector<ExecutionContextBase*> contexts = comp->getParticipatingContexts();
    if (owned != nullptr) {
      // The owned context goes first, so the component leaves ACTIVE there before it does in the
      // contexts it merely takes part in.
      contexts.insert(contexts.begin(), owned);
    }
    for (ExecutionContextBase* ec : contexts) {
      ec->deactivateNow(comp);
    }
    if (owned != nullptr) {
      // The context goes with its owner: the others it runs leave ACTIVE in
      // it first.
      for (RTObject_impl* other : owned->getComponents()) {
        if (other != comp) {
          owned->deactivateNow(other);
        }
      }
      // Comes after the deactivations, so onShutdown runs only when no component is active in this
      // context. It also completes a halt made by the caller.
      owned->stop();
    }
    // Copied because the name is still needed for the last log line, when the component no longer
    // exists.
    std::string name = comp->getInstanceName();
    try {
      if (comp->onFinalize() != RTC_OK) {
        detail::log(detail::LogLevel::Warn, name + ": onFinalize failed");
      }
    } catch (...) {
      // An exception is logged but not passed on; the component is deleted all the same, and
      // shutdown can go on to the next one.
      detail::log(detail::LogLevel::Error, name + ": onFinalize threw");
    }
    // The other contexts live on, so each must forget the component before it is deleted. The
    // owned one is left out, as it goes with the component.
    for (ExecutionContextBase* ec : contexts) {
      if (ec != owned) {
        ec->remove_component(comp);
      }
    }
    // Last step before the deletion: after it no remote call should still be inside servants that
    // are members of the component.
    retireProviders(comp, poa.in());
    inst.factory->destroy(comp);
    detail::log(detail::LogLevel::Info, "deleted " + name);
  }
};

Manager::Manager() : m_impl(new Impl) {
  if (::pipe2(m_impl->wake, O_CLOEXEC) != 0) {
    // Without a pipe the manager still comes up: onSignal skips its write, and the run loop's read
    // fails and returns.
    m_impl->wake[0] = m_impl->wake[1] = -1;
    return;
  }
  // The signal handler writes here: it must never block.
  ::fcntl(m_impl->wake[1], F_SETFL, O_NONBLOCK);
}

Manager::~Manager() {
  // Destroying a joinable std::thread would end the process, and a thread cannot join itself, so
  // the watcher is detached if the destructor runs on it and joined otherwise.
  if (m_impl->watcher.joinable()) {
    if (m_impl->watcher.get_id() == std::this_thread::get_id()) {
      m_impl->watcher.detach();
    } else {
      m_impl->watcher.join();
    }
  }
  for (int fd : m_impl->wake) {
    if (fd >= 0) {
      ::close(fd);
    }
  }
}

// Returns the existing manager if there is one, and then ignores the arguments. The mutex is held
// throughout, so code called from here must not call init or instance on the same thread.
Manager* Manager::init(int argc, char** argv) {
  std::lock_guard<std::mutex> lock(g_instanceMutex);
  if (g_manager != nullptr) {
    return g_manager;
  }
  // Retired managers are kept until now because threads may still have been waiting in them when
  // their shutdown ended.
  for (Manager* old : g_retired) {
    delete old;
  }
  g_retired.clear();

  std::unique_ptr<Manager> mgr(new Manager());
  Impl& impl = *mgr->m_impl;
  // The defaults go in first, so that the file and the command line can replace them; the log is
  // configured only after both have been read.
  impl.config.setDefaults(kDefaultConfig);
  parseCommandLine(argc, argv, impl.config);
  detail::configureLog(impl.config);
  detail::log(detail::LogLevel::Info, "manager starting");

  std::vector<std::string> args = orbArguments(impl.config);
  try {
    impl.orb = initOrb(args);
  } catch (const CORBA::Exception& e) {
    std::cerr << "the ORB refused its arguments (corba.args, corba.endpoints): " << e._name()
              << "; starting it with the defaults" << std::endl;
    // The second try leaves out the user's corba.args and endpoints, so a mistake there costs the
    // settings but not the ORB. If this fails too, orb stays nil, init still returns a manager,
    // and activateManager then returns false.
    std::vector<std::string> defaults{"rtm"};
    defaults.insert(defaults.end(), std::begin(kDefaultOrbArgs), std::end(kDefaultOrbArgs));
    try {
      impl.orb = initOrb(defaults);
    } catch (const CORBA::Exception& e2) {
      std::cerr << "the ORB cannot start: " << e2._name() << std::endl;
    }
  }
  if (!CORBA::is_nil(impl.orb.in())) {
    try {
      CORBA::Object_var obj = impl.orb->resolve_initial_references("RootPOA");
      impl.poa = PortableServer::POA::_narrow(obj.in());
      impl.poaManager = impl.poa->the_POAManager();
    } catch (const CORBA::Exception& e) {
      std::cerr << "the ORB has no root POA: " << e._name() << std::endl;
    }
  }
  installSignalHandlers(impl.wake[1]);
  detail::corba::start(*mgr);
  // Published as the last step, so other threads never get a manager that is only half set up.
  g_manager = mgr.release();
  return g_manager;
}

Manager& Manager::instance() {
  {
    // The lock is released before init takes the same mutex. If another thread creates the manager
    // in between, init returns that one.
    std::lock_guard<std::mutex> lock(g_instanceMutex);
    if (g_manager != nullptr) {
      return *g_manager;
    }
  }
  return *init(0, nullptr);
}

void Manager::setModuleInitProc(ModuleInitProc proc) { m_impl->initProc = proc; }

bool Manager::activateManager() {
  if (m_impl->activated) {
    return true;
  }
  // The POA manager is nil when the ORB or its root POA could not be had in init.
  if (CORBA::is_nil(m_impl->poaManager.in())) {
    std::cerr << "activateManager: the ORB did not start" << std::endl;
    return false;
  }
  try {
    m_impl->poaManager->activate();
  } catch (const CORBA::Exception& e) {
    std::cerr << "activateManager: cannot activate the POA manager: " << e._name() << std::endl;
    return false;
  }
  // Set before the modules and the init procedure run, so that a call from inside them returns
  // true at once instead of starting the sequence again.
  m_impl->activated = true;
  // The order matters: modules and the init procedure register the factories that components are
  // created from, ports can be connected only once their components exist, and activation comes
  // last, so that components start working with their connections in place.
  detail::loadPreloadModules(*this);
  if (m_impl->initProc != nullptr) {
    m_impl->initProc(this);
  }
  detail::precreateComponents(*this);
  detail::preconnectPorts(*this);
  detail::preactivateComponents(*this);
  return true;
}

// With no_block, starts the run loop on its own thread and returns; calling it again changes
// nothing. Without it, the call returns only when a shutdown is complete, whoever carried it out.
void Manager::runManager(bool no_block) {
  if (no_block) {
    std::lock_guard<std::mutex> lock(m_impl->phaseMutex);
    if (m_impl->phase == Impl::Phase::Running && !m_impl->watcher.joinable()) {
      m_impl->watcher = std::thread([this] { m_impl->runLoop(*this); });
    }
    return;
  }
  bool watched;
  {
    std::lock_guard<std::mutex> lock(m_impl->phaseMutex);
    // Only one loop may read the pipe, because each byte reaches a single reader. If a watcher
    // exists or a shutdown is under way, this thread just waits for Done.
    watched = m_impl->watcher.joinable() || m_impl->phase != Impl::Phase::Running;
  }
  if (!watched) {
    m_impl->runLoop(*this);
  }
  std::unique_lock<std::mutex> lock(m_impl->phaseMutex);
  // The loop can also end because another thread is shutting down, so its return alone does not
  // mean that the components are gone.
  m_impl->phaseChanged.wait(lock, [&] { return m_impl->phase == Impl::Phase::Done; });
}

bool Manager::registerFactory(coil::Properties& profile, RtcNewFunc new_func,
                              RtcDeleteFunc delete_func) {
  std::string id = profile.getProperty("implementation_id");
  if (id.empty() || new_func == nullptr || delete_func == nullptr) {
    std::cerr << "registerFactory: a factory needs an implementation_id and both functions"
              << std::endl;
    return false;
  }
  std::lock_guard<std::mutex> lock(m_impl->mutex);
  // The first factory registered under an id is kept, so loading a module twice does not replace
  // functions that live instances still refer to.
  if (m_impl->findFactory(id) != nullptr) {
    std::cerr << "registerFactory: '" << id << "' is registered already" << std::endl;
    return false;
  }
  // The profile is copied, so the caller's may go away.
  m_impl->factories.emplace_back(new Impl::Factory{profile, new_func, delete_func});
  detail::log(detail::LogLevel::Info, "factory registered: " + id);
  return true;
}

std::vector<coil::Properties> Manager::getFactoryProfiles() const {
  std::lock_guard<std::mutex> lock(m_impl->mutex);
  std::vector<coil::Properties> profiles;
  for (const auto& f : m_impl->factories) {
    profiles.push_back(f->profile);
  }
  return profiles;
}

// Takes "id?key=value&key=value", for example "Foo?instance_name=foo1", and returns the started
// component, or null after a line on standard error. Its properties are built in layers under the
// mutex, the component is made and initialised without it, and the instance is then entered under
// it again.
RTObject_impl* Manager::createComponent(const char* comp_args) {
  std::string text = comp_args == nullptr ? "" : trim(comp_args);
  std::size_t query = text.find('?');
  // Without a question mark query is npos, and substr then takes the whole text as the id.
  std::string id = trim(text.substr(0, query));
  coil::Properties args;
  if (query != std::string::npos) {
    for (const std::string& pair : split(text.substr(query + 1), "&")) {
      std::size_t eq = pair.find('=');
      if (eq == std::string::npos || trim(pair.substr(0, eq)).empty()) {
        std::cerr << "createComponent: '" << pair << "' in '" << text << "' is not key=value"
                  << std::endl;
        return nullptr;
      }
      args.setProperty(trim(pair.substr(0, eq)), trim(pair.substr(eq + 1)));
    }
  }

  std::unique_lock<std::mutex> lock(m_impl->mutex);
  const Impl::Factory* factory = m_impl->findFactory(id);
  if (factory == nullptr) {
    std::cerr << "createComponent: no factory for '" << id << "'" << std::endl;
    return nullptr;
  }
  // Layers go in from general to special and later ones win: the manager's context settings, the
  // factory's profile, the type's section, the instance's section, then the arguments of this
  // call.
  coil::Properties props;
  props.setProperty("exec_cxt.periodic.type", m_impl->config.getProperty("exec_cxt.periodic.type"));
  props.setProperty("exec_cxt.periodic.rate", m_impl->config.getProperty("exec_cxt.periodic.rate"));
  props << factory->profile;

  // Zero, a missing value and text that is no number all mean no limit. With a limit of 2, the
  // third live instance is refused.
  long max_instance = std::atol(props.getProperty("max_instance", "0").c_str());
  long live = 0;
  for (const Impl::Instance& i : m_impl->instances) {
    live += i.factory == factory ? 1 : 0;
  }
  if (max_instance > 0 && live >= max_instance) {
    std::cerr << "createComponent: '" << id << "' allows at most " << max_instance
              << " instance(s)" << std::endl;
    return nullptr;
  }

  std::string type_name = props.getProperty("type_name", id);
  std::string category = props.getProperty("category");
  std::string name = args.getProperty("instance_name");
  if (name.empty()) {
    // Takes the lowest free number: with Foo0 and Foo2 alive the next one is Foo1, so numbers of
    // deleted components are used again.
    for (int index = 0; name.empty(); ++index) {
      std::string candidate = type_name + std::to_string(index);
      if (!m_impl->nameInUse(candidate)) {
        name = candidate;
      }
    }
  } else if (m_impl->nameInUse(name)) {
    std::cerr << "createComponent: a component named '" << name << "' exists already"
              << std::endl;
    return nullptr;
  }

  // Per type, then per instance: "<category>.<type_name>.*" and
  // "<category>.<instance_name>.*", each with its own config_file.
  for (const std::string& node_name : {category + "." + type_name, category + "." + name}) {
    coil::Properties* node = m_impl->config.findNode(node_name);
    if (category.empty() || node == nullptr) {
      continue;
    }
    // A copy, so that the contents of config_file do not end up in the manager's own
    // configuration. If the file cannot be read, the entries of the section still count.
    coil::Properties merged(*node);
    std::string file = node->getProperty("config_file");
    if (!file.empty() && !readConfigFile(file, merged)) {
      std::cerr << node_name << ".config_file: cannot read '" << file << "'" << std::endl;
    }
    props << merged;
  }
  props << args;
  // Set once more at the end, because a section or profile may contain an instance_name other than
  // the one checked above.
  props.setProperty("instance_name", name);

  std::string ec_type = props.getProperty("exec_cxt.periodic.type");
  std::string rate_text = props.getProperty("exec_cxt.periodic.rate");
  char* end = nullptr;
  double rate = std::strtod(rate_text.c_str(), &end);
  // The whole text has to be a number: "1e3" gives 1000, while "500Hz" stops at the H and is
  // refused. !(rate > 0) also catches nan, and isfinite catches infinity.
  if (end == rate_text.c_str() || *end != '\0' || !(rate > 0) || !std::isfinite(rate)) {
    std::cerr << "exec_cxt.periodic.rate: '" << rate_text << "' is no positive number; using 1000"
              << std::endl;
    rate = 1000.0;
  }
  // Made before the component, so an unknown type fails while there is nothing to undo.
  std::unique_ptr<ExecutionContextBase> ec = detail::createExecutionContext(ec_type, rate);
  if (!ec) {
    std::cerr << "createComponent: unknown execution context type '" << ec_type
              << "' (PeriodicExecutionContext, SynchExtTriggerEC or ExtTrigExecutionContext)"
              << std::endl;
    return nullptr;
  }
  // The factory function and onInitialize are component code that may call back into the manager,
  // and this mutex is not recursive. factory stays valid, as factories are never taken out of the
  // list.
  lock.unlock();

  RTObject_impl* comp = factory->create(this);
  if (comp == nullptr) {
    std::cerr << "createComponent: the factory of '" << id << "' made no component" << std::endl;
    return nullptr;
  }
  // Properties, name and context must all be in place before onInitialize, which may read them.
  comp->getProperties() = props;
  comp->setInstanceName(name.c_str());
  comp->setOwnedExecutionContext(std::move(ec));
  detail::corba::componentCreated(comp);
  // Stays RTC_ERROR if onInitialize throws, so an exception and a bad return code take the same
  // path below.
  ReturnCode_t rc = RTC_ERROR;
  try {
    rc = comp->onInitialize();
  } catch (const std::exception& e) {
    detail::log(detail::LogLevel::Error, name + ": onInitialize threw: " + e.what());
  } catch (...) {
    detail::log(detail::LogLevel::Error, name + ": onInitialize threw");
  }
  if (rc != RTC_OK) {
    std::cerr << "createComponent: onInitialize of '" << name << "' failed" << std::endl;
    detail::corba::componentRetiring(comp);
    factory->destroy(comp);
    return nullptr;
  }
  lock.lock();
  // The mutex was free during initialisation, so another thread, or onInitialize itself, may have
  // taken the name. The component made here gives way and is destroyed.
  if (m_impl->nameInUse(name)) {
    lock.unlock();
    std::cerr << "createComponent: a component named '" << name << "' exists already"
              << std::endl;
    detail::corba::componentRetiring(comp);
    factory->destroy(comp);
    return nullptr;
  }
  m_impl->instances.push_back(Impl::Instance{comp, factory});
  lock.unlock();
  // Started only once the instance is in the list, and without the mutex, because start calls the
  // component's onStartup.
  comp->getExecutionContextBase(0)->start();
  detail::corba::componentInitialized(comp);
  detail::log(detail::LogLevel::Info, "created " + name + " with " + ec_type);
  return comp;
}

RTObject_impl* Manager::getComponent(const char* instance_name) {
  if (instance_name == nullptr) {
    return nullptr;
  }
  std::lock_guard<std::mutex> lock(m_impl->mutex);
  for (const Impl::Instance& i : m_impl->instances) {
    // The pointer returned is not owned by the caller and stays valid only until the component is
    // deleted.
    if (std::strcmp(i.comp->getInstanceName(), instance_name) == 0) {
      return i.comp;
    }
  }
  return nullptr;
}

std::vector<RTObject_impl*> Manager::getComponents() {
  std::lock_guard<std::mutex> lock(m_impl->mutex);
  std::vector<RTObject_impl*> comps;
  for (const Impl::Instance& i : m_impl->instances) {
    comps.push_back(i.comp);
  }
  return comps;
}

bool Manager::deleteComponent(const char* instance_name) {
  // The deletion waits for the running tick to end and then deletes the component, which a
  // callback inside that tick could never see through.
  if (detail::onContextThread()) {
    std::cerr << "deleteComponent: called from a component's callback; refused" << std::endl;
    return false;
  }
  Impl::Instance inst{nullptr, nullptr};
  {
    std::lock_guard<std::mutex> lock(m_impl->mutex);
    for (auto it = m_impl->instances.begin(); it != m_impl->instances.end(); ++it) {
      if (instance_name != nullptr && std::strcmp(it->comp->getInstanceName(), instance_name) == 0) {
        // Taken out of the list under the mutex, so of two threads deleting the same name only one
        // gets the component and the other returns false. From here on lookups no longer find it
        // either.
        inst = *it;
        m_impl->instances.erase(it);
        break;
      }
    }
  }
  if (inst.comp == nullptr) {
    return false;
  }
  ExecutionContextBase* owned = inst.comp->getExecutionContextBase(0);
  if (owned != nullptr) {
    // Stops the ticks and waits for the current one, so that destroy can call deactivateNow
    // without a tick changing the states at the same time.
    owned->halt();
  }
  m_impl->destroy(inst);
  return true;
}

bool Manager::load(const char* path, const char* initfunc) {
  if (path == nullptr || initfunc == nullptr) {
    return false;
  }
  std::string file = path;
  // A path with a slash is used as given. A plain name is looked up in the load path, where the
  // first readable file wins; if there is none, the name goes to dlopen unchanged, which searches
  // the system's places.
  if (file.find('/') == std::string::npos) {
    for (const std::string& dir : split(m_impl->config.getProperty("manager.modules.load_path"), ",")) {
      std::string candidate = dir.back() == '/' ? dir + file : dir + "/" + file;
      if (::access(candidate.c_str(), R_OK) == 0) {
        file = candidate;
        break;
      }
    }
  }
  // RTLD_NOW makes unresolved symbols fail here and not at some later call; RTLD_GLOBAL lets
  // modules loaded afterwards use this one's symbols.
  void* handle = ::dlopen(file.c_str(), RTLD_NOW | RTLD_GLOBAL);
  if (handle == nullptr) {
    std::cerr << "load: cannot load '" << path << "': " << ::dlerror() << std::endl;
    return false;
  }
  void* symbol = ::dlsym(handle, initfunc);
  if (symbol == nullptr) {
    std::cerr << "load: '" << path << "' has no function '" << initfunc << "'" << std::endl;
    return false;
  }
  // The handle is not closed after this, since the functions the module registers are part of its
  // code and must stay loaded.
  reinterpret_cast<ModuleInitProc>(symbol)(this);
  detail::log(detail::LogLevel::Info, std::string("loaded ") + file);
  return true;
}

void Manager::shutdown() {
  // Shutting down here would wait for the very callback that made the call, so the request is
  // passed to the run loop and this returns at once.
  if (detail::onContextThread()) {
    terminate();
    return;
  }
  {
    std::unique_lock<std::mutex> lock(m_impl->phaseMutex);
    if (m_impl->phase != Impl::Phase::Running) {
      // The thread shutting down joins the run loop's thread, so that one
      // must not wait for it.
      bool watcher = m_impl->watcher.joinable() &&
                     m_impl->watcher.get_id() == std::this_thread::get_id();
      // Any other caller waits, so that shutdown has really finished when it returns. The thread
      // already shutting down would wait for itself.
      if (m_impl->shutdownThread != std::this_thread::get_id() && !watcher) {
        m_impl->phaseChanged.wait(lock, [&] { return m_impl->phase == Impl::Phase::Done; });
      }
      return;
    }
    // The phase is claimed under the mutex, so exactly one thread goes past this point. The mutex
    // is then released so that others can enter and wait for Done.
    m_impl->phase = Impl::Phase::ShuttingDown;
    m_impl->shutdownThread = std::this_thread::get_id();
  }
  // From now on a signal ends the process at once, which gives the user a way out if a component
  // hangs.
  g_shuttingDown = true;
  detail::log(detail::LogLevel::Info, "manager shutting down");
  // Another thread waiting in the run loop stops waiting.
  m_impl->wakeLoop('q');
  if (m_impl->watcher.joinable() && m_impl->watcher.get_id() != std::this_thread::get_id()) {
    // Joined before the members are taken apart, as the watcher uses them; if the watcher itself
    // is shutting down, it is left for the destructor.
    m_impl->watcher.join();
  }

  detail::corba::shutdownStarting();
  std::vector<Impl::Instance> instances;
  {
    std::lock_guard<std::mutex> lock(m_impl->mutex);
    // The list is emptied in one step, so getComponent and deleteComponent no longer find anything
    // that is about to be destroyed.
    instances.swap(m_impl->instances);
  }
  // All contexts are halted before the first component is destroyed, because a component can take
  // part in a context owned by another.
  for (const Impl::Instance& inst : instances) {
    ExecutionContextBase* owned = inst.comp->getExecutionContextBase(0);
    if (owned != nullptr) {
      owned->halt();
    }
  }
  for (const Impl::Instance& inst : instances) {
    m_impl->destroy(inst);
  }
  // Comes after the components, whose retirement still needs the POA, and before the ORB is
  // destroyed.
  detail::corba::stop();
  if (!CORBA::is_nil(m_impl->orb.in())) {
    try {
      m_impl->orb->destroy();
    } catch (const CORBA::Exception& e) {
      detail::log(detail::LogLevel::Warn, std::string("ORB destroy: ") + e._name());
    }
  }
  // Cleared after the destroy, so getORB, getPOA and getPOAManager return nil from here on.
  m_impl->poaManager = PortableServer::POAManager::_nil();
  m_impl->poa = PortableServer::POA::_nil();
  m_impl->orb = CORBA::ORB::_nil();
  detail::log(detail::LogLevel::Info, "manager shut down");
  detail::closeLog();
  {
    std::lock_guard<std::mutex> lock(g_instanceMutex);
    restoreSignalHandlers();
    // Retired and not deleted, because other threads may still be waiting on phaseChanged in this
    // object. With g_manager null, the next init builds a new manager.
    if (g_manager == this) {
      g_manager = nullptr;
      g_retired.push_back(this);
    }
  }
  {
    std::lock_guard<std::mutex> lock(m_impl->phaseMutex);
    // Only now are waiting threads let go, so they find the components, the ORB and the signal
    // handlers already dealt with.
    m_impl->phase = Impl::Phase::Done;
  }
  m_impl->phaseChanged.notify_all();
}

// Only asks for the shutdown and returns at once, so callbacks may use it. The byte stays in the
// pipe until a run loop reads it, so a call before runManager takes effect when that starts.
void Manager::terminate() { m_impl->wakeLoop('s'); }

// Lends the manager's own reference, which the caller must not release; the same holds for getPOA
// and getPOAManager.
CORBA::ORB_ptr Manager::getORB() { return m_impl->orb.in(); }

PortableServer::POA_ptr Manager::getPOA() { return m_impl->poa.in(); }

PortableServer::POAManager_ptr Manager::getPOAManager() { return m_impl->poaManager.in(); }

coil::Properties& Manager::getConfig() { return m_impl->config; }

}  // namespace RTC
