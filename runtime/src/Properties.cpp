/*
 * Holds configuration as a tree, where the key "a.b.c" leads from node a to its child b and on to
 * c. A node owns the children in leaf, points back to its parent through root, and has a value and
 * a default that is read while the value is empty. Reads go through findNode, which creates
 * nothing; writes go through getNode, which adds missing nodes. load and store convert between the
 * tree and "key: value" lines, and setKeyValues fills a tree from "key=value" items.
 */
#include <coil/Properties.h>

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "KeyValues.h"
#include "Text.h"

namespace coil {
namespace {

using RTC::detail::trim;

// Splits a dotted key into its names; empty names are dropped.
std::vector<std::string> splitKey(const std::string& key) {
  std::vector<std::string> names;
  std::size_t start = 0;
  while (start <= key.size()) {
    std::size_t dot = key.find('.', start);
    if (dot == std::string::npos) {
      dot = key.size();
    }
    // "a..b" gives a and b. An empty key, or one made of dots alone, gives no names, so findNode
    // and getNode then return the node they were called on.
    if (dot > start) {
      names.push_back(key.substr(start, dot - start));
    }
    start = dot + 1;
  }
  return names;
}

std::string unescape(const std::string& s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    // A backslash at the very end has nothing to escape and is kept.
    if (s[i] != '\\' || i + 1 == s.size()) {
      out += s[i];
      continue;
    }
    char c = s[++i];
    switch (c) {
      case 't':
        out += '\t';
        break;
      case 'n':
        out += '\n';
        break;
      case 'r':
        out += '\r';
        break;
      case 'f':
        out += '\f';
        break;
      default:
        // Other characters stand for themselves, so "\:" gives ":" and a doubled backslash gives
        // one.
        out += c;
        break;
    }
  }
  return out;
}

// Returns true when line ends in a backslash that is not itself escaped.
bool continues(const std::string& line) {
  std::size_t n = 0;
  for (std::size_t i = line.size(); i > 0 && line[i - 1] == '\\'; --i) {
    ++n;
  }
  // One or three backslashes at the end leave one unpaired and continue the line; two are an
  // escaped backslash and do not.
  return n % 2 == 1;
}

// Returns the position of the separator of a "key: value" line: the first
// unescaped ':' or '=', else the first blank; npos when there is neither.
std::size_t separator(const std::string& line) {
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (line[i] == '\\') {
      // Steps over the escaped character as well, so "a\:b=c" is split at the '='.
      ++i;
    } else if (line[i] == ':' || line[i] == '=') {
      return i;
    }
  }
  // Reached only when the whole line has no ':' or '=', so "my key: v" is split at the colon and
  // not at the earlier blank.
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (line[i] == '\\') {
      ++i;
    } else if (line[i] == ' ' || line[i] == '\t') {
      return i;
    }
  }
  return std::string::npos;
}

}  // namespace

Properties::Properties(const std::string& key, const std::string& val)
    : name(key), value(val), root(nullptr) {}

Properties::Properties(std::map<std::string, std::string>& defaults) : root(nullptr) {
  for (const auto& kv : defaults) {
    setDefault(kv.first, kv.second);
  }
}

Properties::Properties(const char* defaults[], long num) : root(nullptr) {
  setDefaults(defaults, num);
}

Properties::Properties(const Properties& other)
    : name(other.name),
      value(other.value),
      default_value(other.default_value),
      root(nullptr) {
  // Copies the whole subtree into new nodes. The copy is a root of its own, even when other sits
  // inside a tree.
  other.copyInto(*this);
}

Properties& Properties::operator=(const Properties& other) {
  // Without this check, clear would delete the very children that are to be copied. root is left
  // alone, so a node assigned to keeps its place in its tree.
  if (this != &other) {
    clear();
    name = other.name;
    value = other.value;
    default_value = other.default_value;
    other.copyInto(*this);
  }
  return *this;
}

Properties::~Properties() { clear(); }

// Trees are walked with a list of work rather than by recursion here and
// below, so that no key, however deep, can overflow the stack.
void Properties::copyInto(Properties& dst) const {
  std::vector<std::pair<const Properties*, Properties*> > work{{this, &dst}};
  while (!work.empty()) {
    // Copied out of the list because pop_back destroys the entry. Work is taken from the back, yet
    // siblings keep their order, as a node's children are all appended in one pass.
    auto [from, to] = work.back();
    work.pop_back();
    for (const Properties* child : from->leaf) {
      Properties* copy = new Properties(child->name, child->value);
      copy->default_value = child->default_value;
      copy->root = to;
      to->leaf.push_back(copy);
      work.emplace_back(child, copy);
    }
  }
}

const std::string& Properties::getName() const { return name; }
const std::string& Properties::getValue() const { return value; }
const std::string& Properties::getDefaultValue() const { return default_value; }
const std::vector<Properties*>& Properties::getLeaf() const { return leaf; }
const Properties* Properties::getRoot() const { return root; }

