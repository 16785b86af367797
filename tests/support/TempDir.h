// A directory of its own for one test, removed afterwards.
#ifndef QUORVEX_TESTS_TEMP_DIR_H
#define QUORVEX_TESTS_TEMP_DIR_H

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

// path() is empty when no directory could be made.
class TempDir {
 public:
  // prefix starts the directory's name, so that a kept one tells whose it is.
  explicit TempDir(const std::string& prefix = "quorvex") {
    std::string pattern = (std::filesystem::temp_directory_path() / (prefix + ".XXXXXX")).string();
    m_path = ::mkdtemp(pattern.data()) != nullptr ? pattern : std::string();
  }
  ~TempDir() {
    if (m_keep) {
      return;
    }
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return m_path; }
  std::string file(const std::string& name) const { return m_path + "/" + name; }
  // Leaves the directory in place afterwards (a failed test's evidence).
  void keep() { m_keep = true; }

  // Writes lines to name and returns its path.
  std::string write(const std::string& name, const std::vector<std::string>& lines) const {
    std::ofstream out(file(name));
    for (const std::string& line : lines) {
      out << line << "\n";
    }
    return file(name);
  }

 private:
  std::string m_path;
  bool m_keep = false;
};

#endif
