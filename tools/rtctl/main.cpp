// rtctl: lists, inspects, connects and drives RT-components through their
// RTC interfaces and the name service alone.
#include <chrono>
#include <iostream>
#include <string>
#include <vector>

#include "CommandLine.h"
#include "Commands.h"
#include "Errors.h"
#include "Remote.h"

namespace {

constexpr std::chrono::milliseconds kDefaultBound{5000};

// The command list is read from kCommands, so a command added to that table shows up here with no
// edit to this function.
void printUsage(std::ostream& out) {
  out << "usage: rtctl [-t SECONDS] COMMAND [ARGS]\n"
         "  -t SECONDS  bound on every remote call (default 5), before or after COMMAND\n"
         "Paths: /HOST[:PORT]/NAME.KIND/.../INSTANCE.rtc[:PORT], the name server first\n"
         "(port 2809 when left out), e.g. /localhost:2809/myhost.host_cxt/Camera0.rtc:out\n"
         "Commands:\n";
  for (const rtctl::Command& command : rtctl::kCommands) {
    out << "  " << command.name << " " << command.synopsis << "\n      " << command.summary << "\n";
  }
  out << "Exit status: 0 done, 1 a target could not be reached, found or changed, 2 usage.\n";
}

// Returns the exit status for main. Usage mistakes found here leave as UsageError, which main
// turns into status 2.
int run(const std::vector<std::string>& args) {
  std::size_t at = 0;
  std::chrono::milliseconds bound = kDefaultBound;
  // Takes the options before the command. The size test comes before the index, so an empty
  // argument is not read past its end; it ends the loop, as does a lone "-". With "-t 2 ls", the
  // body moves at from 0 to 1 to read "2", the loop step makes it 2, and "ls" stops it.
  for (; at < args.size() && args[at].size() > 1 && args[at][0] == '-'; ++at) {
    if (args[at] == "-h" || args[at] == "--help") {
      printUsage(std::cout);
      return 0;
    }
    if (args[at] != "-t" || at + 1 == args.size()) {
      throw rtctl::UsageError(args[at] == "-t" ? "option -t needs a value"
                                               : "unknown option " + args[at]);
    }
    bound = rtctl::parseSeconds(args[++at]);
  }
  if (at == args.size()) {
    throw rtctl::UsageError("no command");
  }
  if (args[at] == "help") {
    printUsage(std::cout);
    return 0;
  }
  const rtctl::Command* command = rtctl::findCommand(args[at]);
  if (command == nullptr) {
    throw rtctl::UsageError("unknown command '" + args[at] + "'");
  }
  const std::vector<std::string> rest(args.begin() + static_cast<std::ptrdiff_t>(at) + 1,
                                      args.end());
  // -h and -t are also taken after the command.
  const rtctl::Arguments parsed =
      rtctl::parseArguments(rest, std::string(command->options) + "ht:");
  // Must precede the operand count check, so that asking for a command's help works without its
  // operands.
  if (parsed.has('h')) {
    std::cout << "usage: rtctl " << command->name << " " << command->synopsis << "\n  "
              << command->summary << "\n";
    return 0;
  }
  // Replaces a bound given before the command: "-t 2 ls -t 8" runs with 8 seconds.
  if (parsed.has('t')) {
    bound = rtctl::parseSeconds(parsed.value('t'));
  }
  const std::size_t count = parsed.operands.size();
  if (count < command->minOperands || count > command->maxOperands) {
    throw rtctl::UsageError(std::string(command->name) + " takes " + command->synopsis);
  }
  // Built only once the command line has passed its checks, so help and usage errors need no ORB.
  // The order matters: remote is constructed from orb and is destroyed before it.
  rtctl::Orb orb(bound);
  rtctl::Remote remote(orb);
  return command->run(remote, parsed, std::cout, std::cerr);
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return run(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const rtctl::UsageError& error) {
    std::cerr << "rtctl: " << error.what() << " (rtctl -h lists the commands)\n";
    return 2;
  } catch (const rtctl::Failure& failure) {
    std::cerr << "rtctl: " << failure.what() << "\n";
    return 1;
  } catch (const CORBA::Exception& error) {
    // The exception's type name, such as TRANSIENT, is all that is printed here.
    std::cerr << "rtctl: " << error._name() << "\n";
    return 1;
  }
}
