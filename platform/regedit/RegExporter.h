#pragma once
// Reads keys of the registry of the current prefix into .reg text.
#include <memory>
#include <string>
#include <string_view>

#include "platform/regedit/RegFileWriter.h"
#include "platform/registry/Registry.h"

namespace mx {

// Appends the key with its values and, depth first, every key below it, in the registry's enumeration
// order. view is KEY_WOW64_64KEY or KEY_WOW64_32KEY. Returns an error text naming the key (UTF-8) when a key
// cannot be read; empty on success.
std::string ExportRegKey(RegFileWriter& writer, HKEY root, std::wstring_view path, REGSAM view);

// The whole registry: HKEY_LOCAL_MACHINE and HKEY_USERS. The other roots are views of these two and would
// only repeat them.
std::string ExportRegistry(RegFileWriter& writer, REGSAM view);

// HKEY_LOCAL_MACHINE's export written while the registry's first load reads the machine file (a
// reg::ReadWalk): made before the registry is loaded, it writes each key once the lines after it are read, so
// the export's text, and its file's flushes, start with the load instead of after it. The same text as
// ExportRegKey(HKEY_LOCAL_MACHINE) in the 64-bit view, or as ExportRegistry in it.
class ExportWhileReading {
 public:
  explicit ExportWhileReading(RegFileWriter& writer);
  ~ExportWhileReading();
  ExportWhileReading(const ExportWhileReading&) = delete;
  ExportWhileReading& operator=(const ExportWhileReading&) = delete;

  // Once the registry is loaded: writes the rest, HKEY_USERS after it when whole. An error text as
  // ExportRegKey's; *redo, with no error, when the file's lines did not come in the order the export walks
  // them: what the writer holds is then void and the export is made again on a new one.
  std::string Finish(bool whole, bool* redo);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace mx
