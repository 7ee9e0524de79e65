#include "platform/registry/ValueLine.h"

#include <algorithm>
#include <mutex>
#include <shared_mutex>

#include "platform/registry/KeyResolver.h"
#include "platform/registry/WineRegFile.h"

namespace mx::reg {

bool ValueLineReadsAs(std::string_view line, std::wstring_view name, DWORD type, std::span<const BYTE> data) {
  std::string text = "WINE REGISTRY Version 2\n[K] 0\n";
  text.append(line).push_back('\n');
  WineRegFile file;
  std::vector<std::wstring> warnings;
  std::wstring error;
  if (!file.Parse(text, L"value line", nullptr, &warnings, &error) || !warnings.empty()) return false;
  if (file.root->subkeys.size() != 1 || file.root->kept) return false;
  const Key& key = *file.root->subkeys[0];
  if (!key.subkeys.empty() || key.values.size() != 1 || !key.kept || key.kept->size() != 1) return false;
  const Value& value = key.values[0];
  const KeptText* asRead = ValueLineAsRead(key, value);
  return asRead && asRead->text.size() == line.size() + 1 && value.name.view() == name && value.type == type &&
         std::ranges::equal(value.data.view(), data);
}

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
