// The manager's configuration from the command line: built-in defaults, then
// the configuration file, then the -o and -p entries.
#ifndef RTM_BUNDLED_MANAGER_COMMANDLINE_H
#define RTM_BUNDLED_MANAGER_COMMANDLINE_H

#include <string>

namespace coil {
class Properties;
}

namespace RTC {
namespace detail {

// Fills config from the defaults, the file given by -f (else the first
// readable of $RTC_MANAGER_CONFIG and the search path), then -o key:value and
// -p PORT. An unknown option or a malformed entry gives one warning line on
// standard error and is skipped; -h prints the usage on standard output and
// ends the process with status 0.
void readCommandLine(int argc, char** argv, coil::Properties& config);

// Reads a configuration file into config; false when it cannot be opened.
bool readConfigFile(const std::string& path, coil::Properties& config);

}  // namespace detail
}  // namespace RTC

#endif
