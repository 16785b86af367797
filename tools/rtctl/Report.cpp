/*
 * Turns facts that were already gathered into the text rtctl prints, with no state kept between
 * calls. The block formatters collect rows of cells, alignColumns pads these into lines, and the
 * lines are appended to one string. Nesting is carried by an indent string that grows by two
 * spaces a level, so siblings are aligned together and their children separately. listInto and
 * portsInto align all siblings first, then rely on line i belonging to item i when they put the
 * details between the lines.
 */
#include "Report.h"

#include <algorithm>
#include <cstdio>

namespace rtctl {
namespace {

using Rows = std::vector<std::vector<std::string>>;

// For an empty text or one of spaces alone, find_last_not_of gives npos, and npos + 1 wraps to 0,
// so the whole text is erased.
std::string rightTrimmed(std::string text) {
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

// Pads every column but the last to its widest cell, two spaces apart.
std::vector<std::string> alignColumns(const Rows& rows, const std::string& indent) {
  std::vector<std::size_t> widths;
  for (const auto& row : rows) {
    // A last cell is not padded, so it does not widen its column.
    widths.resize(std::max(widths.size(), row.size()), 0);
    for (std::size_t i = 0; i + 1 < row.size(); ++i) {
      widths[i] = std::max(widths[i], row[i].size());
    }
  }
  std::vector<std::string> lines;
  for (const auto& row : rows) {
    std::string line = indent;
    for (std::size_t i = 0; i < row.size(); ++i) {
      line += row[i];
      if (i + 1 < row.size()) {
        // The difference cannot go below zero, since the first loop took this cell into widths[i].
        // With the keys gain and label the width is 5, so gain gets 5 - 4 + 2 = 3 spaces and label
        // gets 2.
        line += std::string(widths[i] - row[i].size() + 2, ' ');
      }
    }
    // An empty last cell would otherwise leave the padding before it at the end of the line.
    lines.push_back(rightTrimmed(line));
  }
  return lines;
}

void append(std::string& out, const std::vector<std::string>& lines) {
  for (const std::string& line : lines) {
    out += line + "\n";
  }
}

std::vector<std::string> propertyLines(const Properties& properties, const std::string& indent) {
  Rows rows;
  for (const auto& entry : properties) {
    rows.push_back({entry.first, entry.second});
  }
  return alignColumns(rows, indent);
}

std::string describeEntry(const EntryFacts& entry) {
  switch (entry.type) {
    case EntryFacts::Type::Context:
    case EntryFacts::Type::Object:
    case EntryFacts::Type::Component:
      return entry.detail;
    case EntryFacts::Type::Manager:
      return "Manager";
    case EntryFacts::Type::Zombie:
      return "Zombie: " + entry.detail;
  }
  return std::string();
}

// Takes entries by value because it sorts them. The sort has to come before the rows are built, as
// lines[i] and entries[i].children are paired by index afterwards. An entry without children adds
// nothing, which ends the recursion.
void listInto(std::string& out, std::vector<EntryFacts> entries, const std::string& indent) {
  std::sort(entries.begin(), entries.end(),
            [](const EntryFacts& a, const EntryFacts& b) { return a.name < b.name; });
  Rows rows;
  for (const EntryFacts& entry : entries) {
    const bool context = entry.type == EntryFacts::Type::Context;
    rows.push_back({entry.name + (context ? "/" : ""), describeEntry(entry)});
  }
  const std::vector<std::string> lines = alignColumns(rows, indent);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    out += lines[i] + "\n";
    listInto(out, entries[i].children, indent + "  ");
  }
}

std::string joined(const std::vector<std::string>& items) {
  std::string text;
  for (const std::string& item : items) {
    text += (text.empty() ? "" : ", ") + item;
  }
  return text;
}

// The lines below a port's own line, indented by indent.
std::vector<std::string> portDetails(const PortFacts& port, bool detailed,
                                     const std::string& indent) {
  // Interfaces share one alignment; connector lines are not aligned with each other, and their
  // properties sit one level deeper. The port's own properties come last, at the same indent as
  // the interfaces.
  Rows interfaces;
  for (const InterfaceFacts& interface : port.interfaces) {
    interfaces.push_back(
        {interface.provided ? "provided" : "required", interface.type, interface.instance});
  }
  std::vector<std::string> lines = alignColumns(interfaces, indent);
  for (const ConnectorFacts& connector : port.connectors) {
    std::string line = indent + connector.name + "  id " + connector.id;
    if (!connector.peers.empty()) {
      line += "  with " + joined(connector.peers);
    }
    lines.push_back(line);
    if (detailed) {
      const std::vector<std::string> more = propertyLines(connector.properties, indent + "  ");
      lines.insert(lines.end(), more.begin(), more.end());
    }
  }
  if (detailed) {
    const std::vector<std::string> more = propertyLines(port.properties, indent);
    lines.insert(lines.end(), more.begin(), more.end());
  }
  return lines;
}

void portsInto(std::string& out, const std::vector<PortFacts>& ports, bool detailed,
               const std::string& indent) {
  Rows rows;
  for (const PortFacts& port : ports) {
    rows.push_back({port.name, port.portType, port.dataType});
  }
  const std::vector<std::string> lines = alignColumns(rows, indent);
  for (std::size_t i = 0; i < ports.size(); ++i) {
    out += lines[i] + "\n";
    append(out, portDetails(ports[i], detailed, indent + "  "));
  }
}

}  // namespace

std::string formatListing(const std::vector<EntryFacts>& entries) {
  std::string out;
  listInto(out, entries, "");
  return out;
}

std::string formatRate(double hz) {
  char text[32];
  // %g keeps six significant digits and drops trailing zeros: 10.0 gives 10 Hz, 0.5 gives 0.5 Hz
  // and 1000000 gives 1e+06 Hz. Even the longest such number fits the buffer.
  std::snprintf(text, sizeof text, "%g Hz", hz);
  return text;
}

std::string formatComponent(const ComponentFacts& component, bool detailed) {
  std::string out = rightTrimmed(component.name + "  " + component.state) + "\n";
  append(out, alignColumns({{"Instance name", component.instanceName},
                            {"Type name", component.typeName},
                            {"Description", component.description},
                            {"Version", component.version},
                            {"Vendor", component.vendor},
                            {"Category", component.category}},
                           "  "));
  if (detailed) {
    out += "  Properties\n";
    append(out, propertyLines(component.properties, "    "));
  }
  out += "  Execution contexts\n";
  Rows contexts;
  for (const ContextFacts& context : component.contexts) {
    std::vector<std::string> row{std::to_string(context.handle),
                                 context.owned ? "owned" : "participating"};
    // A context with a problem has three cells and the problem is the last of them, so a long
    // reason does not push the columns of the other contexts apart.
    if (!context.problem.empty()) {
      row.push_back(context.problem);
    } else {
      row.insert(row.end(), {context.running ? "Running" : "Stopped", context.kind,
                             formatRate(context.rate), context.state});
    }
    contexts.push_back(row);
  }
  append(out, alignColumns(contexts, "    "));
  out += "  Ports\n";
  portsInto(out, component.ports, detailed, "    ");
  return out;
}

std::string formatConfiguration(const std::vector<ConfigSetFacts>& sets,
                                const std::string& activeId) {
  std::string out;
  for (const ConfigSetFacts& set : sets) {
    out += set.id + (set.id == activeId ? "  (active)" : "") + "\n";
    append(out, propertyLines(set.values, "  "));
  }
  return out;
}

std::string formatPort(const PortFacts& port, bool detailed) {
  std::string out;
  // Passing a list of one port gives the same block as in formatComponent, but for the indent.
  portsInto(out, {port}, detailed, "");
  return out;
}

}  // namespace rtctl
