// The runtime's own log. Off unless logger.enable is YES; then lines of
// logger.log_level and more severe go to logger.file_name ("%p" stands for
// the process id). It never writes to standard output.
#ifndef RTM_BUNDLED_LOG_H
#define RTM_BUNDLED_LOG_H

#include <string>

namespace coil {
class Properties;
}

namespace RTC {
namespace detail {

// Most severe first, as logger.log_level names them.
enum class LogLevel { Fatal, Error, Warn, Info, Debug, Trace, Verbose, Paranoid };

// Writes one line when the log is on and level is at or above the configured
// level. Safe from any thread.
void log(LogLevel level, const std::string& message);
// Returns true when a line of level would be written.
bool logEnabled(LogLevel level);
// (Re)configures the log from the logger.* keys of config.
void configureLog(const coil::Properties& config);
// Closes the log file; later lines are dropped until configureLog.
void closeLog();

// Writes a line about a failing or misbehaving peer (a send that failed, a
// lookup, a name server, a refused call) to standard error: the first of a
// kind at once, then while it repeats one per 10 s with the count of those
// left out (RepeatLimiter). Safe from any thread.
void peerLine(const std::string& line);

}  // namespace detail
}  // namespace RTC

#endif
