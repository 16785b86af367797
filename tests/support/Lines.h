// A process's output as the lines it wrote.
#ifndef QUORVEX_TESTS_LINES_H
#define QUORVEX_TESTS_LINES_H

#include <sstream>
#include <string>
#include <vector>

inline std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::stringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    out.push_back(line);
  }
  return out;
}

#endif
