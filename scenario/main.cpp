// rtc_3DQuorvexControlScenario [-o KEY:VALUE]... [--check EXPECTED] FILE
//
// Plays the scenario FILE and prints its transcript on standard output, or,
// with --check, compares the transcript with the file EXPECTED and prints
// only the first difference. Each -o is a setting of the manager, as the
// middleware's own -o is (-o exec_cxt.sync_activation:NO, for example).
// Exit status: 0 played (and equal), 1 a difference or a system that cannot
// be set up, 2 a bad command line or a line of FILE that cannot be parsed.
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "Player.h"

namespace {

int usage() {
  std::cerr << "usage: rtc_3DQuorvexControlScenario [-o KEY:VALUE]... [--check EXPECTED] FILE"
            << std::endl;
  return scenario::kUnparsable;
}

}  // namespace

int main(int argc, char** argv) {
  std::string expectedPath;
  std::string path;
  std::vector<std::string> managerOptions;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--check" && i + 1 < argc && expectedPath.empty()) {
      expectedPath = argv[++i];
    } else if (arg == "-o" && i + 1 < argc) {
      managerOptions.push_back(argv[++i]);
    } else if (path.empty() && !arg.empty() && arg[0] != '-') {
      path = arg;
    } else {
      return usage();
    }
  }
  if (path.empty()) {
    return usage();
  }
  std::ifstream in(path);
  if (!in) {
    std::cerr << path << ": cannot be read" << std::endl;
    return scenario::kUnparsable;
  }
  if (expectedPath.empty()) {
    return scenario::playScenario(in, std::cout, std::cerr, path, managerOptions);
  }
  std::ifstream expected(expectedPath);
  if (!expected) {
    std::cerr << expectedPath << ": cannot be read" << std::endl;
    return scenario::kUnparsable;
  }
  std::stringstream transcript;
  const int result = scenario::playScenario(in, transcript, std::cerr, path, managerOptions);
  if (result != scenario::kPlayed) {
    std::cout << transcript.str();
    return result;
  }
  return scenario::compareTranscripts(transcript, expected, expectedPath, std::cerr)
             ? scenario::kPlayed
             : scenario::kFailed;
}
