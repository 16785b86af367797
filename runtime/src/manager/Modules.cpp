/*
 * Finds the shared library for a module entry, opens it and calls its entry point with the
 * manager. loadModule runs the steps in order and stops at the first that fails: findModule picks
 * the path, dlopen maps the library, dlsym finds the entry point and callEntryPoint runs it.
 * Preloading sends the entries of a configured list through the same steps.
 */
#include "Modules.h"

#include <dlfcn.h>
#include <unistd.h>

#include <exception>
#include <iostream>
#include <vector>

#include <coil/Properties.h>
#include <rtm/Manager.h>

#include "Log.h"
#include "Text.h"

namespace RTC {
namespace detail {
namespace {

bool isFile(const std::string& path) { return ::access(path.c_str(), R_OK) == 0; }

// Returns the file entry names (see loadModule); "" when there is none.
std::string findModule(const std::string& entry, const std::vector<std::string>& load_path) {
  std::vector<std::string> names{entry};
  // Only a dot after the last slash counts as an extension: "/opt/v1.2/Foo" also tries
  // "/opt/v1.2/Foo.so", while "Foo.so" stays as it is. Without a slash rfind gives npos, and npos
  // + 1 wraps to 0, the start of the name.
  if (entry.find('.', entry.rfind('/') + 1) == std::string::npos) {
    names.push_back(entry + ".so");
  }
  if (entry.find('/') != std::string::npos) {
    for (const std::string& name : names) {
      if (isFile(name)) {
        return name;
      }
    }
    return "";
  }
  // Directory order wins over name order: "Foo.so" in the first directory is taken before a plain
  // "Foo" in the second.
  for (const std::string& dir : load_path) {
    for (const std::string& name : names) {
      std::string path = dir.back() == '/' ? dir + name : dir + "/" + name;
      if (isFile(path)) {
        return path;
      }
    }
  }
  return "";
}

// "Foo" for "Foo.so" or "/x/Foo.so": the module's name, which prefixes its
// entry point.
std::string moduleName(const std::string& entry) {
  std::string base = entry.substr(entry.rfind('/') + 1);
  return base.substr(0, base.find('.'));
}

// Calls the entry point; false, with a line, when it throws.
bool callEntryPoint(Manager& mgr, void* symbol, const std::string& init, const std::string& path,
                    const char* context) {
  auto init_proc = reinterpret_cast<Manager::ModuleInitProc>(symbol);
  try {
    init_proc(&mgr);
    return true;
  } catch (const std::exception& e) {
    std::cerr << context << ": " << init << " of '" << path << "' failed: " << e.what()
              << std::endl;
  } catch (...) {
    std::cerr << context << ": " << init << " of '" << path << "' failed" << std::endl;
  }
  return false;
}

}  // namespace

bool loadModule(Manager& mgr, const std::string& entry, const std::string& init,
                const char* context) {
  std::string path =
      findModule(entry, split(mgr.getConfig().getProperty("manager.modules.load_path"), ","));
  if (path.empty()) {
    std::cerr << context << ": module '" << entry << "' not found" << std::endl;
    return false;
  }
  // RTLD_NOW makes unresolved symbols fail here, not at a later call; RTLD_GLOBAL lets modules
  // opened afterwards link against this one's symbols.
  void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_GLOBAL);
  if (handle == nullptr) {
    std::cerr << context << ": cannot load '" << path << "': " << ::dlerror() << std::endl;
    return false;
  }
  std::string entry_point = init.empty() ? moduleName(entry) + "Init" : init;
  void* symbol = ::dlsym(handle, entry_point.c_str());
  if (symbol == nullptr) {
    std::cerr << context << ": module '" << path << "' has no entry point '" << entry_point << "'"
              << std::endl;
    return false;
  }
  log(LogLevel::Info, "loading module " + path);
  return callEntryPoint(mgr, symbol, entry_point, path, context);
}

void loadPreloadModules(Manager& mgr) {
  // A comma inside parentheses does not end an entry. A failed module has already printed its
  // line, so the loop goes on to the next.
  for (const std::string& entry :
       splitOutsideParentheses(mgr.getConfig().getProperty("manager.modules.preload"), ',')) {
    loadModule(mgr, entry, "", "manager.modules.preload");
  }
}

}  // namespace detail
}  // namespace RTC
