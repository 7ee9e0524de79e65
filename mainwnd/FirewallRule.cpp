/*
 * Keeps a firewall rule for an application in the machine's firewall-rules registry key by reading
 * and writing each rule's stored text directly. FormatFirewallRule and ParseFirewallRule convert
 * between a FirewallRule and the pipe-separated key=value text the values hold. AddFirewallRule
 * formats the wanted rule and compares it with what is stored under the same name. It removes
 * extra copies and writes only when something differs. FindFirewallRules reads back every stored
 * rule of a name, and registry failures go to standard error and are never returned.
 */
#include "mainwnd/FirewallRule.h"

#include <cstdio>
#include <random>

#include "platform/base/Text.h"
#include "platform/registry/Registry.h"

namespace {

constexpr REGSAM kView = KEY_WOW64_64KEY;  // the firewall's settings are the machine's, never a 32-bit copy

// Owns one registry handle and closes it when it goes out of scope; copying is deleted so a handle
// is never closed twice.
class OpenKey {
 public:
  OpenKey() = default;
  ~OpenKey() {
    if (key) win::RegCloseKey(key);
  }
  OpenKey(const OpenKey&) = delete;
  OpenKey& operator=(const OpenKey&) = delete;
  HKEY key = nullptr;
};

// Zero and negative values pass unchanged; a positive Win32 error becomes its facility-Win32
// HRESULT, so 5 gives 0x80070005.
unsigned long AsHResult(LONG error) {
  return error <= 0 ? static_cast<unsigned long>(error) : 0x80070000ul | (static_cast<unsigned long>(error) & 0xFFFF);
}

// A diagnostic, on the standard error: the standard output holds the program's report of its run.
void Trace(const char* what, LONG error) { std::fprintf(stderr, "%s: 0x%08lx\n", what, AsHResult(error)); }

struct StoredRule {
  std::wstring valueName;
  std::wstring text;
};

// Lists the REG_SZ values of key with their text. The first RegEnumValue call asks only for name,
// type and data size; values it cannot list, such as names over 512 characters, and values of
// other types are skipped.
std::vector<StoredRule> StoredRules(HKEY key) {
  std::vector<StoredRule> out;
  for (DWORD index = 0;; ++index) {
    wchar_t name[512];
    DWORD nameLength = 512, type = 0, size = 0;
    LONG rc = win::RegEnumValue(key, index, name, &nameLength, nullptr, &type, nullptr, &size);
    if (rc == ERROR_NO_MORE_ITEMS) break;
    if (rc != ERROR_SUCCESS || type != REG_SZ) continue;
    std::string bytes(size, '\0');
    if (win::RegQueryValueEx(key, name, nullptr, &type, reinterpret_cast<BYTE*>(bytes.data()), &size) != ERROR_SUCCESS)
      continue;
    // An odd trailing byte cannot be half of a UTF-16 unit and is dropped; the text then ends at
    // its first NUL, so the stored terminator is not kept.
    bytes.resize(size & ~1u);
    std::wstring text = mx::Utf16LeToWide(bytes);
    if (const size_t end = text.find(L'\0'); end != std::wstring::npos) text.resize(end);
    out.push_back({std::wstring(name, nameLength), std::move(text)});
  }
  return out;
}

// A new rule gets an id the way the firewall names the rules programs add.
std::wstring NewRuleId() {
  std::random_device random;
  wchar_t id[40];
  // The fixed bits mark the id as a version 4 random UUID: 0x4000 sets the version nibble of the
  // third group and 0x8000 the variant bits of the fourth.
  std::swprintf(id, 40, L"{%08X-%04X-%04X-%04X-%04X%08X}", random(), random() & 0xFFFF, (random() & 0x0FFF) | 0x4000,
                (random() & 0x3FFF) | 0x8000, random() & 0xFFFF, random());
  return id;
}

// Any bit other than domain or private is named Public.
const wchar_t* ProfileName(long bit) {
  switch (bit) {
    case NET_FW_PROFILE2_DOMAIN: return L"Domain";
    case NET_FW_PROFILE2_PRIVATE: return L"Private";
    default: return L"Public";
  }
}

}  // namespace

