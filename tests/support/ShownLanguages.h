#pragma once
// The languages whose screens the tests look at: English, a language of long words and one of another script.

namespace mxtest {

struct ShownLanguage {
  const wchar_t* file;  // the language file beside the program
  int language;         // the program's number for it
  const char* name;     // as pictures and traces name it
};

inline constexpr ShownLanguage kShownLanguages[] = {
    {L"eng_kvt.ini", 0, "en"}, {L"German_kvt.ini", 5, "de"}, {L"Japanese_kvt.ini", 7, "ja"}};

}  // namespace mxtest
