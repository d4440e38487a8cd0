// The system's one way to the machine's management classes: a process-wide
// connection to the namespaces ROOT\CIMV2 and ROOT\WMI, queries that turn
// instances into maps from property name to text or integer, a cursor over
// a query's instances, and the fetch of the raw SMBIOS table. The classes
// are answered from the host's files (host_classes.h lists them and their
// sources).
//
//   std::map<std::string, std::string> board;
//   if (wmi::query_string_properties("Win32_BaseBoard", board)) use(board["Product"]);
//
// Nothing here throws wmi::CallError, logs, or locks: use it from the thread
// that reads the machine description.
//
// One value on its way, the board's product name (metric 6, "motherboard"):
// the host layer reads /sys/class/dmi/id/board_name under the host root
// (host/host.h, read_host_text); the reader of Win32_BaseBoard in
// host_classes.cc puts that text into a new instance as the property
// "Product"; Services::exec_query of "SELECT * FROM Win32_BaseBoard" finds
// the class's row with find_host_class and hands its instances to an
// Enumerator; query_string_properties below takes the first instance's
// text properties, drops bytes outside 1..127 and trims them;
// WindowsSystem::motherboard joins "Manufacturer" and "Product"; the metric
// registry stores the text under metric 6 (system_metrics.cc), and each
// result document copies it into a metric node (system_metric_node.h).

#ifndef BASE_GADGET_WMI_WMI_H_
#define BASE_GADGET_WMI_WMI_H_

#include <cstdint>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>

#include "base/gadget/wmi/object.h"
#include "base/gadget/wmi/services.h"

namespace wmi {

// Connects once per host root; true when connected. Fails, to be tried again
// at the next use, while the host root is not a readable directory.
[[nodiscard]] bool connect();

// The services of ROOT\WMI for index 1, of ROOT\CIMV2 for any other; null
// when no connection could be made. Owned by the connection.
Services* services(int namespace_index);

// Text properties of the first instance of a class: "SELECT * FROM {class}",
// each text value with the bytes outside 1..127 dropped and then trimmed.
// Values of other types are skipped; the map is not cleared first. False
// (map untouched) when the query fails; true otherwise, also for a class
// without instances.
[[nodiscard]] bool query_string_properties(const char* class_name,
                                           std::map<std::string, std::string>& properties,
                                           int namespace_index = kNamespaceCimv2);
// Integer properties of the first instance: 32-bit values sign-extended,
// 8-bit unsigned values as 0..255; other types skipped.
[[nodiscard]] bool query_integer_properties(const char* class_name,
                                            std::map<std::string, int64_t>& properties,
                                            int namespace_index = kNamespaceCimv2);

// Text properties of every instance a statement returns on ROOT\CIMV2, as
// they are (not trimmed). A key already in the map is followed by "." and the
// instance's number from 0: three instances with a Capacity each give
// Capacity, Capacity.1 and Capacity.2.
[[nodiscard]] bool query_all_string_properties(const std::string& statement,
                                               std::map<std::string, std::string>& properties);
// The same for 32-bit integer properties (8-bit ones are skipped).
[[nodiscard]] bool query_all_integer_properties(const std::string& statement,
                                                std::map<std::string, int64_t>& properties);

// An open query. Made by open_query, freed by close_query.
struct QueryCursor {
  std::unique_ptr<Enumerator> enumerator;
};

// Runs a statement on ROOT\CIMV2 and opens a cursor over its instances; false
// (and *cursor null) when it fails.
[[nodiscard]] bool open_query(const std::string& statement, QueryCursor** cursor);
// open_query of "SELECT * FROM {class_name}".
[[nodiscard]] bool open_class_query(const std::string& class_name, QueryCursor** cursor);
// Clears the map and fills it with the text properties of the next
// instance, as they are; false when none is left (or the cursor is null).
[[nodiscard]] bool next_instance(QueryCursor* cursor, std::map<std::string, std::string>& properties);
// Frees the cursor; null is allowed.
void close_query(QueryCursor* cursor);
// Owns a cursor from open_query and closes it.
struct QueryCursorCloser {
  void operator()(QueryCursor* cursor) const { close_query(cursor); }
};
using ScopedQueryCursor = std::unique_ptr<QueryCursor, QueryCursorCloser>;

// The raw SMBIOS structure table (first structure header at offset 0).
// False when the class cannot be enumerated. When an instance carries data,
// *data receives a new[] array the caller frees with delete[] and *length its
// size; otherwise both keep what the caller set.
[[nodiscard]] bool raw_smbios_tables(uint8_t** data, uint32_t* length);

// The name of a result code ("WBEM_E_NOT_FOUND"), or "" for a code the table
// does not hold. Never null.
const char* hresult_name(int32_t hresult);

// A failed management call, named by its result code (what() is
// hresult_name of it; the code itself is not kept).
class CallError : public std::runtime_error {
 public:
  explicit CallError(int32_t hresult);
};

}  // namespace wmi

#endif  // BASE_GADGET_WMI_WMI_H_
