#pragma once
// The twenty languages of the program. The row index is the stored LangID, so the order is a stored format.
#include "platform/base/WinTypes.h"

struct LanguageInfo {
  const wchar_t* code;         // stored as LangCode
  const wchar_t* displayName;  // in the language itself, then the English name in brackets
  const wchar_t* iniFile;      // language file in the program's folder, looked up by exactly this name
  const wchar_t* locale;       // C-runtime locale name
  const wchar_t* fontFace;
  int fontHeight;
  BYTE charset;
};

// The rows by name. A value is the stored LangID, so it stays an int where a row index is wanted.
namespace Language {
enum Id : int {
  English = 0,
  ChineseTraditional = 1,
  Danish = 2,
  Dutch = 3,
  French = 4,
  German = 5,
  Italian = 6,
  Japanese = 7,
  Norwegian = 8,
  PortugueseBrazil = 9,
  Spanish = 10,
  Swedish = 11,
  Finnish = 12,
  Portuguese = 13,
  Russian = 14,
  Greek = 15,
  Turkish = 16,
  Polish = 17,
  Korean = 18,
  ChineseSimplified = 19,
};
}  // namespace Language

inline constexpr int kLanguageCount = Language::ChineseSimplified + 1;
// The language menu's command ids are kFirstLanguageCommand + row.
inline constexpr int kFirstLanguageCommand = 1021;

extern const LanguageInfo LanguageTable[kLanguageCount];

// Sets the C-runtime locale categories (collate, ctype, monetary, numeric, time, then all) to the nearest
// locale this machine has for the row's locale name; falls back to C.UTF-8, then to C, never failing.
// Returns the host locale name that was set. Also sets the dates and times shown to the language's conventions.
const char* ApplyLanguageLocale(int langId);
