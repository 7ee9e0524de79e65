/*
 * Holds the month and weekday names, the AM and PM words and the date and time patterns of each
 * non-English language of the language table. They sit in a static table that ends with a row
 * whose code is null. LanguageDateConventions finds the table row for a language-table row by
 * comparing code strings and copies it into an mx::DateConventions. English, and any index outside
 * the language table, gets mx::EnglishDateConventions instead. ApplyLanguageLocale passes the
 * result to mx::SetDateConventions.
 */
#include "app/LanguageDates.h"

#include "app/LanguageTable.h"

namespace {

using Names12 = std::array<std::wstring, 12>;
using Names7 = std::array<std::wstring, 7>;

// One language's conventions. The code must equal the code of a LanguageTable row, since that
// string is the only link between the two tables.
struct Row {
  const wchar_t* code;
  Names12 months;       // as a date uses them
  Names12 monthsShort;
  Names7 daysShort;     // Sunday first
  // am and pm are empty in rows whose patterns use a 24-hour clock. Only the el, ko and zhtw rows
  // fill them, and only their patterns contain %p to place them.
  const wchar_t* am;
  const wchar_t* pm;
  // longDateTime uses the full month name (%B) and shortMonthDateTime uses the short one (%b). In
  // every row both carry the weekday (%a), the day, the year (%Y) and the time.
  const wchar_t* longDateTime;
  const wchar_t* shortMonthDateTime;
  // clock is the time alone, and clockSeconds adds the seconds. The fi row separates its fields
  // with dots, and the ko and zhtw rows put %p before the hour.
  const wchar_t* clock;
  const wchar_t* clockSeconds;
  // shortDate is the all-numeric date, whose order and separator differ by language: for example
  // %d.%m.%Y in de and %Y-%m-%d in sv.
  const wchar_t* shortDate;
};

// Month names for languages that write the month as its number with a suffix. Numbered(L"月") gives
// 1月, 2月 up to 12月, with index 0 holding 1月.
Names12 Numbered(const wchar_t* suffix) {
  Names12 names;
  for (int m = 0; m < 12; ++m) names[static_cast<size_t>(m)] = std::to_wstring(m + 1) + suffix;
  return names;
}

// A function-local static, built once on the first call. C++ makes that first initialization
// thread-safe, and the returned pointer stays valid for the life of the process.
const Row* Rows() {
  // Row order does not matter, since lookup is by code. The last row, with its null code, ends the
  // scan, so any new row must go before it.
  static const Row kRows[] = {
      {L"de",
       {L"Januar", L"Februar", L"März", L"April", L"Mai", L"Juni", L"Juli", L"August", L"September", L"Oktober",
        L"November", L"Dezember"},
       {L"Jan.", L"Feb.", L"März", L"Apr.", L"Mai", L"Juni", L"Juli", L"Aug.", L"Sept.", L"Okt.", L"Nov.", L"Dez."},
       {L"So", L"Mo", L"Di", L"Mi", L"Do", L"Fr", L"Sa"},
       L"", L"", L"%a., %-d. %B %Y, %H:%M", L"%a., %-d. %b %Y, %H:%M", L"%H:%M", L"%H:%M:%S", L"%d.%m.%Y"},
      {L"fr",
       {L"janvier", L"février", L"mars", L"avril", L"mai", L"juin", L"juillet", L"août", L"septembre", L"octobre",
        L"novembre", L"décembre"},
       {L"janv.", L"févr.", L"mars", L"avr.", L"mai", L"juin", L"juil.", L"août", L"sept.", L"oct.", L"nov.",
        L"déc."},
       {L"dim.", L"lun.", L"mar.", L"mer.", L"jeu.", L"ven.", L"sam."},
       L"", L"", L"%a %-d %B %Y, %H:%M", L"%a %-d %b %Y, %H:%M", L"%H:%M", L"%H:%M:%S", L"%d/%m/%Y"},
      {L"es",
       {L"enero", L"febrero", L"marzo", L"abril", L"mayo", L"junio", L"julio", L"agosto", L"septiembre",
        L"octubre", L"noviembre", L"diciembre"},
       {L"ene.", L"feb.", L"mar.", L"abr.", L"may.", L"jun.", L"jul.", L"ago.", L"sept.", L"oct.", L"nov.",
        L"dic."},
       {L"dom.", L"lun.", L"mar.", L"mié.", L"jue.", L"vie.", L"sáb."},
       L"", L"", L"%a, %-d de %B de %Y, %H:%M", L"%a, %-d %b %Y, %H:%M", L"%H:%M", L"%H:%M:%S", L"%d/%m/%Y"},
      {L"it",
       {L"gennaio", L"febbraio", L"marzo", L"aprile", L"maggio", L"giugno", L"luglio", L"agosto", L"settembre",
        L"ottobre", L"novembre", L"dicembre"},
       {L"gen", L"feb", L"mar", L"apr", L"mag", L"giu", L"lug", L"ago", L"set", L"ott", L"nov", L"dic"},
       {L"dom", L"lun", L"mar", L"mer", L"gio", L"ven", L"sab"},
       L"", L"", L"%a %-d %B %Y, %H:%M", L"%a %-d %b %Y, %H:%M", L"%H:%M", L"%H:%M:%S", L"%d/%m/%Y"},
      {L"nl",
       {L"januari", L"februari", L"maart", L"april", L"mei", L"juni", L"juli", L"augustus", L"september",
        L"oktober", L"november", L"december"},
       {L"jan.", L"feb.", L"mrt.", L"apr.", L"mei", L"jun.", L"jul.", L"aug.", L"sep.", L"okt.", L"nov.", L"dec."},
       {L"zo", L"ma", L"di", L"wo", L"do", L"vr", L"za"},
       L"", L"", L"%a %-d %B %Y, %H:%M", L"%a %-d %b %Y, %H:%M", L"%H:%M", L"%H:%M:%S", L"%d-%m-%Y"},
      {L"da",
       {L"januar", L"februar", L"marts", L"april", L"maj", L"juni", L"juli", L"august", L"september", L"oktober",
        L"november", L"december"},
       {L"jan.", L"feb.", L"mar.", L"apr.", L"maj", L"jun.", L"jul.", L"aug.", L"sep.", L"okt.", L"nov.", L"dec."},
       {L"søn.", L"man.", L"tirs.", L"ons.", L"tors.", L"fre.", L"lør."},
       L"", L"", L"%a %-d. %B %Y, %H:%M", L"%a %-d. %b %Y, %H:%M", L"%H:%M", L"%H:%M:%S", L"%d.%m.%Y"},
      {L"sv",
       {L"januari", L"februari", L"mars", L"april", L"maj", L"juni", L"juli", L"augusti", L"september",
        L"oktober", L"november", L"december"},
       {L"jan.", L"feb.", L"mars", L"apr.", L"maj", L"juni", L"juli", L"aug.", L"sep.", L"okt.", L"nov.", L"dec."},
       {L"sön", L"mån", L"tis", L"ons", L"tors", L"fre", L"lör"},
       L"", L"", L"%a %-d %B %Y %H:%M", L"%a %-d %b %Y %H:%M", L"%H:%M", L"%H:%M:%S", L"%Y-%m-%d"},
      {L"no",
       {L"januar", L"februar", L"mars", L"april", L"mai", L"juni", L"juli", L"august", L"september", L"oktober",
        L"november", L"desember"},
       {L"jan.", L"feb.", L"mar.", L"apr.", L"mai", L"jun.", L"jul.", L"aug.", L"sep.", L"okt.", L"nov.", L"des."},
       {L"søn.", L"man.", L"tir.", L"ons.", L"tor.", L"fre.", L"lør."},
       L"", L"", L"%a %-d. %B %Y, %H:%M", L"%a %-d. %b %Y, %H:%M", L"%H:%M", L"%H:%M:%S", L"%d.%m.%Y"},
      {L"fi",
       {L"tammikuuta", L"helmikuuta", L"maaliskuuta", L"huhtikuuta", L"toukokuuta", L"kesäkuuta", L"heinäkuuta",
        L"elokuuta", L"syyskuuta", L"lokakuuta", L"marraskuuta", L"joulukuuta"},
       {L"tammik.", L"helmik.", L"maalisk.", L"huhtik.", L"toukok.", L"kesäk.", L"heinäk.", L"elok.", L"syysk.",
        L"lokak.", L"marrask.", L"jouluk."},
       {L"su", L"ma", L"ti", L"ke", L"to", L"pe", L"la"},
       L"", L"", L"%a %-d. %B %Y klo %H.%M", L"%a %-d. %b %Y klo %H.%M", L"%H.%M", L"%H.%M.%S", L"%-d.%-m.%Y"},
      {L"ptbr",
       {L"janeiro", L"fevereiro", L"março", L"abril", L"maio", L"junho", L"julho", L"agosto", L"setembro",
        L"outubro", L"novembro", L"dezembro"},
       {L"jan.", L"fev.", L"mar.", L"abr.", L"mai.", L"jun.", L"jul.", L"ago.", L"set.", L"out.", L"nov.", L"dez."},
       {L"dom.", L"seg.", L"ter.", L"qua.", L"qui.", L"sex.", L"sáb."},
       L"", L"", L"%a, %-d de %B de %Y, %H:%M", L"%a, %-d %b %Y, %H:%M", L"%H:%M", L"%H:%M:%S", L"%d/%m/%Y"},
      {L"pt",
       {L"janeiro", L"fevereiro", L"março", L"abril", L"maio", L"junho", L"julho", L"agosto", L"setembro",
        L"outubro", L"novembro", L"dezembro"},
       {L"jan.", L"fev.", L"mar.", L"abr.", L"mai.", L"jun.", L"jul.", L"ago.", L"set.", L"out.", L"nov.", L"dez."},
       {L"dom.", L"seg.", L"ter.", L"qua.", L"qui.", L"sex.", L"sáb."},
       L"", L"", L"%a, %-d de %B de %Y, %H:%M", L"%a, %-d %b %Y, %H:%M", L"%H:%M", L"%H:%M:%S", L"%d/%m/%Y"},
      {L"ru",
       {L"января", L"февраля", L"марта", L"апреля", L"мая", L"июня", L"июля", L"августа", L"сентября",
        L"октября", L"ноября", L"декабря"},
       {L"янв.", L"февр.", L"мар.", L"апр.", L"мая", L"июн.", L"июл.", L"авг.", L"сент.", L"окт.", L"нояб.",
        L"дек."},
       {L"вс", L"пн", L"вт", L"ср", L"чт", L"пт", L"сб"},
       L"", L"", L"%a, %-d %B %Y г., %H:%M", L"%a, %-d %b %Y г., %H:%M", L"%H:%M", L"%H:%M:%S", L"%d.%m.%Y"},
      {L"el",
       {L"Ιανουαρίου", L"Φεβρουαρίου", L"Μαρτίου", L"Απριλίου", L"Μαΐου", L"Ιουνίου", L"Ιουλίου", L"Αυγούστου",
        L"Σεπτεμβρίου", L"Οκτωβρίου", L"Νοεμβρίου", L"Δεκεμβρίου"},
       {L"Ιαν", L"Φεβ", L"Μαρ", L"Απρ", L"Μαΐ", L"Ιουν", L"Ιουλ", L"Αυγ", L"Σεπ", L"Οκτ", L"Νοε", L"Δεκ"},
       {L"Κυρ", L"Δευ", L"Τρί", L"Τετ", L"Πέμ", L"Παρ", L"Σάβ"},
       L"π.μ.", L"μ.μ.", L"%a, %-d %B %Y, %-I:%M %p", L"%a, %-d %b %Y, %-I:%M %p", L"%-I:%M %p", L"%-I:%M:%S %p",
       L"%-d/%-m/%Y"},
      {L"tr",
       {L"Ocak", L"Şubat", L"Mart", L"Nisan", L"Mayıs", L"Haziran", L"Temmuz", L"Ağustos", L"Eylül", L"Ekim",
        L"Kasım", L"Aralık"},
       {L"Oca", L"Şub", L"Mar", L"Nis", L"May", L"Haz", L"Tem", L"Ağu", L"Eyl", L"Eki", L"Kas", L"Ara"},
       {L"Paz", L"Pzt", L"Sal", L"Çar", L"Per", L"Cum", L"Cmt"},
       L"", L"", L"%-d %B %Y %a, %H:%M", L"%-d %b %Y %a, %H:%M", L"%H:%M", L"%H:%M:%S", L"%d.%m.%Y"},
      {L"pl",
       {L"stycznia", L"lutego", L"marca", L"kwietnia", L"maja", L"czerwca", L"lipca", L"sierpnia", L"września",
        L"października", L"listopada", L"grudnia"},
       {L"sty", L"lut", L"mar", L"kwi", L"maj", L"cze", L"lip", L"sie", L"wrz", L"paź", L"lis", L"gru"},
       {L"niedz.", L"pon.", L"wt.", L"śr.", L"czw.", L"pt.", L"sob."},
       L"", L"", L"%a, %-d %B %Y, %H:%M", L"%a, %-d %b %Y, %H:%M", L"%H:%M", L"%H:%M:%S", L"%d.%m.%Y"},
      {L"ja", Numbered(L"月"), Numbered(L"月"), {L"日", L"月", L"火", L"水", L"木", L"金", L"土"},
       L"", L"", L"%Y年%B%-d日(%a) %H:%M", L"%Y年%b%-d日(%a) %H:%M", L"%H:%M", L"%H:%M:%S", L"%Y/%m/%d"},
      {L"ko", Numbered(L"월"), Numbered(L"월"), {L"일", L"월", L"화", L"수", L"목", L"금", L"토"},
       L"오전", L"오후", L"%Y년 %B %-d일 (%a) %p %-I:%M", L"%Y년 %b %-d일 (%a) %p %-I:%M", L"%p %-I:%M",
       L"%p %-I:%M:%S", L"%Y. %-m. %-d."},
      {L"zhcn", Numbered(L"月"), Numbered(L"月"), {L"周日", L"周一", L"周二", L"周三", L"周四", L"周五", L"周六"},
       L"", L"", L"%Y年%B%-d日 %a %H:%M", L"%Y年%b%-d日 %a %H:%M", L"%H:%M", L"%H:%M:%S", L"%Y/%-m/%-d"},
      {L"zhtw", Numbered(L"月"), Numbered(L"月"), {L"週日", L"週一", L"週二", L"週三", L"週四", L"週五", L"週六"},
       L"上午", L"下午", L"%Y年%B%-d日 %a %p %I:%M", L"%Y年%b%-d日 %a %p %I:%M", L"%p %I:%M", L"%p %I:%M:%S",
       L"%Y/%-m/%-d"},
      {nullptr, {}, {}, {}, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
  };
  return kRows;
}

}  // namespace

// Returns a copy of the row's conventions, so changing the result never touches the table.
mx::DateConventions LanguageDateConventions(int langId) {
  // Language 0 (English) and negative ids return English without a scan. So does an id at or past
  // kLanguageCount, which would otherwise index past LanguageTable.
  if (langId <= Language::English || langId >= kLanguageCount) return mx::EnglishDateConventions();
  // The code is copied into a std::wstring so that != below compares text, not two pointers.
  const std::wstring code = LanguageTable[langId].code;
  // Linear scan over the 19 rows. Each non-English code in LanguageTable has a row, so the English
  // fallback after the loop is reached only for a code with no row here.
  for (const Row* row = Rows(); row->code; ++row) {
    if (code != row->code) continue;
    mx::DateConventions c;
    c.months = row->months;
    c.monthsShort = row->monthsShort;
    // daysShort keeps its Sunday-first order, so index 0 of the result is Sunday in every
    // language.
    c.daysShort = row->daysShort;
    c.am = row->am;
    c.pm = row->pm;
    // The pattern strings are passed on unchanged, for the mx date formatting to read.
    c.longDateTime = row->longDateTime;
    c.shortMonthDateTime = row->shortMonthDateTime;
    c.clock = row->clock;
    c.clockSeconds = row->clockSeconds;
    c.shortDate = row->shortDate;
    return c;
  }
  return mx::EnglishDateConventions();
}
