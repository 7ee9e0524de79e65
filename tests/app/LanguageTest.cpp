// The language table, the INI reader with its cache, and the localized texts over the shipped English file.
#include <gtest/gtest.h>

#include <clocale>
#include <atomic>
#include <cstring>
#include <set>
#include <algorithm>
#include <thread>

#include "app/CategoryTexts.h"
#include "app/IniReader.h"
#include "app/LanguageTable.h"
#include "app/LocalizedStrings.h"
#include "app/MessageBoxTexts.h"
#include "app/ScheduledTaskWriter.h"
#include "platform/base/LocalDates.h"
#include "platform/base/Text.h"
#include "platform/system/Module.h"
#include "platform/win/MessageBox.h"
#include "support/TestPrefix.h"

namespace {

// Pins the stored file names, locales and font fields of a few rows; rows 9 and 13 name different
// files yet must share one locale.
TEST(LanguageTable, RowsThatCarryStoredNamesAndOddities) {
  EXPECT_STREQ(LanguageTable[0].iniFile, L"eng_kvt.ini");
  EXPECT_STREQ(LanguageTable[0].locale, L"english");
  EXPECT_STREQ(LanguageTable[0].fontFace, L"Arial");
  EXPECT_EQ(LanguageTable[0].fontHeight, -12);
  EXPECT_EQ(LanguageTable[0].charset, 1);
  EXPECT_STREQ(LanguageTable[19].iniFile, L"Chinese_kvt.ini");
  EXPECT_STREQ(LanguageTable[19].locale, L"chinese-simplified");
  EXPECT_EQ(LanguageTable[19].charset, 136);
  EXPECT_STREQ(LanguageTable[13].iniFile, L"portugese_kvt_pt.ini");
  EXPECT_STREQ(LanguageTable[9].iniFile, L"Portuguese_kvt.ini");
  EXPECT_STREQ(LanguageTable[9].locale, LanguageTable[13].locale);
  EXPECT_STREQ(LanguageTable[18].code, L"ko");
  // The test pins kFirstLanguageCommand plus row 18 to 1039.
  EXPECT_EQ(kFirstLanguageCommand + 18, 1039);
  // The codes in row order; a row's index is the LangID stored for that language.
  const char* codes[] = {"en", "zhtw", "da", "nl", "fr", "de", "it", "ja", "no", "ptbr",
                         "es", "sv", "fi", "pt", "ru", "el", "tr", "pl", "ko", "zhcn"};
  for (int i = 0; i < kLanguageCount; ++i) EXPECT_EQ(mx::WideToUtf8(LanguageTable[i].code), codes[i]);
}

// Code that special-cases a language names it; the name must select the row the stored LangID does.
TEST(LanguageTable, EachNamedLanguageIsItsStoredRow) {
  const struct { Language::Id id; const wchar_t* code; } kNamed[] = {
      {Language::English, L"en"},    {Language::ChineseTraditional, L"zhtw"}, {Language::Danish, L"da"},
      {Language::Dutch, L"nl"},      {Language::French, L"fr"},               {Language::German, L"de"},
      {Language::Italian, L"it"},    {Language::Japanese, L"ja"},             {Language::Norwegian, L"no"},
      {Language::PortugueseBrazil, L"ptbr"}, {Language::Spanish, L"es"},      {Language::Swedish, L"sv"},
      {Language::Finnish, L"fi"},    {Language::Portuguese, L"pt"},           {Language::Russian, L"ru"},
      {Language::Greek, L"el"},      {Language::Turkish, L"tr"},              {Language::Polish, L"pl"},
      {Language::Korean, L"ko"},     {Language::ChineseSimplified, L"zhcn"},
  };
  // Adding a language without naming it here becomes a compile error.
  static_assert(std::size(kNamed) == kLanguageCount);
  // named.id indexes the table directly, so each enum value must equal its row.
  for (const auto& named : kNamed) EXPECT_STREQ(LanguageTable[named.id].code, named.code) << named.id;
}

TEST(LanguageTable, EveryLocaleSetsSomethingAndNeverFails) {
  // From -1 to kLanguageCount the loop runs one past each end of the table, yet each call must
  // still set some locale and return its name.
  for (int i = -1; i <= kLanguageCount; ++i) {
    const char* set = ApplyLanguageLocale(i);
    ASSERT_NE(set, nullptr) << i;
  }
  // setlocale acts on the whole process; putting "C" back keeps later tests from formatting in the
  // last language tried.
  std::setlocale(LC_ALL, "C");
}

TEST(LanguageTable, DatesAndTimesAreWrittenAsEachLanguageWritesThem) {
  std::tm t{};  // Saturday 12 December 2026, 18:36:20
  // tm_year counts from 1900 and tm_mon from zero, so 126 and 11 mean 2026 and December; tm_wday 6
  // is Saturday.
  t.tm_year = 126, t.tm_mon = 11, t.tm_mday = 12, t.tm_wday = 6, t.tm_hour = 18, t.tm_min = 36, t.tm_sec = 20;
  struct Case {
    int lang;
    const wchar_t *longDate, *clock, *seconds, *shortDate;
  } cases[] = {
      {0, L"Sat. December 12, 2026. 06:36 PM", L"06:36 PM", L"6:36:20 PM", L"12/12/2026"},
      {5, L"Sa., 12. Dezember 2026, 18:36", L"18:36", L"18:36:20", L"12.12.2026"},
      {7, L"2026年12月12日(土) 18:36", L"18:36", L"18:36:20", L"2026/12/12"},
      {14, L"сб, 12 декабря 2026 г., 18:36", L"18:36", L"18:36:20", L"12.12.2026"},
      {18, L"2026년 12월 12일 (토) 오후 6:36", L"오후 6:36", L"오후 6:36:20", L"2026. 12. 12."},
      {12, L"la 12. joulukuuta 2026 klo 18.36", L"18.36", L"18.36.20", L"12.12.2026"},
  };
  // lang is the table row: 0 en, 5 de, 7 ja, 14 ru, 18 ko, 12 fi, each formatting the same moment
  // in four styles.
  for (const auto& c : cases) {
    ApplyLanguageLocale(c.lang);
    EXPECT_EQ(mx::FormatLocalDate(mx::DateStyle::LongDateTime, t), c.longDate) << c.lang;
    EXPECT_EQ(mx::FormatLocalDate(mx::DateStyle::Clock, t), c.clock) << c.lang;
    EXPECT_EQ(mx::FormatLocalDate(mx::DateStyle::ClockSeconds, t), c.seconds) << c.lang;
    EXPECT_EQ(mx::FormatLocalDate(mx::DateStyle::ShortDate, t), c.shortDate) << c.lang;
  }
  // Every language names all its months and days, and only the languages that keep a 12-hour clock show one.
  const std::wstring twelveHour[] = {L"en", L"el", L"ko", L"zhtw"};
  for (int i = 0; i < kLanguageCount; ++i) {
    ApplyLanguageLocale(i);
    const mx::DateConventions c = mx::CurrentDateConventions();
    for (const auto& names : {c.months, c.monthsShort})
      for (const auto& name : names) EXPECT_FALSE(name.empty()) << i;
    for (const auto& name : c.daysShort) EXPECT_FALSE(name.empty()) << i;
    // Twelve different month names and seven different short day names show that no name was left
    // repeated or unfilled.
    EXPECT_EQ(std::set<std::wstring>(c.months.begin(), c.months.end()).size(), 12u) << i;
    EXPECT_EQ(std::set<std::wstring>(c.daysShort.begin(), c.daysShort.end()).size(), 7u) << i;
    const std::wstring longDate = mx::FormatLocalDate(mx::DateStyle::LongDateTime, t);
    EXPECT_NE(longDate.find(L"2026"), std::wstring::npos) << i;
    EXPECT_NE(longDate.find(c.months[11]), std::wstring::npos) << i;
    EXPECT_NE(longDate.find(c.daysShort[6]), std::wstring::npos) << i;
    // A language keeps a 12-hour clock only when its code is in twelveHour.
    const bool twelve =
        std::find(std::begin(twelveHour), std::end(twelveHour), LanguageTable[i].code) != std::end(twelveHour);
    // A 24-hour clock writes 18:36 with "18" at position 0; a 12-hour one writes 6 and must hold
    // no "18" at all.
    EXPECT_EQ(mx::FormatLocalDate(mx::DateStyle::Clock, t).find(L"18"), twelve ? std::wstring::npos : 0u) << i;
    // A leftover % would mean a format directive went unexpanded.
    EXPECT_EQ(longDate.find(L'%'), std::wstring::npos) << i;
  }
  // English and the C locale again, so no later test formats in this loop's last language.
  ApplyLanguageLocale(0);
  std::setlocale(LC_ALL, "C");
}

class IniTest : public ::testing::Test {
 protected:
  // The INI cache is shared by all readers, so it is emptied before and after each test to keep
  // texts cached by one test out of the next.
  void SetUp() override { ResetIniCache(); }
  void TearDown() override { ResetIniCache(); }
  // Writes the raw bytes under C:\lang in the test prefix and returns that Windows path for a
  // reader.
  std::wstring Write(const wchar_t* name, const std::string& bytes) {
    const std::wstring path = std::wstring(L"C:\\lang\\") + name;
    prefix.createFile(path, bytes);
    return path;
  }
  mxtest::TestPrefix prefix;
};

TEST_F(IniTest, EscapesQuotesAndTrimAsTheLookupDefines) {
  const std::wstring path = Write(L"a.ini",
                                  "[RESOURCESTRING]\r\n"
                                  "LINES=one\\ntwo\r\n"
                                  "TAB=a\\tb\r\n"
                                  "BACK=a\\\\b\r\n"
                                  "TRAILING=text\\n\r\n"
                                  "ORDER=a\\\\n\r\n"
                                  "QUOTED=\"  lead\r\n"
                                  "BOTH=\"kept inside\"\r\n"
                                  "ENDQUOTE=end\"\r\n"
                                  "; comment=x\r\n");
  const CIniReader reader(path);
  struct Case {
    const wchar_t* key;
    const wchar_t* value;
  };
  const Case kCases[] = {
      {L"LINES", L"one\ntwo"}, {L"TAB", L"a\tb"},     {L"BACK", L"a\\b"},
      {L"TRAILING", L"text"},  {L"ORDER", L"a\\"},    {L"QUOTED", L"lead"},
      {L"BOTH", L"kept inside"}, {L"ENDQUOTE", L"end\""}, {L"lines", L"one\ntwo"},
      {L"; comment", L""},     {L"MISSING", L""},
  };
  for (const auto& c : kCases) EXPECT_EQ(reader.GetValue(L"resourcestring", c.key), c.value) << mx::WideToUtf8(c.key);
  // A file that does not exist reads as empty, not as an error.
  EXPECT_EQ(CIniReader(L"C:\\lang\\none.ini").GetValue(L"RESOURCESTRING", L"LINES"), L"");
}

TEST_F(IniTest, ReadsUtf16WithMarkAndUtf8) {
  const std::wstring text = L"[S]\r\nK=\u00e9t\u00e9 \u4e2d\r\n";
  // FF FE is the UTF-16 little-endian byte-order mark; the UTF-8 file has none, and both must give
  // the same accented and CJK text.
  const std::wstring utf16 = Write(L"u16.ini", "\xFF\xFE" + mx::WideToUtf16Le(text));
  const std::wstring utf8 = Write(L"u8.ini", mx::WideToUtf8(text));
  EXPECT_EQ(CIniReader(utf16).GetValue(L"S", L"K"), L"\u00e9t\u00e9 \u4e2d");
  EXPECT_EQ(CIniReader(utf8).GetValue(L"S", L"K"), L"\u00e9t\u00e9 \u4e2d");
}

TEST_F(IniTest, CacheKeepsLanguageTextsButNeverServesAnotherFileOrSection) {
  const std::wstring first = Write(L"first.ini", "[A]\nK=first\n[B]\nK=second section\n");
  const std::wstring other = Write(L"other.ini", "[A]\nK=other file\nGONE=\n");
  const CIniReader reader(first);
  EXPECT_EQ(reader.GetValue(L"A", L"K"), L"first");
  EXPECT_EQ(reader.GetValue(L"B", L"K"), L"second section");
  // Another file with the same section and key gets its own text, so the cache keys on the file as
  // well as on section and key.
  EXPECT_EQ(CIniReader(other).GetValue(L"A", L"K"), L"other file");

  // A cached text is served without reading the file again.
  Write(L"first.ini", "[A]\nK=changed\n");
  EXPECT_EQ(reader.GetValue(L"A", L"K"), L"first");
  std::wstring cached;
  // The section is asked for as "a" yet the entry for "A" is found, so cache keys ignore section
  // case.
  EXPECT_TRUE(reader.LookupCache(L"a", L"K", cached));
  EXPECT_EQ(cached, L"first");

  // An empty value is looked up again, so a text added later is found.
  EXPECT_EQ(CIniReader(other).GetValue(L"A", L"GONE"), L"");
  Write(L"other.ini", "[A]\nGONE=now here\n");
  EXPECT_EQ(CIniReader(other).GetValue(L"A", L"GONE"), L"now here");

  // A reader without the cache (the update description) always sees the file as it is.
  const std::wstring update = Write(L"update.ini", "[Application]\nPROGRAM_VERSION=1.0\n");
  EXPECT_EQ(CIniReader(update, false).GetValue(L"Application", L"PROGRAM_VERSION"), L"1.0");
  Write(L"update.ini", "[Application]\nPROGRAM_VERSION=2.0\n");
  // Rewritten between two readers, the second read shows 2.0 at once.
  EXPECT_EQ(CIniReader(update, false).GetValue(L"Application", L"PROGRAM_VERSION"), L"2.0");
}

class ShippedLanguageTest : public ::testing::Test {
 protected:
  // Points the language reader at the shipped English file in the program folder; TearDown resets
  // reader and cache so no language leaks into other tests.
  void SetUp() override {
    ResetIniCache();
    InitLanguageReader(mx::ProgramWinDir() + L"\\eng_kvt.ini");
  }
  void TearDown() override {
    ResetLanguageReader();
    ResetIniCache();
  }
  mxtest::TestPrefix prefix;
};

TEST_F(ShippedLanguageTest, LooksUpTextsOfTheEnglishFile) {
  EXPECT_EQ(GetLocalizedString(L"AFX_IDS_APP_TITLE"), L"Tarvolen Mendrix");
  // Asked with or without kResourceSection, the title must read the same.
  EXPECT_EQ(GetLocalizedString(L"AFX_IDS_APP_TITLE", kResourceSection), L"Tarvolen Mendrix");
  EXPECT_EQ(GetLocalizedString(L"IDS_NO_SUCH_KEY_ANYWHERE"), L"");
  win::ScopedAnswers answers;
  // An empty key with a fallback returns the fallback and also raises one message box, caught by
  // ScopedAnswers and checked below.
  EXPECT_EQ(GetLocalizedString(L"", {}, L"fallback"), L"fallback");
  ASSERT_EQ(answers.answers.texts().size(), 1u);
  EXPECT_EQ(answers.answers.texts()[0], L"Fail to Read from dependent file. This application will close now! ");
  std::vector<std::wstring> keys{L"IDS_FONTS", L"IDS_NO_SUCH_KEY_ANYWHERE", L"AFX_IDS_APP_TITLE"};
  // Each key is replaced in place by its text; the call returns 3 for three keys even though one
  // of them has no text.
  EXPECT_EQ(GetLocalizedStrings(keys), 3);
  EXPECT_EQ(keys, (std::vector<std::wstring>{L"Fonts", L"", L"Tarvolen Mendrix"}));
  EXPECT_EQ(GetAppTitle(), L"Tarvolen Mendrix");
}

TEST_F(ShippedLanguageTest, CategoryAndProblemTextsAreAllThere) {
  LoadCategoryStrings();
  // LoadCategoryStrings fills four shared arrays: 14 category entries and 44 problem entries, each
  // one non-empty in the shipped file.
  ASSERT_EQ(g_arrCategoryNames.size(), 14u);
  ASSERT_EQ(g_arrCategoryShortDescriptions.size(), 14u);
  ASSERT_EQ(g_arrProblemDetails.size(), 44u);
  ASSERT_EQ(g_arrProblemDescriptions.size(), 44u);
  EXPECT_EQ(g_arrCategoryNames[3], L"Fonts");
  for (const auto* array : {&g_arrCategoryNames, &g_arrCategoryShortDescriptions, &g_arrProblemDetails,
                            &g_arrProblemDescriptions})
    for (size_t i = 0; i < array->size(); ++i) EXPECT_FALSE((*array)[i].empty()) << i;
}

TEST_F(ShippedLanguageTest, AMissingProblemTextLeavesOnlyItsEntryEmpty) {
  std::string bytes = "[RESOURCESTRING]\n";
  for (int i = 1; i <= 44; ++i)
    if (i != 7) bytes += "IDS_PROBLEM_DESC_" + std::to_string(i) + "=d" + std::to_string(i) + "\n";
  prefix.createFile(L"C:\\lang\\partial.ini", bytes);
  ResetIniCache();
  InitLanguageReader(L"C:\\lang\\partial.ini");
  LoadCategoryStrings();
  ASSERT_EQ(g_arrProblemDescriptions.size(), 44u);
  // Keys count from 1 and the array from 0, so IDS_PROBLEM_DESC_7 lands at index 6 and number 44
  // at 43.
  EXPECT_EQ(g_arrProblemDescriptions[6], L"");
  EXPECT_EQ(g_arrProblemDescriptions[5], L"d6");
  EXPECT_EQ(g_arrProblemDescriptions[43], L"d44");
}

TEST_F(ShippedLanguageTest, WorkersAndTheUpdateReaderLookUpAtTheSameTime) {
  prefix.createFile(L"C:\\lang\\update.ini", "[Application]\nPROGRAM_VERSION=2.1\n");
  std::vector<std::thread> threads;
  std::atomic<int> wrong{0};
  // Six threads look up through the shared language reader while a seventh builds uncached
  // readers; each empty or wrong answer is counted.
  for (int t = 0; t < 6; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 200; ++i)
        if (GetLocalizedString(i % 2 ? L"IDS_FONTS" : L"AFX_IDS_APP_TITLE").empty()) ++wrong;
    });
  threads.emplace_back([&] {
    for (int i = 0; i < 100; ++i)
      if (CIniReader(L"C:\\lang\\update.ini", false).GetValue(L"Application", L"PROGRAM_VERSION") != L"2.1") ++wrong;
  });
  for (auto& th : threads) th.join();
  // None of the 1300 lookups (six times 200, plus 100) may have gone wrong.
  EXPECT_EQ(wrong, 0);
}