std::string Properties::getProperty(const std::string& key) const {
  const Properties* node = findNode(key);
  if (node == nullptr) {
    return "";
  }
  // An existing key with neither value nor default gives the same empty string as a missing key;
  // the overload below returns def for both.
  return node->value.empty() ? node->default_value : node->value;
}

std::string Properties::getProperty(const std::string& key, const std::string& def) const {
  std::string v = getProperty(key);
  return v.empty() ? def : v;
}

std::string Properties::getDefault(const std::string& key) const {
  const Properties* node = findNode(key);
  return node == nullptr ? "" : node->default_value;
}

std::string Properties::setProperty(const std::string& key, const std::string& v) {
  Properties& node = getNode(key);
  // The value alone: a default that was in effect until now is not returned.
  std::string old = node.value;
  node.value = v;
  return old;
}

std::string Properties::setDefault(const std::string& key, const std::string& v) {
  Properties& node = getNode(key);
  std::string old = node.default_value;
  node.default_value = v;
  return old;
}

void Properties::setDefaults(const char* defaults[], long num) {
  // Reads pairs, so a last key without a partner is ignored: with num 5, only the pairs at 0 and 2
  // are read. A null or empty key ends the list early.
  for (long i = 0; i + 1 < num; i += 2) {
    if (defaults[i] == nullptr || defaults[i][0] == '\0') {
      break;
    }
    std::string key = trim(defaults[i]);
    std::string v = defaults[i + 1] == nullptr ? "" : trim(defaults[i + 1]);
    setDefault(key, v);
  }
}

void Properties::load(std::istream& in) {
  std::string pending;
  std::string line;
  while (std::getline(in, line)) {
    std::string part = trim(line);
    // Blank and comment lines are recognized only at the start of an entry; after a continued
    // line, text starting with '#' belongs to the value.
    if (pending.empty() && (part.empty() || part[0] == '#' || part[0] == '!')) {
      continue;
    }
    if (continues(part)) {
      // Drops the backslash. Each line is trimmed before it is joined, so "a: 1,\" followed by "
      // 2" sets a to "1,2".
      pending += part.substr(0, part.size() - 1);
      continue;
    }
    pending += part;
    std::string full;
    full.swap(pending);
    std::size_t sep = separator(full);
    // Splitting comes before unescaping, or an escaped separator would divide the key. Without a
    // separator, sep is npos: substr then takes the whole line as key, and the value stays empty.
    std::string key = unescape(trim(full.substr(0, sep)));
    std::string v = sep == std::string::npos ? "" : unescape(trim(full.substr(sep + 1)));
    if (!key.empty()) {
      setProperty(key, v);
    }
  }
  // The input ended on a continued line; what was gathered so far still counts as an entry.
  if (!pending.empty()) {
    std::size_t sep = separator(pending);
    std::string key = unescape(trim(pending.substr(0, sep)));
    if (!key.empty()) {
      setProperty(key, sep == std::string::npos ? "" : unescape(trim(pending.substr(sep + 1))));
    }
  }
}

void Properties::store(std::ostream& out) const {
  for (const std::string& key : propertyNames()) {
    // getProperty falls back to the default, so defaults are written like values and become values
    // when loaded again.
    out << key << ": " << getProperty(key) << "\n";
  }
}

void Properties::list(std::ostream& out) const { store(out); }

namespace {

// One line per node below p, "- name" for a node with children and
// "- name: value" for a leaf, each level indented by two more spaces.
void writeTree(std::ostream& out, const Properties& p, std::size_t depth) {
  for (const Properties* child : p.getLeaf()) {
    out << std::string(2 * depth, ' ') << "- " << child->getName();
    if (child->getLeaf().empty()) {
      const std::string& value = child->getValue();
      out << ": " << (value.empty() ? child->getDefaultValue() : value);
    }
    out << "\n";
    writeTree(out, *child, depth + 1);
  }
}

}  // namespace

std::ostream& operator<<(std::ostream& out, const Properties& p) {
  writeTree(out, p, 0);
  return out;
}

std::vector<std::string> Properties::propertyNames() const {
  // A depth-first walk in insertion order; path holds the dotted name of the
  // node last entered, each frame the length of its own node's name in it.
  struct Frame {
    const Properties* node;
    std::size_t next;
    std::size_t name_length;
  };
  std::vector<std::string> names;
  std::string path;
  std::vector<Frame> stack{{this, 0, 0}};
  while (!stack.empty()) {
    Frame& top = stack.back();
    // All children of this node are done; the frame below goes on with its next child.
    if (top.next == top.node->leaf.size()) {
      stack.pop_back();
      continue;
    }
    // next is advanced before the push_back below, which may move the frames and leave top
    // dangling.
    const Properties* child = top.node->leaf[top.next++];
    // Cuts off what an earlier sibling added: after "a.b", the path goes back to "a" before ".c"
    // is appended.
    path.resize(top.name_length);
    if (!path.empty()) {
      path += '.';
    }
    path += child->name;
    // A node without children is listed even when empty, one with children only if it has a value
    // or default itself. "a: 1" and "a.b: 2" give both "a" and "a.b"; "a.b: 2" alone gives only
    // "a.b".
    if (child->leaf.empty() || !child->value.empty() || !child->default_value.empty()) {
      names.push_back(path);
    }
    stack.push_back(Frame{child, 0, path.size()});
  }
  return names;
}

