/*
 * Keeps each task's refusal by the host's scheduler as a string value, named after the task, under
 * a registry key below the product key in HKEY_CURRENT_USER. NoteHostOutcome asks the scheduler
 * for the last outcome and writes or clears that value. ForgetHostRefusal deletes it, and
 * HostRefusal reads it back.
 */
#include "app/HostRefusals.h"

#include "app/AppLog.h"
#include "app/AppSettings.h"
#include "platform/base/Text.h"
#include "platform/registry/RegistryKey.h"
#include "platform/taskschd/HostScheduler.h"

namespace {

const std::wstring& RefusalKey() {
  static const std::wstring key = std::wstring(kProductKey) + L"\\HostRefused";
  return key;
}

}  // namespace

std::wstring NoteHostOutcome(const std::wstring& taskName) {
  const mx::MirrorOutcome outcome = mx::LastMirrorOutcome(taskName);
  // Any outcome but Refused clears a kept refusal, so taking a task after an earlier refusal drops
  // the old text.
  if (outcome.state != mx::MirrorState::Refused) {
    ForgetHostRefusal(taskName);
    return L"";
  }
  const std::wstring words = mx::Utf8ToWide(outcome.error);
  WriteLogLine(L"The scheduled task \"" + taskName + L"\" is stored, but the host's scheduler did not take it: " + words);
  CRegistryKey key;
  if (key.Open(HKEY_CURRENT_USER, TRUE, RefusalKey())) key.WriteString(taskName, words);
  return words;
}

void ForgetHostRefusal(const std::wstring& taskName) {
  CRegistryKey key;
  if (!key.Open(HKEY_CURRENT_USER, FALSE, RefusalKey())) return;
  win::RegDeleteValue(key.Handle(), taskName.c_str());
}

std::wstring HostRefusal(const std::wstring& taskName) {
  CRegistryKey key;
  key.m_access = KEY_READ;
  std::wstring words;
  if (key.Open(HKEY_CURRENT_USER, FALSE, RefusalKey())) key.ReadString(taskName, words);
  return words;
}