// Always the public profile, which RuleProfiles then leaves as it is.
long CurrentFirewallProfileTypes() { return NET_FW_PROFILE2_PUBLIC; }

long RuleProfiles(long current) {
  // Public is dropped only when another profile is also set: domain plus public (5) becomes domain
  // (1), while public alone (4) stays 4.
  if ((current & NET_FW_PROFILE2_PUBLIC) && current != NET_FW_PROFILE2_PUBLIC) current &= ~NET_FW_PROFILE2_PUBLIC;
  return current;
}

std::wstring FormatFirewallRule(const FirewallRule& rule) {
  std::wstring text = L"v2.10|Action=";
  text += rule.action == NET_FW_ACTION_ALLOW ? L"Allow" : L"Block";
  text += L"|Active=";
  text += rule.enabled ? L"TRUE" : L"FALSE";
  text += L"|Dir=";
  text += rule.direction == NET_FW_RULE_DIR_OUT ? L"Out" : L"In";
  text += L"|Protocol=" + std::to_wstring(rule.protocol);
  // every profile is written as no profile at all, as the firewall does
  if ((rule.profiles & 7) != 7)
    for (long bit : {NET_FW_PROFILE2_DOMAIN, NET_FW_PROFILE2_PRIVATE, NET_FW_PROFILE2_PUBLIC})
      if (rule.profiles & bit) text += std::wstring(L"|Profile=") + ProfileName(bit);
  if (!rule.localPorts.empty()) text += L"|LPort=" + rule.localPorts;
  if (!rule.applicationPath.empty()) text += L"|App=" + rule.applicationPath;
  text += L"|Name=" + rule.name;
  if (!rule.description.empty()) text += L"|Desc=" + rule.description;
  if (!rule.grouping.empty()) text += L"|EmbedCtxt=" + rule.grouping;
  text += L"|";
  return text;
}

std::optional<FirewallRule> ParseFirewallRule(const std::wstring& text) {
  // Only the leading 'v' of the version is checked; text shorter than 3 characters or without any
  // '|' is not a rule.
  if (text.size() < 3 || text[0] != L'v' || text.find(L'|') == std::wstring::npos) return std::nullopt;
  FirewallRule rule;
  // Starts empty so Profile fields can be OR-ed in; with none present it is set to all three after
  // the loop.
  rule.profiles = 0;
  bool named = false;
  size_t start = text.find(L'|') + 1;
  while (start < text.size()) {
    size_t end = text.find(L'|', start);
    if (end == std::wstring::npos) end = text.size();
    const std::wstring field = text.substr(start, end - start);
    start = end + 1;
    const size_t eq = field.find(L'=');
    // Fields without '=' and keys not listed below are ignored; a Profile value other than Domain
    // or Private counts as Public.
    if (eq == std::wstring::npos) continue;
    const std::wstring key = field.substr(0, eq), value = field.substr(eq + 1);
    if (key == L"Action") rule.action = value == L"Allow" ? NET_FW_ACTION_ALLOW : NET_FW_ACTION_BLOCK;
    else if (key == L"Active") rule.enabled = value == L"TRUE";
    else if (key == L"Dir") rule.direction = value == L"Out" ? NET_FW_RULE_DIR_OUT : NET_FW_RULE_DIR_IN;
    else if (key == L"Protocol") rule.protocol = std::wcstol(value.c_str(), nullptr, 10);
    else if (key == L"Profile")
      rule.profiles |= value == L"Domain" ? NET_FW_PROFILE2_DOMAIN
                       : value == L"Private" ? NET_FW_PROFILE2_PRIVATE
                                             : NET_FW_PROFILE2_PUBLIC;
    else if (key == L"LPort") rule.localPorts = value;
    else if (key == L"App") rule.applicationPath = value;
    else if (key == L"Name") { rule.name = value; named = true; }
    else if (key == L"Desc") rule.description = value;
    else if (key == L"EmbedCtxt") rule.grouping = value;
  }
  // A rule without a Name field is rejected, since every lookup here goes by name.
  if (!named) return std::nullopt;
  // Matches FormatFirewallRule, which writes no Profile field for all three, so 7 survives a round
  // trip.
  if (rule.profiles == 0) rule.profiles = 7;
  return rule;
}