int Properties::size() const { return static_cast<int>(propertyNames().size()); }

Properties* Properties::findChild(const std::string& child_name) const {
  for (Properties* child : leaf) {
    if (child->name == child_name) {
      return child;
    }
  }
  return nullptr;
}

Properties* Properties::findNode(const std::string& key) const {
  const Properties* node = this;
  for (const std::string& n : splitKey(key)) {
    node = node->findChild(n);
    if (node == nullptr) {
      return nullptr;
    }
  }
  // The search is const so that const readers can use it; the cast lets getNode-style callers
  // change what they find.
  return const_cast<Properties*>(node);
}

Properties& Properties::getNode(const std::string& key) {
  Properties* node = this;
  for (const std::string& n : splitKey(key)) {
    Properties* child = node->findChild(n);
    // Only the missing end of the path is added: if a exists, "a.b.c" creates b and c, both with
    // empty values.
    if (child == nullptr) {
      child = new Properties(n);
      child->root = node;
      node->leaf.push_back(child);
    }
    node = child;
  }
  return *node;
}

bool Properties::createNode(const std::string& key) {
  // A node that exists only as a step on the way to a deeper key counts as existing too.
  if (findNode(key) != nullptr) {
    return false;
  }
  getNode(key);
  return true;
}

Properties* Properties::removeNode(const char* leaf_name) {
  for (auto it = leaf.begin(); it != leaf.end(); ++it) {
    // Looks at direct children only and does not split the name at dots.
    if ((*it)->name == leaf_name) {
      Properties* node = *it;
      leaf.erase(it);
      // The node leaves with its subtree and now belongs to the caller, who must delete it.
      node->root = nullptr;
      return node;
    }
  }
  return nullptr;
}

// Tests direct children only; the node returned still belongs to this tree.
Properties* Properties::hasKey(const char* key) const { return findChild(key); }

void Properties::clear() {
  // Each node is emptied before it is deleted, so no destructor recurses.
  std::vector<Properties*> doomed;
  doomed.swap(leaf);
  while (!doomed.empty()) {
    Properties* node = doomed.back();
    doomed.pop_back();
    // The grandchildren must be in doomed before leaf is cleared, or nothing would own them any
    // more and they would leak.
    doomed.insert(doomed.end(), node->leaf.begin(), node->leaf.end());
    node->leaf.clear();
    delete node;
  }
}

Properties& Properties::operator<<(const Properties& other) {
  std::vector<std::pair<Properties*, const Properties*> > work{{this, &other}};
  while (!work.empty()) {
    auto [into, from] = work.back();
    work.pop_back();
    for (const Properties* child : from->leaf) {
      Properties& mine = into->getNode(child->name);
      // Empty strings do not overwrite: merging an empty a into "a: 1" leaves 1. Nodes missing
      // here have been created by getNode even when they are empty.
      if (!child->value.empty()) {
        mine.value = child->value;
      }
      if (!child->default_value.empty()) {
        mine.default_value = child->default_value;
      }
      work.emplace_back(&mine, child);
    }
  }
  return *this;
}

std::string& Properties::operator[](const std::string& key) {
  Properties& node = getNode(key);
  if (node.value.empty()) {
    // The caller gets a reference to value itself, so the default is copied in to be seen through
    // it. From then on the key has its own value, and a later setDefault no longer shows.
    node.value = node.default_value;
  }
  return node.value;
}

const std::string& Properties::operator[](const std::string& key) const {
  // Static, so that the returned reference stays valid. Unlike the overload above, this one does
  // not create a missing key.
  static const std::string kEmpty;
  const Properties* node = findNode(key);
  if (node == nullptr) {
    return kEmpty;
  }
  return node->value.empty() ? node->default_value : node->value;
}

}  // namespace coil

namespace RTC {
namespace detail {

bool setKeyValues(const std::vector<std::string>& items, coil::Properties& props,
                  std::string& bad) {
  for (const std::string& item : items) {
    std::string key;
    std::string value;
    if (!splitPair(item, '=', key, value)) {
      // Items before the bad one have been set already and stay in props; those after it are not
      // looked at.
      bad = item;
      return false;
    }
    props.setProperty(key, value);
  }
  return true;
}

}  // namespace detail
}  // namespace RTC
