// Loading modules into the manager: Manager::load and the
// manager.modules.preload list take the same path.
#ifndef RTM_BUNDLED_MANAGER_MODULES_H
#define RTM_BUNDLED_MANAGER_MODULES_H

#include <string>

namespace RTC {
class Manager;
namespace detail {

// Opens the module entry names and calls its entry point init(Manager*);
// "" stands for "<module name>Init" ("Foo" for "Foo.so", "/x/Foo.so" or
// "Foo"). A path is taken as given, a bare file name is looked for in each
// manager.modules.load_path directory, both also with ".so" appended when
// the name has no extension. Modules are opened with RTLD_NOW | RTLD_GLOBAL
// and never closed. Returns false, with one line on standard error that
// starts with "<context>: ", when the module is not found or cannot be
// opened, has no such entry point, or the entry point throws.
bool loadModule(Manager& mgr, const std::string& entry, const std::string& init,
                const char* context);

// Loads each module of manager.modules.preload; runs before the module init
// procedure.
void loadPreloadModules(Manager& mgr);

}  // namespace detail
}  // namespace RTC

#endif