// Always returns 0; failures show only as lines on standard error.
int AddFirewallRule(const std::wstring& applicationPath, const std::wstring& ruleName) {
  FirewallRule rule;
  rule.name = ruleName;
  rule.description = kFirewallRuleDescription;
  rule.applicationPath = applicationPath;
  rule.localPorts = L"4000";
  rule.grouping = ruleName;
  // With the current profile type always public, this is the public profile alone.
  rule.profiles = RuleProfiles(CurrentFirewallProfileTypes());

  const std::wstring text = FormatFirewallRule(rule);
  // A rule recorded as it is needs no write: looked up first for reading alone, which also a prefix Wine holds
  // (and whose registry takes no write) allows.
  {
    OpenKey recorded;
    if (win::RegOpenKeyEx(HKEY_LOCAL_MACHINE, kFirewallRulesKey, 0, KEY_READ | kView, &recorded.key) == ERROR_SUCCESS) {
      std::vector<std::wstring> ours;
      for (const StoredRule& stored : StoredRules(recorded.key))
        if (const auto parsed = ParseFirewallRule(stored.text); parsed && parsed->name == ruleName)
          ours.push_back(stored.text);
      // Returns early only when exactly one stored rule has this name and its text is identical.
      // Two copies, even identical ones, go on to the write path so the extra one is removed.
      if (ours.size() == 1 && ours[0] == text) return 0;
    }
  }
  OpenKey rules;
  LONG rc = win::RegCreateKeyEx(HKEY_LOCAL_MACHINE, kFirewallRulesKey, 0, nullptr, REG_OPTION_NON_VOLATILE,
                                KEY_READ | KEY_WRITE | kView, nullptr, &rules.key, nullptr);
  // Without write access nothing changes and the call still returns 0.
  if (rc != ERROR_SUCCESS) {
    Trace("get_Rules failed", rc);
    return 0;
  }
  // The first stored rule of our name is ours to update; any further one is a copy an earlier start left.
  std::wstring valueName;
  bool current = false;
  for (const StoredRule& stored : StoredRules(rules.key)) {
    const auto parsed = ParseFirewallRule(stored.text);
    if (!parsed || parsed->name != ruleName) continue;
    if (valueName.empty()) {
      valueName = stored.valueName;
      current = stored.text == text;
    } else {
      // Extra copies are deleted even when the kept one is already current.
      win::RegDeleteValue(rules.key, stored.valueName.c_str());
    }
  }
  // An unchanged rule is not written again: every start would otherwise rewrite the machine's hive.
  if (current) return 0;
  // A rule not stored yet gets a new id as its value name; an existing one keeps its value name.
  if (valueName.empty()) valueName = NewRuleId();
  // The terminating NUL is part of the written data, as REG_SZ data is expected to carry it;
  // StoredRules strips it again on reading.
  const std::string data = mx::WideToUtf16Le(text + L'\0');
  rc = win::RegSetValueEx(rules.key, valueName.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(data.data()),
                          static_cast<DWORD>(data.size()));
  if (rc != ERROR_SUCCESS) Trace("Firewall Rule Add failed", rc);
  return 0;
}

// Returns every stored rule of that name, duplicates included; the result is empty when the key
// cannot be opened for reading or nothing matches.
std::vector<FirewallRule> FindFirewallRules(const std::wstring& ruleName) {
  std::vector<FirewallRule> found;
  OpenKey rules;
  if (win::RegOpenKeyEx(HKEY_LOCAL_MACHINE, kFirewallRulesKey, 0, KEY_READ | kView, &rules.key) != ERROR_SUCCESS)
    return found;
  for (const StoredRule& stored : StoredRules(rules.key))
    if (auto parsed = ParseFirewallRule(stored.text); parsed && parsed->name == ruleName) found.push_back(*parsed);
  return found;
}
