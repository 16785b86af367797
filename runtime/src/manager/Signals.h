// SIGINT and SIGTERM for the run loop: the first one asks it to shut down,
// a later one (or one arriving while a shutdown runs) ends the process at
// once with that signal.
#ifndef RTM_BUNDLED_MANAGER_SIGNALS_H
#define RTM_BUNDLED_MANAGER_SIGNALS_H

namespace RTC {
namespace detail {

// Handles both signals from now on: the first one writes 's' to wake_fd
// (which must not block). Replaces the descriptor of an earlier call.
void installSignalHandlers(int wake_fd);
// Puts back the handlers found by the first installSignalHandlers.
void restoreSignalHandlers();
// A shutdown runs: from now on a signal ends the process at once.
void signalsEndProcess();

}  // namespace detail
}  // namespace RTC

#endif
