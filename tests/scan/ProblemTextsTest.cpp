/*
 * Checks how problem texts are built, and how the results list opens a key in the registry editor.
 * GetProblemDescription and GetProblemDetailText take a per-type template from
 * g_arrProblemDescriptions or g_arrProblemDetails and fill its %s slots in a per-type order. The
 * slots are filled from the problem's key, value name, value data and details. The fixture saves
 * both global arrays and restores them afterwards, so tests may overwrite them. The second half
 * drives OpenKeyInRegedit against a fake editor made of recording windows, checking the keystrokes
 * it receives, the registry view used and the error box shown when no editor starts.
 */
#include "scan/ProblemTexts.h"

#include <gtest/gtest.h>

#include "app/CategoryTexts.h"
#include "app/IniReader.h"
#include "app/LocalizedStrings.h"
#include "platform/base/Clock.h"
#include "platform/base/Text.h"
#include "platform/system/Module.h"
#include "platform/system/Wow64Redirection.h"
#include "platform/win/MessageBox.h"
#include "scan/support/RecordingWindow.h"
#include "support/TestPrefix.h"
#include "ui/ScreenScanObserver.h"

using namespace enginetest;

namespace {

// Each field holds a distinct marker, so a filled template shows which field went into which slot.
CProblem Filled(int type, const std::wstring& valueName = L"N") {
  CProblem problem;
  problem.EntryType = type;
  problem.Key = L"K";
  problem.ValueName = valueName;
  problem.ValueData = L"V";
  // Four details, so types that read up to d3 find every one they ask for.
  problem.m_arrDetails = {L"d0", L"d1", L"d2", L"d3"};
  return problem;
}

class ProblemTextsTest : public ::testing::Test {
 protected:
  // Copies are taken at construction so the destructor can put the global templates back.
  ProblemTextsTest() : savedDescriptions(g_arrProblemDescriptions), savedDetails(g_arrProblemDetails) {}
  ~ProblemTextsTest() override {
    g_arrProblemDescriptions = savedDescriptions;
    g_arrProblemDetails = savedDetails;
  }
  std::vector<std::wstring> savedDescriptions, savedDetails;
};

}  // namespace

// Every template has three slots, so a type that fills fewer leaves the rest as a literal %s,
// which shows how many slots it fills. An empty value name puts DEFAULT into the description but
// an empty text into the detail, as the last two rows show.
TEST_F(ProblemTextsTest, FillsEachTypesTemplateWithItsFieldsInOrder) {
  // Three placeholders everywhere: the ones a type does not fill stay as they are.
  g_arrProblemDescriptions.assign(kProblemTypeCount, L"<%s|%s|%s>");
  g_arrProblemDetails.assign(kProblemTypeCount, L"<%s|%s|%s>");
  struct Case {
    int type;
    const wchar_t* valueName;
    const wchar_t* description;
    const wchar_t* detail;
  };
  const Case cases[] = {
      {EntryType::MissingClassFile, L"N", L"<d1|V|%s>", L"<K|d1|V>"},
      {EntryType::EmptyKey, L"N", L"<d1|%s|%s>", L"<d1|K|%s>"},
      {EntryType::ClassIconWithoutValue, L"N", L"<K|%s|%s>", L"<K|%s|%s>"},
      {EntryType::UnregisteredMenuHandlerClass, L"N", L"<d2|%s|%s>", L"<K|d1|%s>"},
      {EntryType::MissingTypeLibFile, L"N", L"<V|d1|%s>", L"<K|V|%s>"},
      {EntryType::MissingAppPathFile, L"N", L"<V|d0|%s>", L"<K|d0|V>"},
      {EntryType::AppPathWithoutValues, L"N", L"<%s|%s|%s>", L"<K|%s|%s>"},
      {EntryType::MissingProgId, L"N", L"<d0|V|%s>", L"<K|d2|%s>"},
      {EntryType::InvalidVerbCommand, L"N", L"<d1|V|%s>", L"<V|K|%s>"},
      {EntryType::VerbWithoutCommand, L"N", L"<d1|%s|%s>", L"<K|d2|d1>"},
      {EntryType::MissingHelpFile, L"N", L"<V|%s|%s>", L"<N|K|%s>"},
      {EntryType::MissingRecentFile, L"N", L"<d1|%s|%s>", L"<d2|V|K>"},
      {EntryType::MissingUserAssistShortcut, L"N", L"<d2|%s|%s>", L"<d1|%s|%s>"},
      {EntryType::InvalidShortcut, L"N", L"<d2|d2|%s>", L"<d2|d2|%s>"},
      {EntryType::StartMenuShortcut, L"N", L"<d3|d2|%s>", L"<d1|d2|%s>"},
      {EntryType::InvalidStartupEntry, L"N", L"<V|%s|%s>", L"<N|K|V>"},
      {EntryType::MissingMachineFile, L"N", L"<N|K|V>", L"<N|K|V>"},
      {EntryType::MissingMachineFile, L"", L"<DEFAULT|K|V>", L"<|K|V>"},
      {EntryType::MissingUserFile, L"", L"<DEFAULT|K|V>", L"<|K|V>"},
  };
  for (const Case& c : cases) {
    const CProblem problem = Filled(c.type, c.valueName);
    EXPECT_EQ(GetProblemDescription(&problem), c.description) << "type " << c.type;
    EXPECT_EQ(GetProblemDetailText(&problem), c.detail) << "type " << c.type;
  }

  // With only d0 present, the StartMenuShortcut description's d3 and d2 slots become empty texts.
  CProblem fewDetails = Filled(EntryType::StartMenuShortcut);
  fewDetails.m_arrDetails = {L"d0"};
  EXPECT_EQ(GetProblemDescription(&fewDetails), L"<||%s>") << "missing details are empty texts";
}

