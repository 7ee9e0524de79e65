/*
 * Reports sound events of the current user whose sound file is missing. Scan lists the
 * applications under AppEvents\Schemes\Apps and then each application's events, and passes each
 * event's three scheme subkeys to CheckScheme. CheckScheme reads the default value of the scheme
 * key and places a bare file name in the Windows media folder. When the file check fails, it
 * records a MissingSoundFile problem, labelled from user-key default values or from the raw names
 * when those are empty. The problems are sorted once every application has been visited.
 */
#include "scan/categories/Sounds.h"

#include <vector>

#include "app/AppPaths.h"
#include "platform/fs/PathApi.h"
#include "platform/registry/RegistryKey.h"
#include "scan/categories/RegStringQuery.h"

namespace {

const std::wstring kAppsKey = L"AppEvents\\Schemes\\Apps";
const std::wstring kEventLabelsKey = L"AppEvents\\EventLabels";
// Every caller that uses this access treats a key that will not open as absent, so a key the user
// cannot write is never reported.
constexpr REGSAM kExamineAccess = 0x2001F;  // KEY_READ | KEY_WRITE

// Pairs the registry subkey of a scheme with the text that CheckScheme adds as the problem's last
// detail.
struct Scheme {
  const wchar_t* subKey;
  const wchar_t* label;
};
// Each event is checked under all three subkeys in this order, so a single event can add up to
// three problems.
constexpr Scheme kSchemes[] = {
    {L".Current", L"Current"},
    {L".Default", L"Windows Default"},
    {L".None", L"No Sounds"},
};

// The default value of a user key as text; empty when the key does not open or the value is no readable text.
std::wstring ReadUserDefault(const std::wstring& subKey) {
  CRegistryKey key(nullptr);
  if (win::RegOpenKeyEx(HKEY_CURRENT_USER, subKey.c_str(), 0, kExamineAccess, key.Receive()) != ERROR_SUCCESS)
    return {};
  std::wstring text;
  QueryRegString(key.Handle(), L"", text);
  return text;
}

// GetWindowsDirectory returns the needed size when the path does not fit, so a failure or an
// overlong path leaves the folder empty before "media" is appended.
std::wstring MediaFolder() {
  wchar_t buffer[MAX_PATH] = {};
  const UINT length = win::GetWindowsDirectory(buffer, MAX_PATH);
  std::wstring folder = length > 0 && length < MAX_PATH ? std::wstring(buffer, length) : std::wstring();
  AppendPath(folder, L"media");
  return folder;
}

}  // namespace

// Returns 2 when a stop was requested and 1 otherwise; problems found before a stop stay recorded.
int CSounds::Scan() {
  GetItemCount();
  std::vector<std::wstring> applications;
  {
    CRegistryKey key(nullptr);
    // If the Apps key does not open, the list stays empty and the scan only sorts and returns.
    if (win::RegOpenKeyEx(HKEY_CURRENT_USER, kAppsKey.c_str(), 0, KEY_READ, key.Receive()) == ERROR_SUCCESS)
      EnumSubKeys(key.Handle(), applications);
  }

  for (const std::wstring& application : applications) {
    // The stop request is checked once per application, so a started application finishes all of
    // its events first.
    if (IsStopRequested()) return 2;
    const std::wstring appKey = kAppsKey + L"\\" + application;
    ReportScanProgress(L"Sound: " + appKey);

    std::vector<std::wstring> events;
    {
      CRegistryKey key(nullptr);
      if (win::RegOpenKeyEx(HKEY_CURRENT_USER, appKey.c_str(), 0, kExamineAccess, key.Receive()) != ERROR_SUCCESS)
        continue;
      EnumSubKeys(key.Handle(), events);
    }
    for (const std::wstring& event : events)
      for (const Scheme& scheme : kSchemes)
        CheckScheme(appKey + L"\\" + event + L"\\" + scheme.subKey, event, scheme.label, application);
  }

  // The sort takes inclusive bounds: five problems are sorted from index 0 to index 4.
  if (m_arrProblems.size() >= 2) SortProblemRange(m_arrProblems, 0, static_cast<int>(m_arrProblems.size()) - 1);
  return IsStopRequested() ? 2 : 1;
}

// Returns without a problem when the scheme key does not open, or when its default value is
// unreadable or empty.
void CSounds::CheckScheme(const std::wstring& schemeKeyPath, const std::wstring& eventName,
                          const std::wstring& schemeLabel, const std::wstring& applicationName) {
  std::wstring sound;
  {
    CRegistryKey key(nullptr);
    if (win::RegOpenKeyEx(HKEY_CURRENT_USER, schemeKeyPath.c_str(), 0, kExamineAccess, key.Receive()) != ERROR_SUCCESS)
      return;
    if (QueryRegString(key.Handle(), L"", sound) != ERROR_SUCCESS || sound.empty()) return;
  }

  std::wstring file = ExtractFilePathFromCommand(sound);
  // A value such as "chimes.wav" becomes the media folder joined with that name, while any path
  // that contains a backslash is checked unchanged.
  if (file.find(L'\\') == std::wstring::npos) {
    // a bare name is a sound of the Windows media folder; the extracted name, so quotes and arguments go
    std::wstring inMedia = MediaFolder();
    AppendPath(inMedia, file);
    file = inMedia;
  }
  if (IsFileReferenceValid(file, FileCheckOptions{.bUsePathSkipList = true, .bUseFolderSkipList = true,
                                                  .bPassedBack = true}))
    return;

  // Labels are read only after a problem is certain, which saves two registry reads for every
  // valid sound.
  std::wstring applicationLabel = ReadUserDefault(kAppsKey + L"\\" + applicationName);
  std::wstring eventLabel = GetEventLabel(eventName);
  if (eventLabel.empty()) eventLabel = eventName;
  if (applicationLabel.empty()) applicationLabel = applicationName;

  // The problem stores the raw registry value in sound, not the resolved file path that was
  // checked.
  const int index = AddProblem(EntryType::MissingSoundFile, L"HKEY_CURRENT_USER\\" + schemeKeyPath, L"", sound, L"", 0);
  AddProblemDetail(index, L"Event " + eventLabel + L" for the program " + applicationLabel);
  AddProblemDetail(index, schemeLabel);
}

// Reads the default value of AppEvents\EventLabels\<event>; CheckScheme uses the event name itself
// when this comes back empty.
std::wstring CSounds::GetEventLabel(const std::wstring& eventName) {
  return ReadUserDefault(kEventLabelsKey + L"\\" + eventName);
}
