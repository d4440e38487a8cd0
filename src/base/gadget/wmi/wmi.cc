/*
 * Keeps the process-wide connection and the two Services, and turns query results into maps of
 * text or integers for the rest of the system. connect remembers the host generation it last
 * checked, so the host root is checked again only after that generation changes or after a failed
 * check. Every query goes through run_query on one namespace. query_first reads only the first
 * instance, while query_all reads every instance and numbers repeated keys. The cursor functions
 * wrap an Enumerator in a QueryCursor that the caller opens, steps and closes. raw_smbios_tables
 * reads the byte property of ROOT\WMI's SMBIOS class, and hresult_name names result codes.
 */
#include "base/gadget/wmi/wmi.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "base/gadget/host/host.h"
#include "base/string_util.h"

namespace wmi {
namespace {

// Connection state: plain globals, like the rest of the machine description.
bool g_connected = false;
// The host generation seen at the last check; a change of generation forces a new check.
uint64_t g_connected_generation = 0;
Services g_cimv2(kNamespaceCimv2);
Services g_wmi(kNamespaceWmi);

// The flags a forward-only, return-immediately query would carry have no
// counterpart here: every query reads the host when it runs.
HResult run_query(int namespace_index, const std::string& statement,
                  std::unique_ptr<Enumerator>* enumerator) {
  // With no connection there are no Services. The resulting code reaches callers only as false.
  Services* target = services(namespace_index);
  if (target == nullptr) return kTransportFailure;
  return target->exec_query("WQL", statement, enumerator);
}

std::string class_statement(std::string_view class_name) {
  // "Win32_Battery" gives "SELECT * FROM Win32_Battery".
  return fmt::format("SELECT * FROM {}", class_name);
}

// Text with the characters a narrow ASCII conversion drops (NUL and bytes
// above 127) removed.
std::string narrow(const std::string& text) { return base::to_narrow(base::to_wide(text)); }

template <typename Map, typename Keep>
bool query_first(const char* class_name, int namespace_index, Map& properties, Keep keep) {
  std::unique_ptr<Enumerator> enumerator;
  // A failed query returns before the map is touched.
  if (run_query(namespace_index, class_statement(class_name), &enumerator) != kNoError) return false;
  ObjectPtr instance;
  // A class without instances still returns true, with the map unchanged.
  if (enumerator->next(&instance)) {
    for (const Property& property : instance->properties()) keep(property, properties);
  }
  return true;
}

template <typename Map, typename Keep>
bool query_all(const std::string& statement, Map& properties, Keep keep) {
  std::unique_ptr<Enumerator> enumerator;
  if (run_query(kNamespaceCimv2, statement, &enumerator) != kNoError) return false;
  ObjectPtr instance;
  // `number` counts instances from 0 and is used only to rename repeated keys.
  for (int number = 0; enumerator->next(&instance); ++number) {
    for (const Property& property : instance->properties()) {
      std::string key = narrow(property.name);
      // A key already in the map, even one the caller put there, gets the instance number.
      // Capacity from instance 0 stays "Capacity", and instance 1's becomes "Capacity.1". keep may
      // skip a value, so a skipped property never takes a key.
      if (properties.count(key) != 0) key += "." + std::to_string(number);
      keep(property, key, properties);
    }
  }
  return true;
}

}  // namespace

bool connect() {
  // A success is reused only within the same host generation; a failure is always checked again.
  if (g_connected && g_connected_generation == gadget::host_generation()) return true;
  // The connection is just whether the host root "/" is a directory.
  g_connected = gadget::host_directory_exists("/");
  g_connected_generation = gadget::host_generation();
  return g_connected;
}

Services* services(int namespace_index) {
  if (!connect()) return nullptr;
  return namespace_index == kNamespaceWmi ? &g_wmi : &g_cimv2;
}

bool query_string_properties(const char* class_name, std::map<std::string, std::string>& properties,
                             int namespace_index) {
  return query_first(class_name, namespace_index, properties,
                     [](const Property& property, std::map<std::string, std::string>& map) {
                       if (property.value.type != kVariantText) return;
                       // Bytes are dropped first and then blanks are trimmed, so "  Caf" followed
                       // by high bytes and blanks ends as "Caf".
                       map[narrow(property.name)] = base::trim(narrow(property.value.text));
                     });
}

bool query_integer_properties(const char* class_name, std::map<std::string, int64_t>& properties,
                              int namespace_index) {
  return query_first(class_name, namespace_index, properties,
                     [](const Property& property, std::map<std::string, int64_t>& map) {
                       const Variant& value = property.value;
                       if (value.type == kVariantInt32) {
                         // Going back through int32_t restores the sign, so -1 stays -1.
                         map[narrow(property.name)] = static_cast<int32_t>(value.integer);
                       } else if (value.type == kVariantUInt8) {
                         // Going through uint8_t keeps 200 as 200, not -56.
                         map[narrow(property.name)] = static_cast<uint8_t>(value.integer);
                       }
                     });
}

bool query_all_string_properties(const std::string& statement,
                                 std::map<std::string, std::string>& properties) {
  return query_all(
      statement, properties,
      [](const Property& property, const std::string& key, std::map<std::string, std::string>& map) {
        // The value is stored as it is, neither narrowed nor trimmed; only the key is narrowed.
        if (property.value.type == kVariantText) map[key] = property.value.text;
      });
}

bool query_all_integer_properties(const std::string& statement, std::map<std::string, int64_t>& properties) {
  return query_all(statement, properties,
                   [](const Property& property, const std::string& key, std::map<std::string, int64_t>& map) {
                     // Only Int32 is kept; UInt8 and Bool values are skipped.
                     if (property.value.type == kVariantInt32)
                       map[key] = static_cast<int32_t>(property.value.integer);
                   });
}

bool open_query(const std::string& statement, QueryCursor** cursor) {
  *cursor = nullptr;
  std::unique_ptr<Enumerator> enumerator;
  if (run_query(kNamespaceCimv2, statement, &enumerator) != kNoError) return false;
  *cursor = new QueryCursor{std::move(enumerator)};
  return true;
}

bool open_class_query(const std::string& class_name, QueryCursor** cursor) {
  return open_query(class_statement(class_name), cursor);
}

bool next_instance(QueryCursor* cursor, std::map<std::string, std::string>& properties) {
  // The map is cleared before any check, so it is empty whenever the result is false.
  properties.clear();
  if (cursor == nullptr || cursor->enumerator == nullptr) return false;
  ObjectPtr instance;
  if (!cursor->enumerator->next(&instance)) return false;
  for (const Property& property : instance->properties()) {
    if (property.value.type == kVariantText) properties[narrow(property.name)] = property.value.text;
  }
  return true;
}

void close_query(QueryCursor* cursor) { delete cursor; }

bool raw_smbios_tables(uint8_t** data, uint32_t* length) {
  Services* target = services(kNamespaceWmi);
  if (target == nullptr) return false;
  std::unique_ptr<Enumerator> enumerator;
  if (target->create_instance_enum("MSSMBios_RawSMBiosTables", &enumerator) != kNoError) return false;
  // Should several instances carry data, the last one's bytes are kept.
  std::optional<std::vector<uint8_t>> bytes;
  ObjectPtr instance;
  while (enumerator->next(&instance)) {
    Variant value;
    // An instance without a byte-array "SMBiosData" is skipped.
    if (instance->get("SMBiosData", &value) != kNoError || value.type != kVariantByteArray) continue;
    // Data too large for the 32-bit length is skipped.
    if (value.bytes.size() > UINT32_MAX) continue;
    bytes = std::move(value.bytes);
  }
  if (bytes) {
    *data = new uint8_t[bytes->size()];
    std::copy(bytes->begin(), bytes->end(), *data);
    *length = static_cast<uint32_t>(bytes->size());
  }
  // The result is true even when no instance carried data.
  return true;
}

const char* hresult_name(int32_t hresult) {
  static const std::map<int32_t, const char*> names = {
      {static_cast<int32_t>(0x00000000), "WBEM_S_NO_ERROR"},
      {static_cast<int32_t>(0x80041001), "WBEM_E_FAILED"},
      {static_cast<int32_t>(0x80041008), "WBEM_E_INVALID_PARAMETER"},
      {static_cast<int32_t>(0x8004102A), "WBEM_E_INVALID_PROPERTY_TYPE"},
      {static_cast<int32_t>(0x80041006), "WBEM_E_OUT_OF_MEMORY"},
      {static_cast<int32_t>(0x80041005), "WBEM_E_TYPE_MISMATCH"},
      {static_cast<int32_t>(0x80041010), "WBEM_E_INVALID_CLASS"},
      {static_cast<int32_t>(0x80041056), "WBEM_E_METHOD_DISABLED"},
      {static_cast<int32_t>(0x80041055), "WBEM_E_METHOD_NOT_IMPLEMENTED"},
      {static_cast<int32_t>(0x80041002), "WBEM_E_NOT_FOUND"},
      {static_cast<int32_t>(0x80041024), "WBEM_E_PROVIDER_NOT_CAPABLE"},
      {static_cast<int32_t>(0x80041033), "WBEM_E_SHUTTING_DOWN"},
      {static_cast<int32_t>(0x80041015), "WBEM_E_TRANSPORT_FAILURE"},
      {static_cast<int32_t>(0x8004102E), "WBEM_E_INVALID_METHOD"},
      {static_cast<int32_t>(0x80041003), "WBEM_E_ACCESS_DENIED"},
      {static_cast<int32_t>(0x8004102F), "WBEM_E_INVALID_METHOD_PARAMETERS"},
  };
  auto found = names.find(hresult);
  // An unknown code gives "" rather than null, so CallError always has a message.
  return found == names.end() ? "" : found->second;
}

// Only the name is stored; the code cannot be read back from the exception.
CallError::CallError(int32_t hresult) : std::runtime_error(hresult_name(hresult)) {}

}  // namespace wmi