TEST_F(ShippedLanguageTest, MessageBoxButtonsAndScheduleTextsSpeakTheLanguage) {
  struct Case {
    int lang;
    std::vector<std::wstring> yesNo, okCancel;
  } cases[] = {
      {5, {L"Ja", L"Nein"}, {L"OK", L"Abbrechen"}},
      {7, {L"はい", L"いいえ"}, {L"OK", L"キャンセル"}},
      {0, {L"Yes", L"No"}, {L"OK", L"Cancel"}},
  };
  // Collects the button captions of a message-box type in the order MessageBoxButtons returns
  // them.
  auto texts = [](UINT type) {
    std::vector<std::wstring> out;
    for (const auto& b : win::MessageBoxButtons(type)) out.push_back(b.text);
    return out;
  };
  for (const auto& c : cases) {
    // The cache is emptied before each language is loaded, so no text of the previous language is
    // served from it.
    ResetIniCache();
    InitLanguageReader(mx::ProgramWinDir() + L"\\" + LanguageTable[c.lang].iniFile);
    ApplyLanguageLocale(c.lang);
    ApplyMessageBoxTexts();
    EXPECT_EQ(texts(MB_YESNO), c.yesNo) << c.lang;
    EXPECT_EQ(texts(MB_OKCANCEL), c.okCancel) << c.lang;
    // For abort, retry and ignore only three non-empty captions are required, whatever their
    // wording.
    EXPECT_EQ(texts(MB_ABORTRETRYIGNORE).size(), 3u);
    for (const auto& text : texts(MB_ABORTRETRYIGNORE)) EXPECT_FALSE(text.empty()) << c.lang;
  }

  // The schedule line: the language's clock, and every second week said as such.
  ResetIniCache();
  InitLanguageReader(mx::ProgramWinDir() + L"\\German_kvt.ini");
  ApplyLanguageLocale(5);
  ScheduledTaskWriter writer;
  // With m_nFrequency 2 and m_wInterval 2 the line must say every two weeks, give the German clock
  // 18:36, and name the day set in m_days[2] as Wednesday.
  writer.m_start = COleDateTime(2026, 12, 9, 18, 36, 0);
  writer.m_nFrequency = 2;
  writer.m_wInterval = 2;
  writer.m_days[2] = 1;
  EXPECT_EQ(ScheduledTaskWriter::DescribeSchedule(writer),
            L"Alle 2 Wochen; 18:36; " + GetLocalizedString(L"IDS_WEDNESDAY"));
  // With m_nFrequency 0 the line is the run-once text and then the start in the language's long
  // date style.
  writer.m_nFrequency = 0;
  EXPECT_EQ(ScheduledTaskWriter::DescribeSchedule(writer),
            GetLocalizedString(L"IDS_RUNONCE") + L"; Mi., 9. Dezember 2026, 18:36");

  // The captions outlast the test, so each button from IDOK to IDNO is set back to empty text.
  for (int id = IDOK; id <= IDNO; ++id) win::SetMessageBoxButtonText(id, L"");
  ApplyLanguageLocale(0);
  std::setlocale(LC_ALL, "C");
}

}  // namespace

TEST(LabelledText, ALatinColonIsFollowedByASpace) {
  // A label ending in a Latin colon gets one space before the value unless it already ends in a
  // space. A full-width colon gets none, an empty value leaves the label as it is, and an empty
  // label gives the value alone.
  struct Case {
    const wchar_t* label;
    const wchar_t* value;
    const wchar_t* shown;
  };
  const Case kCases[] = {
      {L"Last scanned:", L"today", L"Last scanned: today"},
      {L"Dernière analyse :", L"aujourd'hui", L"Dernière analyse : aujourd'hui"},
      {L"上次扫描：", L"今天", L"上次扫描：今天"},  // the full-width colon has its own room
      {L"Repair backup: ", L"Sat.", L"Repair backup: Sat."},
      {L"Repair backup:", L"", L"Repair backup:"},
      {L"", L"today", L"today"},
  };
  for (const auto& c : kCases) EXPECT_EQ(LabelledText(c.label, c.value), c.shown) << mx::WideToUtf8(c.label);
}
