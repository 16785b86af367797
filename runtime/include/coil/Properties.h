// A tree of string properties addressed by dotted keys ("a.b.c"). Every node
// has a value and a default value; reading a node gives its value, or its
// default while no value is set.
#ifndef COIL_PROPERTIES_H
#define COIL_PROPERTIES_H

#include <climits>
#include <istream>
#include <map>
#include <ostream>
#include <string>
#include <vector>

namespace coil {

class Properties {
 public:
  explicit Properties(const std::string& key = "", const std::string& value = "");
  // Every pair of the map becomes a default value.
  explicit Properties(std::map<std::string, std::string>& defaults);
  // Reads a table of strings, key first then value, as default values (keys
  // and values trimmed). num counts array elements (two per pair); reading
  // stops at the first empty key or after num elements.
  Properties(const char* defaults[], long num = LONG_MAX);
  Properties(const Properties& other);
  Properties& operator=(const Properties& other);
  virtual ~Properties();

  // This node's own name, value and default value.
  const std::string& getName() const;
  const std::string& getValue() const;
  const std::string& getDefaultValue() const;
  // The children of this node, in insertion order.
  const std::vector<Properties*>& getLeaf() const;
  const Properties* getRoot() const;

  // Returns the value at key, its default while no value is set, or "" when
  // there is no such key.
  std::string getProperty(const std::string& key) const;
  // As above, with def in place of "" (also when the value and default are
  // both empty).
  std::string getProperty(const std::string& key, const std::string& def) const;
  std::string getDefault(const std::string& key) const;
  // Set the value (or default) at key, creating the path; return the
  // previous value (or default).
  std::string setProperty(const std::string& key, const std::string& value);
  std::string setDefault(const std::string& key, const std::string& value);
  void setDefaults(const char* defaults[], long num = LONG_MAX);

  // Reads "key: value" or "key = value" lines; '#' and '!' start comment
  // lines, a '\' at the end of a line continues it on the next one, and
  // "\:", "\=", "\\", "\t", "\n" are escapes. A line without separator sets
  // its first word to the rest of the line.
  void load(std::istream& in);
  // Writes every key with its value as "key: value" lines.
  void store(std::ostream& out) const;
  void list(std::ostream& out) const;

  // Returns the dotted names of every node below this one that has no
  // children or has a value or default of its own, in insertion order.
  std::vector<std::string> propertyNames() const;
  // Returns the number of names propertyNames gives.
  int size() const;

  // Returns the node at key, or null.
  Properties* findNode(const std::string& key) const;
  // Returns the node at key, creating the path.
  Properties& getNode(const std::string& key);
  // Creates the node at key; false when it exists already.
  bool createNode(const std::string& key);
  // Detaches the child named leaf_name and hands it to the caller; null when
  // there is none.
  Properties* removeNode(const char* leaf_name);
  // Returns the direct child named key, or null.
  Properties* hasKey(const char* key) const;
  // Removes every child.
  void clear();

  // Copies every value and default of other into this tree.
  Properties& operator<<(const Properties& other);
  // Returns the value at key for reading and writing; a key without value
  // first takes its default as value.
  std::string& operator[](const std::string& key);
  // Returns the value at key (or its default); a reference to an empty
  // string when there is no such key.
  const std::string& operator[](const std::string& key) const;

  // The tree: "- name" for a node with children, "- name: value" for a
  // leaf, children indented by two spaces.
  friend std::ostream& operator<<(std::ostream& out, const Properties& p);

 private:
  Properties* findChild(const std::string& name) const;
  void copyInto(Properties& dst) const;

  std::string name;
  std::string value;
  std::string default_value;
  Properties* root;
  std::vector<Properties*> leaf;
};

}  // namespace coil

#endif
