/*
 * Reads and sets the exact text line a value is saved as in its Wine registry file, stored with
 * its key as a KeptText. Both calls load the store, resolve the handle under the tree mutex
 * (shared to read, exclusive to keep) and check access first. A kept line counts only while the
 * value's type and data still match its own.
 */
#include "platform/registry/ValueLine.h"

#include <mutex>
#include <shared_mutex>

#include "platform/registry/KeyResolver.h"
#include "platform/registry/WineRegFile.h"

namespace mx::reg {

LONG QueryValueLine(HKEY key, std::wstring_view name, std::string* line) {
  RegistryStore& s = Store();
  s.EnsureLoaded();
  std::shared_lock lock(s.treeMutex());
  Target t;
  if (LONG rc = Lookup(key, t); rc != ERROR_SUCCESS) return rc;
  if (!t.key()) return ERROR_FILE_NOT_FOUND;
  if (!(t.access & KEY_QUERY_VALUE)) return ERROR_ACCESS_DENIED;
  const Value* value = t.key()->FindValue(name);
  const KeptText* asRead = value ? ValueLineAsRead(*t.key(), *value) : nullptr;
  if (!asRead) return ERROR_FILE_NOT_FOUND;
  // Kept texts always end in a line feed, which is dropped here.
  line->assign(asRead->text, 0, asRead->text.size() - 1);
  return ERROR_SUCCESS;
}

LONG KeepValueLine(HKEY key, std::wstring_view name, std::string_view line) {
  RegistryStore& s = Store();
  s.EnsureLoaded();
  std::unique_lock lock(s.treeMutex());
  Target t;
  if (LONG rc = Lookup(key, t); rc != ERROR_SUCCESS) return rc;
  if (!t.key()) return ERROR_FILE_NOT_FOUND;
  if (!(t.access & KEY_SET_VALUE)) return ERROR_ACCESS_DENIED;
  Key& k = *t.key();
  if (LONG rc = CheckWritable(k); rc != ERROR_SUCCESS) return rc;
  const Value* value = k.FindValue(name);
  if (!value) return ERROR_FILE_NOT_FOUND;
  if (!ValueLineReadsAs(line, value->name, value->type, value->data.view())) return ERROR_INVALID_PARAMETER;
  if (!k.kept) k.kept = std::make_unique<std::vector<KeptText>>();
  // Appending is enough, because the last kept line for a name is the one that counts.
  KeptText& kept = k.kept->emplace_back();
  kept.place = KeptText::Place::AsValue;
  kept.afterValue = value->name.str();
  kept.text.assign(line).push_back('\n');
  kept.type = value->type;
  kept.data = value->data.vec();
  s.Changed(k, false);
  return ERROR_SUCCESS;
}

}  // namespace mx::reg
