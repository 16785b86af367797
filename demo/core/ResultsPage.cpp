/*
 * Gathers the summaries of finished jobs and writes them, with the control events, as a script
 * that sets one variable, demoResults. collectJobs() scans the folder and keeps each new summary
 * in memory; write() puts out only what has been collected, so it comes after. Each cloud goes
 * into a script of its own beside its job.
 */
#include "ResultsPage.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <utility>

#include "JobFiles.h"
#include "Quoted.h"

namespace demo {
namespace {

bool readFile(const std::string& path, std::string& text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    return false;
  }
  std::ostringstream all;
  all << in.rdbuf();
  text = all.str();
  return true;
}

bool exists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

// Returns n for a name "job-" followed by digits only, else 0.
unsigned jobNumber(const std::string& name) {
  // At most six digits are taken, so the number cannot overflow. "job-0007" gives 7; "job-0" gives
  // 0 and so counts as no job.
  if (name.size() < 5 || name.size() > 10 || name.compare(0, 4, "job-") != 0) {
    return 0;
  }
  unsigned n = 0;
  for (std::size_t i = 4; i < name.size(); ++i) {
    if (name[i] < '0' || name[i] > '9') {
      return 0;
    }
    n = n * 10 + static_cast<unsigned>(name[i] - '0');
  }
  return n;
}

std::string number(double value, const char* format) {
  char text[48];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

}  // namespace

std::string jsString(const std::string& text) {
  return quoted(text, [](char ch, std::string& out) {
    if (ch == '\r') {
      out += "\\r";
    } else if (ch == '<') {  // keeps "</script>" out of the literal
      out += "\\x3c";
    } else if (static_cast<unsigned char>(ch) < 0x20) {
      char code[8];
      // Two hex digits always, so that a digit following in the text is not read as part of the
      // escape.
      std::snprintf(code, sizeof code, "\\x%02x", static_cast<unsigned>(ch));
      out += code;
    } else {
      return false;
    }
    return true;
  });
}

// The presence of summary.json marks a job as finished. A folder that cannot be opened gives an
// empty list.
std::vector<unsigned> finishedJobs(const std::string& dir) {
  std::vector<unsigned> jobs;
  DIR* d = ::opendir(dir.c_str());
  if (d == nullptr) {
    return jobs;
  }
  while (dirent* entry = ::readdir(d)) {
    const unsigned n = jobNumber(entry->d_name);
    if (n != 0 && exists(jobFolder(dir, n) + "/summary.json")) {
      jobs.push_back(n);
    }
  }
  ::closedir(d);
  std::sort(jobs.begin(), jobs.end());
  return jobs;
}

ResultsPage::ResultsPage(std::string dir, double started)
    : m_dir(std::move(dir)), m_started(started) {}

bool ResultsPage::collectJobs() {
  bool added = false;
  for (unsigned n : finishedJobs(m_dir)) {
    // A job is read once; later changes to its files are not picked up.
    if (m_summaries.count(n) != 0) {
      continue;
    }
    const std::string folder = jobFolder(m_dir, n);
    std::string summary, ply;
    if (!readFile(folder + "/summary.json", summary)) {
      // The job is not recorded, so the next call tries it again.
      continue;
    }
    // The cloud is optional: without one the job still counts. The script passes the job number
    // and the whole PLY text to demoCloud().
    if (readFile(folder + "/cloud.ply", ply)) {
      writeFileAtomically(folder + "/cloud.js",
                          "demoCloud(" + std::to_string(n) + ", " + jsString(ply) + ");\n");
    }
    m_summaries[n] = summary;
    added = true;
  }
  return added;
}

bool ResultsPage::write(const std::vector<ControlEvent>& events, bool running, double now) const {
  std::string js = "var demoResults = {\n  started: " + number(m_started, "%.3f") +
                   ",\n  updated: " + number(now, "%.3f") +
                   ",\n  running: " + (running ? "true" : "false") + ",\n  events: [";
  // The separator gains its comma after the first item, so no comma trails and an empty list stays
  // valid.
  const char* sep = "\n    ";
  for (const ControlEvent& e : events) {
    js += sep;
    js += "[" + number(e.t, "%.3f") + ", " + jsString(e.kind) + ", " + jsString(e.detail) + "]";
    sep = ",\n    ";
  }
  js += "\n  ],\n  jobs: [";
  sep = "\n    ";
  for (const auto& job : m_summaries) {
    // The summary's JSON goes in as a string literal, so the reader of the script has to parse it.
    js += sep + jsString(job.second);
    sep = ",\n    ";
  }
  js += "\n  ]\n};\n";
  return writeFileAtomically(m_dir + "/results.js", js);
}

}  // namespace demo
