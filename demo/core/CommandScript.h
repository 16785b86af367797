// Commands of the demo's console, typed one per line or read from a script.
//
// A command line is one of:
//   camera | capture | cloud | storeddata   sent on the mode output
//   play | stop                             sent on the start output
//   mode <text> | start <text>              <text> sent as it stands on that
//                                           output (to try other texts)
//   end                                     ends the demo (quit and exit too)
// Keywords are matched without regard to case and sent as typed; blanks
// around a line are ignored. A script line is a time in seconds since the
// console was activated, then a command line; "#" starts a comment, and blank
// lines are skipped. Script commands run in time order, lines with the same
// time in the order written.
#ifndef DEMO_COMMANDSCRIPT_H
#define DEMO_COMMANDSCRIPT_H

#include <istream>
#include <string>
#include <vector>

namespace demo {

enum class CommandTarget { Mode, Start, End };

struct ConsoleCommand {
  double at = 0.0;  // seconds since activation; 0 for typed commands
  CommandTarget target = CommandTarget::End;
  std::string text;  // what is sent; empty for End
};

enum class LineKind { Command, Blank, Invalid };

// Parses one command line into command (its time left as it is). Returns
// Blank for an empty line and Invalid, with error set, for anything else that
// is not a command.
LineKind parseCommandLine(const std::string& line, ConsoleCommand& command, std::string& error);

// Parses a whole script into commands sorted by time. Refuses, with error
// naming the line number, at the first line without a time of 0 or more or
// without a valid command after it.
bool parseScript(std::istream& in, std::vector<ConsoleCommand>& commands, std::string& error);

}  // namespace demo

#endif
