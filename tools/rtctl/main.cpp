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

std::vector<rtctl::Option> commonOptions() {
  return {rtctl::kCommonOptions.begin(), rtctl::kCommonOptions.end()};
}

void printUsage(std::ostream& out) {
  out << "usage: rtctl [OPTIONS] COMMAND [ARGS]\n"
      << rtctl::formatOptions(commonOptions())
      << "  (also taken after COMMAND; rtctl COMMAND -h shows its own options)\n"
         "Paths: /HOST[:PORT]/NAME.KIND/.../INSTANCE.rtc[:PORT], the name server first\n"
         "(port 2809 when left out), e.g. /localhost:2809/myhost.host_cxt/Camera0.rtc:out\n"
         "Commands:\n";
  for (const rtctl::Command& command : rtctl::kCommands) {
    out << "  " << command.name << " " << command.synopsis << "\n      " << command.summary << "\n";
  }
  out << "Exit status: 0 done, 1 a target could not be reached, found or changed, 2 usage.\n";
}

void printCommandUsage(const rtctl::Command& command, const std::vector<rtctl::Option>& options,
                       std::ostream& out) {
  out << "usage: rtctl " << command.name << " " << command.synopsis << "\n  " << command.summary
      << "\n"
      << rtctl::formatOptions(options);
}

int run(const std::vector<std::string>& args) {
  const rtctl::Arguments leading = rtctl::parseArguments(args, commonOptions(), true);
  if (leading.has("help") || (!leading.operands.empty() && leading.operands[0] == "help")) {
    printUsage(std::cout);
    return 0;
  }
  if (leading.operands.empty()) {
    throw rtctl::UsageError("no command");
  }
  const rtctl::Command* command = rtctl::findCommand(leading.operands[0]);
  if (command == nullptr) {
    throw rtctl::UsageError("unknown command '" + leading.operands[0] + "'");
  }
  std::vector<rtctl::Option> options(command->options.begin(), command->options.end());
  options.insert(options.end(), rtctl::kCommonOptions.begin(), rtctl::kCommonOptions.end());
  const rtctl::Arguments parsed = rtctl::parseArguments(
      std::vector<std::string>(leading.operands.begin() + 1, leading.operands.end()), options);
  if (parsed.has("help")) {
    printCommandUsage(*command, options, std::cout);
    return 0;
  }
  const std::chrono::milliseconds bound = rtctl::parseSeconds(
      parsed.value("timeout", leading.value("timeout", std::to_string(kDefaultBound.count() / 1000))));
  const std::size_t count = parsed.operands.size();
  if (count < command->minOperands || count > command->maxOperands) {
    throw rtctl::UsageError(std::string(command->name) + " takes " + command->synopsis);
  }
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
