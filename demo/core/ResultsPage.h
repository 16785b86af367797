// The data of the results page (demo/page/index.html): one script,
// results.js, in the results folder, and a cloud.js in each job folder. A
// page opened from file:// may load scripts but may not fetch files, so the
// data come as scripts:
//   results.js  var demoResults = {started, updated, running, events, jobs}:
//               started and updated in Unix seconds, running false once the
//               demo has ended, events the control component's
//               (ControlLog.h) as [t, kind, detail], and jobs the text of
//               each job's summary.json as a string (the page parses it, so
//               no file's content is ever run as code)
//   cloud.js    demoCloud(job, text), text the job's cloud.ply
// Files are written under a temporary name and renamed, so a page never
// reads half of one.
#ifndef DEMO_RESULTSPAGE_H
#define DEMO_RESULTSPAGE_H

#include <map>
#include <string>
#include <vector>

#include "ControlLog.h"

namespace demo {

// Returns text as a JavaScript string literal in double quotes.
std::string jsString(const std::string& text);

// Returns the numbers of the job folders (job-NNNN) in dir whose
// summary.json exists, in increasing order.
std::vector<unsigned> finishedJobs(const std::string& dir);

class ResultsPage {
 public:
  ResultsPage(std::string dir, double started);

  // Takes the jobs finished since the last call: their summaries, and a
  // cloud.js from each cloud.ply. Returns true when there was a new one.
  bool collectJobs();
  // Writes results.js.
  bool write(const std::vector<ControlEvent>& events, bool running, double now) const;

 private:
  std::string m_dir;
  double m_started;
  std::map<unsigned, std::string> m_summaries;  // job number -> summary.json
};

}  // namespace demo

#endif
