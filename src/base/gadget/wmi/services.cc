/*
 * Answers queries, enumerations, class lookups and method calls for one namespace from the host
 * class table. exec_query parses the statement, finds the class row with find_host_class for this
 * namespace, and checks that the host has the class's source. It then has the row build fresh
 * instances and trims them to the selected properties. get_object builds a class definition from
 * the row's method list. exec_method takes the class out of an object path, checks the method
 * name, and passes the matching instance to the row's exec_method.
 */
#include "base/gadget/wmi/services.h"

#include <utility>

#include "base/gadget/wmi/host_classes.h"
#include "base/string_util.h"

namespace wmi {
namespace {

bool is_identifier(std::string_view word) {
  // A leading digit is refused, so "1X" is not a class name.
  if (word.empty() || (word[0] >= '0' && word[0] <= '9')) return false;
  for (char c : word) {
    bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
    if (!ok) return false;
  }
  return true;
}

bool source_present(const HostClass& host_class) {
  return host_class.source_present == nullptr || host_class.source_present();
}

}  // namespace

const char* namespace_name(int namespace_index) {
  return namespace_index == kNamespaceWmi ? "ROOT\\WMI" : "ROOT\\CIMV2";
}

bool parse_select(std::string_view statement, SelectStatement* select) {
  // Padding each comma makes "Name,Caption ,Version" and "Name , Caption , Version" split into the
  // same words.
  std::string spaced = base::replace_all(statement, ",", " , ");
  std::vector<std::string> words = base::split_any(spaced, " \t\r\n", /*keep_empty=*/false);
  // SELECT <list> FROM <class>: at least four words, the class last.
  if (words.size() < 4 || !same_name(words[0], "SELECT") || !same_name(words[words.size() - 2], "FROM")) {
    return false;
  }
  const std::string& class_name = words.back();
  if (!is_identifier(class_name)) return false;

  std::vector<std::string> properties;
  size_t list_end = words.size() - 2;
  // "*" counts only when it is the whole list. "*, a" goes through the loop, where "*" fails
  // is_identifier.
  if (list_end == 2 && words[1] == "*") {
    // every property
  } else {
    for (size_t i = 1; i < list_end; ++i) {
      // Odd positions hold names and even ones commas. In "SELECT a , b FROM X", words 1..3 are a
      // , b and list_end is 4.
      bool want_name = (i % 2) == 1;
      if (want_name ? !is_identifier(words[i]) : words[i] != ",") return false;
      if (want_name) properties.push_back(words[i]);
    }
    // An odd list_end means the last list word sits at an even index, which is a comma. "SELECT a
    // , FROM X" gives list_end 3.
    if (list_end % 2 != 0) return false;  // the list ends in a comma
  }
  // `select` is written only on success.
  select->properties = std::move(properties);
  select->class_name = class_name;
  return true;
}

HResult Services::exec_query(std::string_view language, std::string_view statement,
                             std::unique_ptr<Enumerator>* result) const {
  if (!same_name(language, "WQL")) return kInvalidQueryType;
  SelectStatement select;
  if (!parse_select(statement, &select)) return kInvalidQuery;
  const HostClass* host_class = find_host_class(namespace_index_, select.class_name);
  if (host_class == nullptr) return kInvalidClass;
  // A missing source fails before any instance is built.
  if (!source_present(*host_class)) return kFailed;

  // Instances are built anew on each query, so they reflect the host files at this moment.
  InstanceList instances = host_class->instances();
  if (!select.properties.empty()) {
    for (ObjectPtr& instance : instances) instance->keep_only(select.properties);
  }
  *result = std::make_unique<Enumerator>(std::move(instances));
  return kNoError;
}

HResult Services::create_instance_enum(std::string_view class_name,
                                       std::unique_ptr<Enumerator>* result) const {
  const HostClass* host_class = find_host_class(namespace_index_, class_name);
  if (host_class == nullptr) return kInvalidClass;
  if (!source_present(*host_class)) return kFailed;
  *result = std::make_unique<Enumerator>(host_class->instances());
  return kNoError;
}

HResult Services::get_object(std::string_view class_name, Object** object) const {
  *object = nullptr;
  const HostClass* host_class = find_host_class(namespace_index_, class_name);
  if (host_class == nullptr) return kInvalidClass;
  // The class name serves as its own relative path, so the definition's "__PATH" reads
  // \\.\ROOT\CIMV2:Cls in this namespace.
  auto* definition = new Object(host_class->name, host_class->name, name());
  if (host_class->methods != nullptr) {
    // The loop binds a list returned by methods() for this call, and its methods are moved into
    // the definition.
    for (Method& method : host_class->methods()) definition->add_method(std::move(method));
  }
  *object = definition;
  return kNoError;
}

HResult Services::exec_method(std::string_view object_path, std::string_view method, const Object* in) const {
  // "\\.\ROOT\WMI:Class.Key="value"": the class name stands between the
  // namespace's colon and the first dot.
  size_t colon = object_path.find(':');
  // Without a colon the whole string is the relative path. "\\.\ROOT\WMI:Cls.Key=\"v\"" gives
  // "Cls.Key=\"v\"".
  std::string_view relative = colon == std::string_view::npos ? object_path : object_path.substr(colon + 1);
  // Without a dot the whole relative text is the class name.
  std::string_view class_name = relative.substr(0, relative.find('.'));
  const HostClass* host_class = find_host_class(namespace_index_, class_name);
  if (host_class == nullptr) return kInvalidClass;
  if (host_class->methods == nullptr || host_class->exec_method == nullptr) return kInvalidMethod;
  bool known = false;
  // Every method of the class is scanned, and case is ignored.
  for (const Method& candidate : host_class->methods()) known = known || same_name(candidate.name, method);
  if (!known) return kInvalidMethod;
  if (in == nullptr) return kInvalidMethodParameters;

  for (const ObjectPtr& instance : host_class->instances()) {
    // An instance matches by its full path or by its relative path alone.
    if (instance->path() == object_path || instance->relative_path() == object_path) {
      return host_class->exec_method(*instance, method, *in);
    }
  }
  return kNotFound;
}

}  // namespace wmi
