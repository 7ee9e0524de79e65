// The program's firewall rule in the machine's firewall policy: one value per rule in the firewall's own form,
// updated in place at every start, and visible to the registry editor.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <string>

#include "mainwnd/FirewallRule.h"
#include "platform/base/FileIO.h"
#include "platform/base/Text.h"
#include "platform/registry/Registry.h"
#include "platform/registry/RegistryControl.h"
#include "support/FakeWineServer.h"
#include "support/TestPrefix.h"

namespace {

// The rule's name, used as both its Name and its grouping (EmbedCtxt); FindFirewallRules looks
// rules up by it. Its case differs from the product name in the description text.
constexpr const wchar_t* kName = L"Tarvolen MENDRIX";
constexpr const wchar_t* kProgram = L"C:\\Program Files\\Tarvolen\\Mendrix\\Mendrix.exe";

// Lists the value names under the firewall rules key in the order the registry enumerates them,
// one per stored rule. Returns an empty list when the key cannot be opened for reading. The tests
// compare these lists to show that a repeated AddFirewallRule reuses its value rather than adding
// one.
std::vector<std::wstring> RuleValueNames() {
  std::vector<std::wstring> names;
  HKEY key = nullptr;
  if (win::RegOpenKeyEx(HKEY_LOCAL_MACHINE, kFirewallRulesKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return names;
  for (DWORD i = 0;; ++i) {
    wchar_t name[256];
    // The length is in characters. On success it holds the name's length without the terminator,
    // so emplace_back(name, length) copies the name exactly.
    DWORD length = 256;
    // The first non-success ends the listing. That is normally past the last index, but a name
    // longer than the buffer ends it too.
    if (win::RegEnumValue(key, i, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    names.emplace_back(name, length);
  }
  win::RegCloseKey(key);
  return names;
}

}  // namespace

// Profile bits are domain 1, private 2 and public 4. Public is dropped when another bit is beside
// it and kept when alone: 5 (domain|public) gives 1, 7 gives 3, 4 gives 4.
TEST(FirewallRule, ProfilesDropThePublicBitOnlyBesideOthers) {
  const std::pair<long, long> kCases[] = {{5, 1}, {4, 4}, {6, 2}, {7, 3}, {1, 1}, {2, 2}, {3, 3}};
  for (auto [current, rule] : kCases) EXPECT_EQ(RuleProfiles(current), rule) << current;
}

TEST(FirewallRule, TextRoundTripsInTheFirewallsForm) {
  FirewallRule rule;
  rule.name = kName;
  rule.grouping = kName;
  rule.description = kFirewallRuleDescription;
  rule.applicationPath = kProgram;
  rule.localPorts = L"4000";
  rule.profiles = NET_FW_PROFILE2_DOMAIN | NET_FW_PROFILE2_PRIVATE;
  // Domain|Private becomes two Profile entries. Protocol=6 is TCP, and every field, the last
  // included, ends with '|'.
  const std::wstring text = FormatFirewallRule(rule);
  EXPECT_EQ(text,
            L"v2.10|Action=Allow|Active=TRUE|Dir=Out|Protocol=6|Profile=Domain|Profile=Private|LPort=4000|"
            L"App=C:\\Program Files\\Tarvolen\\Mendrix\\Mendrix.exe|Name=Tarvolen MENDRIX|"
            L"Desc=Allow outbound network traffic from Tarvolen Mendrix|EmbedCtxt=Tarvolen MENDRIX|");
  const auto back = ParseFirewallRule(text);
  ASSERT_TRUE(back);
  // Formatting the parsed rule again gives the same text, so parsing loses and reorders nothing.
  EXPECT_EQ(FormatFirewallRule(*back), text);
  // A text that begins like a rule but lacks most fields is rejected, as is one not in the form at
  // all.
  EXPECT_FALSE(ParseFirewallRule(L"v2.10|Action=Allow|Dir=Out|"));
  EXPECT_FALSE(ParseFirewallRule(L"not a rule"));
}

TEST(FirewallRule, TwoStartsLeaveOneRuleWithTheProgramsFieldsThatTheEditorExports) {
  mxtest::TestPrefix prefix = mxtest::TestPrefix::FromFixture();
  // somebody else's rule stays as it is
  prefix.import(LR"([HKEY_LOCAL_MACHINE\SYSTEM\CurrentControlSet\Services\SharedAccess\Parameters\FirewallPolicy\FirewallRules]
"{11111111-2222-4333-8444-555555555555}"="v2.10|Action=Block|Active=TRUE|Dir=In|Protocol=17|Name=Other|"
)");
  EXPECT_EQ(AddFirewallRule(kProgram, kName), 0);
  const auto first = RuleValueNames();
  EXPECT_EQ(AddFirewallRule(kProgram, kName), 0);
  // The second start writes under the same value name, so the rule is updated in place.
  EXPECT_EQ(RuleValueNames(), first);
  // Two values: the other program's rule and this one.
  ASSERT_EQ(first.size(), 2u);

  const auto rules = FindFirewallRules(kName);
  ASSERT_EQ(rules.size(), 1u);
  const FirewallRule& r = rules[0];
  EXPECT_EQ(r.description, kFirewallRuleDescription);
  EXPECT_EQ(r.applicationPath, kProgram);
  EXPECT_EQ(r.protocol, 6);
  EXPECT_EQ(r.localPorts, L"4000");
  EXPECT_EQ(r.direction, NET_FW_RULE_DIR_OUT);
  EXPECT_EQ(r.grouping, kName);
  // Public alone is what RuleProfiles gives when public is the only current profile.
  EXPECT_EQ(r.profiles, NET_FW_PROFILE2_PUBLIC);
  EXPECT_EQ(r.action, NET_FW_ACTION_ALLOW);
  EXPECT_TRUE(r.enabled);
  EXPECT_EQ(FindFirewallRules(L"Other").size(), 1u);

  // copies an earlier version of the program left are folded into one
  prefix.import(LR"([HKEY_LOCAL_MACHINE\SYSTEM\CurrentControlSet\Services\SharedAccess\Parameters\FirewallPolicy\FirewallRules]
"{AAAAAAAA-2222-4333-8444-555555555555}"="v2.10|Action=Allow|Active=TRUE|Dir=Out|Protocol=6|LPort=4000|Name=Tarvolen MENDRIX|"
)");
  // The imported value carries the same Name but no App. After this start, two values remain, and
  // the rule found first carries the program's path.
  AddFirewallRule(kProgram, kName);
  EXPECT_EQ(RuleValueNames().size(), 2u);
  EXPECT_EQ(FindFirewallRules(kName).at(0).applicationPath, kProgram);

  // The registry editor sees it as Windows' own editor would.
  ASSERT_EQ(mx::reg::FlushRegistry(), ERROR_SUCCESS);
  const auto out = prefix.root() / "drive_c" / "rules.reg";
  // Run under the same WINEPREFIX, regedit exports the key to C:\rules.reg, which is the prefix's
  // drive_c/rules.reg.
  const std::string cmd = "WINEPREFIX='" + prefix.root().string() + "' '" MX_BINARY_DIR
                          "/bin/regedit' /e 'C:\\rules.reg' "
                          "'HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services\\SharedAccess\\Parameters\\FirewallPolicy\\FirewallRules'";
  const int rc = std::system(cmd.c_str());
  // std::system returns a wait status: the tool must have exited normally, with code 0.
  ASSERT_TRUE(WIFEXITED(rc) && WEXITSTATUS(rc) == 0);
  std::string bytes;
  ASSERT_TRUE(mx::ReadWholeFile(out, bytes));
  // The export is UTF-16LE; it is turned into UTF-8 so std::string::find can search it.
  const std::string text = mx::WideToUtf8(mx::Utf16LeToWide(bytes));
  EXPECT_NE(text.find("Name=Tarvolen MENDRIX|Desc=Allow outbound network traffic from Tarvolen Mendrix|"
                      "EmbedCtxt=Tarvolen MENDRIX|"),
            std::string::npos)
      << text;
  // The exported fields keep the order FormatFirewallRule writes, with the profile stored as
  // Public.
  EXPECT_NE(text.find("Dir=Out|Protocol=6|Profile=Public|LPort=4000|"), std::string::npos);
}

// While Wine holds the prefix its registry takes no write: a rule recorded as it is needs none, and says nothing;
// one still to be recorded is traced on the standard error. The standard output, the program's report of its
// run, gets nothing either way.
TEST(FirewallRule, WhileWineHoldsThePrefixNothingReachesTheStandardOutput) {
  for (const bool recorded : {true, false}) {
    SCOPED_TRACE(recorded ? "the rule recorded" : "no rule yet");
    // Each case gets a fresh prefix, so the first case's rule does not reach the second.
    mxtest::TestPrefix prefix = mxtest::TestPrefix::FromFixture();
    if (recorded) AddFirewallRule(kProgram, kName);
    // Puts the rule on disk before FakeWineServer takes hold of the prefix.
    ASSERT_EQ(mx::reg::FlushRegistry(), ERROR_SUCCESS);
    mxtest::FakeWineServer wine(prefix.root());
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    // Returns 0 in both cases: a denied write is not reported to the caller as a failure.
    EXPECT_EQ(AddFirewallRule(kProgram, kName), 0);
    const std::string out = ::testing::internal::GetCapturedStdout();
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(out, "");
    // 0x80070005 is the access-denied HRESULT, which is traced only when a rule still had to be
    // written.
    EXPECT_EQ(err, recorded ? "" : "get_Rules failed: 0x80070005\n");
    // The denied case leaves no rule behind.
    EXPECT_EQ(FindFirewallRules(kName).size(), recorded ? 1u : 0u);
  }
}
