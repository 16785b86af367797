// rtctl's subcommands, as a table: name, options (beside the common ones),
// synopsis, how many operands, the function that
// runs it, and one line of help. A function returns the exit status; it throws Failure when
// its one target fails, and for several targets reports each failure on
// err, goes on with the rest and returns 1.
#ifndef RTCTL_COMMANDS_H
#define RTCTL_COMMANDS_H

#include <array>
#include <cstddef>
#include <ostream>

#include "CommandLine.h"
#include "Remote.h"

namespace rtctl {

struct Command {
  const char* name;
  OptionList options;
  const char* synopsis;
  std::size_t minOperands;
  std::size_t maxOperands;
  int (*run)(Remote& remote, const Arguments& args, std::ostream& out, std::ostream& err);
  const char* summary;
};

constexpr std::size_t kUnlimited = static_cast<std::size_t>(-1);
constexpr std::size_t kCommandCount = 16;
extern const std::array<Command, kCommandCount> kCommands;

// The options every subcommand takes: --help and --timeout.
constexpr std::array<Option, 2> kCommonOptions{{
    {'h', "help", nullptr, "print this help"},
    {'t', "timeout", "SECONDS", "bound on every remote call (default 5)"},
}};

// The command called name, or nullptr.
const Command* findCommand(const std::string& name);

}  // namespace rtctl

#endif