// A null problem, a type out of range on either side, or empty template arrays all give empty
// text.
TEST_F(ProblemTextsTest, GivesEmptyTextsForNoProblemAnUnknownTypeOrNoTemplates) {
  g_arrProblemDescriptions.assign(kProblemTypeCount, L"x %s");
  g_arrProblemDetails.assign(kProblemTypeCount, L"y %s");
  EXPECT_EQ(GetProblemDescription(nullptr), L"");
  EXPECT_EQ(GetProblemDetailText(nullptr), L"");
  for (int type : {-1, kEntryTypeCount, 1000}) {
    const CProblem problem = Filled(type);
    EXPECT_EQ(GetProblemDescription(&problem), L"") << type;
    EXPECT_EQ(GetProblemDetailText(&problem), L"") << type;
  }
  g_arrProblemDescriptions.clear();
  g_arrProblemDetails.clear();
  const CProblem problem = Filled(EntryType::InvalidStartupEntry);
  EXPECT_EQ(GetProblemDescription(&problem), L"");
  EXPECT_EQ(GetProblemDetailText(&problem), L"");
}

// Loads the English strings from eng_kvt.ini in the program folder. It then checks that every
// type's description is non-empty and that neither text keeps a % once filled from Filled, so
// every slot in each template is filled.
TEST_F(ProblemTextsTest, EveryEnglishTemplateIsFilledCompletely) {
  mxtest::TestPrefix prefix;
  ResetIniCache();
  InitLanguageReader(mx::ProgramWinDir() + L"\\eng_kvt.ini");
  LoadCategoryStrings();
  for (int type = 0; type < kProblemTypeCount; ++type) {
    const CProblem problem = Filled(type);
    const std::wstring description = GetProblemDescription(&problem);
    const std::wstring detail = GetProblemDetailText(&problem);
    EXPECT_FALSE(description.empty()) << type;
    EXPECT_EQ(description.find(L'%'), std::wstring::npos) << type << ": " << mx::WideToUtf8(description);
    EXPECT_EQ(detail.find(L'%'), std::wstring::npos) << type << ": " << mx::WideToUtf8(detail);
  }
  // The reader and cache are reset, so later tests do not see these strings.
  ResetLanguageReader();
  ResetIniCache();
}

namespace {

// A registry editor of this process: a main window with the tree and list views, recording every key.
struct FakeEditor {
  // The tree and the list are children of the main window. Each records every message it receives,
  // under its own label, in the shared log.
  explicit FakeEditor(EventLog* log)
      : main(L"RegEdit_RegEdit", log, "editor"),
        tree(L"SysTreeView32", log, "tree", main.m_hWnd),
        list(L"SysListView32", log, "list", main.m_hWnd) {}
  RecordingWindow main, tree, list;
};

// Builds the log lines expected from typing text into a control. One fixed key message comes
// first. Then each character gives a character message with its code, except that with
// backslashExpands a backslash gives a fixed key message instead.
std::vector<std::string> Typed(const std::string& control, const std::string& text, bool backslashExpands) {
  std::vector<std::string> keys = {control + " 0x100 0x24 0x0"};
  for (char c : text)
    keys.push_back(backslashExpands && c == '\\' ? control + " 0x100 0x27 0x0"
                                                 : control + " 0x102 " + Hex(static_cast<unsigned char>(c)) + " 0x0");
  return keys;
}

class RegeditJumpTest : public ::testing::Test {
 protected:
  // Qzx exists only in the 64-bit view and Qzx32 only in the 32-bit view, so the view argument
  // decides whether a key is found.
  RegeditJumpTest() {
    mx::SetClock(&clock);
    prefix.import(LR"(
[HKEY_LOCAL_MACHINE\Software\Qzx]
"Val"="1"
)");
    prefix.import32(LR"(
[HKEY_LOCAL_MACHINE\Software\Qzx32]
)");
  }
  // Clears the launcher and the clock, which these tests installed.
  ~RegeditJumpTest() override {
    SetRegeditLauncher(nullptr);
    mx::SetClock(nullptr);
  }
  // A launcher that opens the fake editor and notes the thread's redirection at the time.
  void UseFakeEditor() {
    // Instead of starting a process, the launcher notes whether file-system redirection is on and
    // builds the fake editor's windows.
    SetRegeditLauncher([this] {
      launchedRedirected = mx::IsFsRedirectionActive();
      editor = std::make_unique<FakeEditor>(&log);
      return true;
    });
  }

