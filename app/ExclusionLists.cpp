/*
 * Stores the application's exclusion list and temporary key list as files in the data folder,
 * encoded as an archive of strings. Saving goes through SaveListReported, which logs and reports
 * failures and reports success. Loading keeps whatever entries decode even from a damaged file,
 * writes a ".damaged" copy of its bytes and logs what happened.
 */
#include "app/ExclusionLists.h"

#include "app/AppLog.h"
#include "app/AppPaths.h"
#include "app/WriteFailures.h"
#include "app/ZUNApp.h"
#include "platform/base/Archive.h"
#include "platform/base/RegularFile.h"
#include "platform/base/Text.h"
#include "platform/fs/FileApi.h"

namespace {

// An empty result means the data folder is unavailable; SaveListReported reports that, and
// LoadKeyListFile treats it as a failed load.
std::wstring ListPath(const wchar_t* fileName) {
  wchar_t folder[MAX_PATH] = {};
  if (!GetAppDataFolder(folder)) return {};
  std::wstring path = folder;
  AppendPath(path, fileName);
  return path;
}

// A list the user made that is not saved is lost at the end of the run: that is told, not swallowed.
void SaveListReported(const wchar_t* what, const wchar_t* fileName, const std::vector<std::wstring>& list) {
  const std::wstring path = ListPath(fileName);
  if (path.empty()) return ReportDataFolderFailure(what, fileName);
  const LONG rc = mx::WriteWinFile(path, EncodeKeyList(list));
  if (rc != ERROR_SUCCESS) {
    WriteLogLine(std::wstring(what) + L" could not be saved to " + path);
    return ReportWriteFailure(what, path, WriteErrorText(rc));
  }
  ReportWriteSuccess(path);
}

}  // namespace

std::string EncodeKeyList(const std::vector<std::wstring>& list) {
  mx::ArchiveWriter writer;
  // DecodeKeyList reads this leading number and ignores it; it loops over the count that follows.
  writer.WriteI32(static_cast<std::int32_t>(list.size()));
  writer.WriteStringArray(list);
  return writer.take();
}

bool DecodeKeyList(const std::string& bytes, std::vector<std::wstring>& out) {
  out.clear();
  mx::ArchiveReader reader(bytes);
  std::int32_t ignored = 0;
  std::uint32_t count = 0;
  if (!reader.ReadI32(ignored) || !reader.ReadCount(count)) return false;
  // The count is never trusted for an allocation: each string is read from the bytes that are there.
  for (std::uint32_t i = 0; i < count; ++i) {
    std::wstring s;
    if (!reader.ReadString(s)) return false;
    // Empty strings are dropped, so a list saved with an empty entry loads one entry shorter.
    if (!s.empty()) out.push_back(std::move(s));
  }
  // Bytes after the last string mean the file is not what we wrote: the list in it may be cut or wrong.
  return reader.atEnd();
}

bool LoadKeyListFile(const std::wstring& path, std::vector<std::wstring>& list) {
  std::string bytes;
  // On an empty path or a failed read the caller's list is left as it was.
  if (path.empty() || mx::ReadWinFile(path, bytes, mx::kListFileLimit) != ERROR_SUCCESS) return false;
  std::vector<std::wstring> loaded;
  const bool whole = DecodeKeyList(bytes, loaded);
  // The list is replaced even when decoding stopped early, holding the entries read before the
  // damage.
  list = std::move(loaded);
  if (!whole) {
    const bool keptAside = mx::WriteWinFile(path + L".damaged", bytes) == ERROR_SUCCESS;
    WriteLogLine(L"The list file " + path + L" is damaged; " + std::to_wstring(list.size()) +
                 L" entries were read from it" + (keptAside ? L", and it is kept as " + path + L".damaged" : L""));
  }
  return whole;
}

bool SaveKeyListFile(const std::wstring& path, const std::vector<std::wstring>& list) {
  return !path.empty() && mx::WriteWinFile(path, EncodeKeyList(list)) == ERROR_SUCCESS;
}

void SaveExclusionList() {
  if (CZUNApp* app = AfxGetZunApp()) SaveListReported(L"The exclusion list", kExcludeListFile, app->m_arrExcludeList);
}

void SaveTemporaryList() {
  if (CZUNApp* app = AfxGetZunApp()) SaveListReported(L"The temporary key list", kTempListFile, app->m_arrTempList);
}

void LoadExclusionList() {
  if (CZUNApp* app = AfxGetZunApp()) LoadKeyListFile(ListPath(kExcludeListFile), app->m_arrExcludeList);
}

void LoadTemporaryList(CZUNApp* app) {
  if (app == nullptr) return;
  // Cleared first, so a failed load leaves the temporary list empty, whereas LoadExclusionList
  // keeps the current list when its load fails.
  app->m_arrTempList.clear();
  LoadKeyListFile(ListPath(kTempListFile), app->m_arrTempList);
}

void AddToExclusionList(CZUNApp* app, const std::wstring& key) {
  if (app == nullptr || key.empty()) return;
  // Duplicates are detected without regard to case, and the spelling already in the list is kept.
  for (const auto& entry : app->m_arrExcludeList)
    if (mx::EqualsNoCase(entry, key)) return;
  app->m_arrExcludeList.push_back(key);
}