  mx::FakeClock clock;
  mxtest::TestPrefix prefix{mxtest::Arch::Win64};
  win::ScopedAnswers answers;
  CScreenScanObserver boxes;  // asks the user as the results list does
  EventLog log;
  std::unique_ptr<FakeEditor> editor;
  bool launchedRedirected = true;
};

}  // namespace

// The key is typed lower-cased into the tree, with each backslash sent as the key message. The
// value name is then typed twice into the list, and no message box is shown.
TEST_F(RegeditJumpTest, TypesTheLowerCasedKeyIntoTheTreeAndTheValueTwiceIntoTheList) {
  UseFakeEditor();
  EXPECT_TRUE(OpenKeyInRegedit(L"HKEY_LOCAL_MACHINE\\Software\\Qzx", L"Val", true, &boxes));
  PumpPending();
  std::vector<std::string> expected = Typed("tree", "hkey_local_machine\\software\\qzx", true);
  for (int i = 0; i < 2; ++i) {
    const auto value = Typed("list", "val", false);
    expected.insert(expected.end(), value.begin(), value.end());
  }
  EXPECT_EQ(log.Events(), expected);
  EXPECT_FALSE(launchedRedirected) << "the 64-bit editor is started with redirection off";
  EXPECT_TRUE(mx::IsFsRedirectionActive()) << "and it is back on afterwards";
  EXPECT_TRUE(answers.answers.records().empty());
}

// The third argument selects the 64-bit view. With true, the key found only in the 32-bit view is
// missing and no editor starts. With false, it is found and the launcher runs with redirection
// left on.
TEST_F(RegeditJumpTest, OpensThe32BitViewForA32BitEntryAndLeavesRedirectionOn) {
  UseFakeEditor();
  EXPECT_FALSE(OpenKeyInRegedit(L"HKEY_LOCAL_MACHINE\\Software\\Qzx32", L"", true, &boxes)) << "not in the 64-bit view";
  EXPECT_EQ(editor, nullptr);
  EXPECT_TRUE(OpenKeyInRegedit(L"HKEY_LOCAL_MACHINE\\Software\\Qzx32", L"", false, &boxes));
  EXPECT_TRUE(launchedRedirected);
}

TEST_F(RegeditJumpTest, DoesNothingForAVanishedKeyAndSaysSoWhenNoEditorStarts) {
  UseFakeEditor();
  // An empty key, a bare root, an absent key and a lower-case root all fail before any launch and
  // without a message box.
  for (const wchar_t* key : {L"", L"HKEY_LOCAL_MACHINE", L"HKEY_LOCAL_MACHINE\\Software\\Gone", L"hkey_local_machine\\Software\\Qzx"})
    EXPECT_FALSE(OpenKeyInRegedit(key, L"", true, &boxes)) << mx::WideToUtf8(key);
  EXPECT_EQ(editor, nullptr) << "no editor for a key that is not there";
  EXPECT_TRUE(answers.answers.records().empty());

  // With no launcher the jump fails, and it shows exactly one error box saying the editor could
  // not run.
  SetRegeditLauncher(nullptr);  // this system's editor has no window to drive
  EXPECT_FALSE(OpenKeyInRegedit(L"HKEY_LOCAL_MACHINE\\Software\\Qzx", L"Val", true, &boxes));
  const auto prompts = answers.answers.records();
  ASSERT_EQ(prompts.size(), 1u);
  EXPECT_EQ(prompts[0].prompt.text, L"Can't run Regedit.");
  EXPECT_EQ(prompts[0].prompt.type & MB_ICONERROR, MB_ICONERROR);
}
