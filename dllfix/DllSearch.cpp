/*
 * Talks to the DLL search service and reads its replies. A DLL name is sent as hex of its
 * bit-inverted UTF-8 bytes, and a plain search reply is decoded the reverse way before
 * ReadSearchReply walks it as XML into rows. The detail reply fills three tables (other, 32-bit,
 * 64-bit) from groups whose grouporder is 1. ChooseRecommended sorts the tables by order and picks
 * the one the recommendation comes from. SameOrderRows and RecommendedInstallSet then add the rows
 * of matching order from the other two tables as the second and third entries of the install set.
 */
#include "dllfix/DllSearch.h"

#include <algorithm>
#include <memory>

#include "app/AppLog.h"
#include "app/AppPaths.h"
#include "app/AppSettings.h"
#include "app/ProgramVersion.h"
#include "app/ServiceAddress.h"
#include "app/XmlDocument.h"
#include "platform/base/Text.h"
#include "platform/fs/FileApi.h"
#include "platform/http/UrlMon.h"
#include "platform/system/SystemInfo.h"
#include "platform/win/WorkerCall.h"

namespace {

// Deeper nesting than any reply needs; a reply nested beyond it is not walked further.
constexpr int kMaxReplyDepth = 64;

// Accepts only uppercase letters; DecodeSearchReply uppercases a–f before any digit reaches this
// function.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Returns "&build=<version>", or nothing when the executable's version cannot be read, so the URL
// is left without the field.
std::wstring BuildSuffix() {
  std::wstring version;
  GetExeFileVersion(version);
  return version.empty() ? std::wstring() : L"&build=" + version;
}

OSVERSIONINFOEXW OsVersion() {
  OSVERSIONINFOEXW info;
  info.dwOSVersionInfoSize = sizeof(info);
  win::GetVersionEx(&info);
  return info;
}

// Depth-first over every element; a leaf is an element without child elements.
struct PlainWalk {
  CXmlDocument& doc;
  std::vector<DLL_RESULT_DATA>& rows;
  DLL_RESULT_DATA record;
  // Holds the name of the leaf seen last; a leaf with the same name straight after it is ignored.
  std::wstring lastLeaf;

  // The record accumulates across leaves, and each fileurl pushes a copy. For example, filename a,
  // fileurl u1, filename b, fileurl u2 gives (a,u1) and (b,u2), while a filedesc that is not
  // repeated carries over to later rows.
  void Visit(int depth) {
    bool hasChildren = false;
    // At kMaxReplyDepth children are not searched, so the element there is handled as a leaf by
    // its own name.
    while (depth < kMaxReplyDepth && doc.FindChildElement()) {
      hasChildren = true;
      doc.EnterElement();
      Visit(depth + 1);
      doc.LeaveElement();
    }
    if (hasChildren) return;
    const std::wstring name = mx::ToLower(mx::Trim(doc.GetNodeName()));
    // Two fileurl leaves in a row therefore yield one row, not two.
    if (name == lastLeaf) return;
    lastLeaf = name;
    if (name == L"filename") {
      record.FILENAME = doc.GetElementText();
    } else if (name == L"filedesc") {
      record.FILEDESC = doc.GetElementText();
    } else if (name == L"fileurl") {
      record.FILEURL = doc.GetElementText();
      rows.push_back(record);
    }
  }
};

// ReadDetailReply looks up a section name here at index table - 1.
const wchar_t* const kSections[] = {L"other", L"b32", L"b64"};

}  // namespace

// Flips every bit, so applying it twice returns the input: 0x41 becomes 0xBE and back again.
std::string InvertBytes(std::string_view bytes) {
  std::string out(bytes);
  for (char& c : out) c = static_cast<char>(~static_cast<unsigned char>(c));
  return out;
}

// Emits two uppercase digits per byte, high nibble first, so 0xBE becomes "BE".
std::string BytesToHex(std::string_view bytes) {
  static const char* digits = "0123456789ABCDEF";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

// Always returns count bytes. A pair whose first digit is not hex, or that lies past the end of
// the text, leaves '\0'. A pair with only a valid first digit gives that digit's value alone, so
// "B" followed by a non-digit gives 11.
std::string HexToBytes(std::string_view hex, size_t count) {
  std::string out(count, '\0');
  for (size_t i = 0; i < count && 2 * i < hex.size(); ++i) {
    const int high = HexDigit(hex[2 * i]);
    if (high < 0) continue;
    int value = high;
    const int low = 2 * i + 1 < hex.size() ? HexDigit(hex[2 * i + 1]) : -1;
    if (low >= 0) value = value * 16 + low;
    out[i] = static_cast<char>(value);
  }
  return out;
}

// For example, "A" becomes UTF-8 0x41, inverted to 0xBE, and is sent as "BE".
std::wstring EncodeDllName(const std::wstring& name) {
  return mx::Utf8ToWide(BytesToHex(InvertBytes(mx::WideToUtf8(name))));
}

std::wstring DecodeSearchReply(std::string_view reply) {
  std::string upper(reply);
  for (char& c : upper)
    if (c >= 'a' && c <= 'f') c = static_cast<char>(c - 'a' + 'A');
  // Trailing line ends of a reply file are no digits.
  while (!upper.empty() && (upper.back() == '\n' || upper.back() == '\r' || upper.back() == ' ')) upper.pop_back();
  // Halving the length drops an odd trailing digit.
  std::string bytes = InvertBytes(HexToBytes(upper, upper.size() / 2));
  while (!bytes.empty() && bytes.back() == '\0') bytes.pop_back();
  return mx::Utf8ToWide(bytes);
}

// Returns an empty list when the reply has no root element.
std::vector<DLL_RESULT_DATA> ReadSearchReply(const std::wstring& xml) {
  std::vector<DLL_RESULT_DATA> rows;
  CXmlDocument doc(xml);
  doc.Rewind();
  if (!doc.FindElement()) return rows;
  PlainWalk walk{doc, rows, {}, {}};
  walk.Visit(0);
  return rows;
}

std::wstring DllSearchUrl(const std::wstring& name) {
  const OSVERSIONINFOEXW os = OsVersion();
  SYSTEM_INFO info;
  win::GetNativeSystemInfo(&info);
  return MakeServiceUrl(L"/fapi/searchfile.php?filename=" + EncodeDllName(name) +
                        L"&majorver=" + std::to_wstring(os.dwMajorVersion) +
                        L"&minorver=" + std::to_wstring(os.dwMinorVersion) +
                        L"&producttype=" + std::to_wstring(os.wProductType) +
                        L"&architecturetype=" + std::to_wstring(info.wProcessorArchitecture) +
                        L"&langid=" + GetLangCode() + BuildSuffix());
}

std::wstring DllDetailSearchUrl(const std::wstring& name) {
  const OSVERSIONINFOEXW os = OsVersion();
  return MakeServiceUrl(L"/searchfiles/withkey/search.php?filename=" + EncodeDllName(name) +
                        L"&majorver=" + std::to_wstring(os.dwMajorVersion) +
                        L"&minorver=" + std::to_wstring(os.dwMinorVersion) + L"&langid=" + GetLangCode() +
                        BuildSuffix());
}

// The old reply file is deleted first, so a failed download cannot leave an earlier reply behind
// to be read. The function returns FALSE for an empty URL or data folder, or when the download
// does not return S_OK.
BOOL FetchServiceReply(const std::wstring& url, const wchar_t* fileName, std::string& text) {
  text.clear();
  const std::wstring folder = GetAppDataFolderPath();
  if (url.empty() || folder.empty()) return FALSE;
  std::wstring path = folder;
  AppendPath(path, fileName);
  win::DeleteFile(path.c_str());
  if (win::URLDownloadToFile(nullptr, url.c_str(), path.c_str(), 0, nullptr) != S_OK) return FALSE;
  // A reply that cannot be read counts as empty.
  mx::ReadWinFile(path, text, 16u << 20);
  return TRUE;
}

// The worker's lambda owns a copy of the shared Reply, so the reply stays valid however long the
// worker runs. On nullopt, when keepWaiting ended the wait, text is left untouched.
std::optional<BOOL> FetchServiceReplyOnWorker(const std::wstring& url, const wchar_t* fileName, std::string& text,
                                              std::function<bool()> keepWaiting) {
  struct Reply {
    BOOL fetched = FALSE;
    std::string text;
  };
  auto reply = std::make_shared<Reply>();
  const std::wstring name = fileName;
  if (!win::RunOnWorker([reply, url, name] { reply->fetched = FetchServiceReply(url, name.c_str(), reply->text); },
                        std::move(keepWaiting)))
    return std::nullopt;
  text = std::move(reply->text);
  return reply->fetched;
}

// Any number that is neither kTable32 nor kTable64 selects the other table.
std::vector<DLL_RESULT_DATA_EX>& DllDetailTables::Table(int number) {
  return number == kTable32 ? b32 : number == kTable64 ? b64 : other;
}

const std::vector<DLL_RESULT_DATA_EX>& DllDetailTables::Table(int number) const {
  return number == kTable32 ? b32 : number == kTable64 ? b64 : other;
}

// Returns nullptr for a table number outside the range or an index outside its table.
const DLL_RESULT_DATA_EX* DllDetailTables::Find(int table, long index) const {
  if (table < kTableOther || table > kTable64 || index < 0) return nullptr;
  const auto& rows = Table(table);
  return static_cast<size_t>(index) < rows.size() ? &rows[static_cast<size_t>(index)] : nullptr;
}

// The tables are cleared first. Every group whose trimmed grouporder equals "1" appends its rows,
// so two such groups are merged.
void ReadDetailReply(const std::wstring& xml, DllDetailTables& tables) {
  tables.other.clear();
  tables.b32.clear();
  tables.b64.clear();
  CXmlDocument doc(xml);
  doc.Rewind();
  if (!doc.FindElement()) return;
  while (doc.FindChildElement(L"group")) {
    doc.EnterElement();
    if (!mx::EqualsNoCase(mx::Trim(doc.GetAttribute(L"grouporder")), L"1")) {
      doc.LeaveElement();
      continue;
    }
    if (doc.FindChildElement(L"groupdescription")) tables.groupDescription = doc.GetElementTextAt(doc.GetChildPosition());
    for (int table = kTableOther; table <= kTable64; ++table) {
      // Back to the group's first child: leaving and entering the group again resets the child position.
      doc.LeaveElement();
      doc.EnterElement();
      if (!doc.FindChildElement(kSections[table - 1])) continue;
      doc.EnterElement();
      while (doc.FindChildElement(L"item")) {
        doc.EnterElement();
        DLL_RESULT_DATA_EX record;
        ReadDllResultItem(doc, record);
        tables.Table(table).push_back(record);
        doc.LeaveElement();
      }
      doc.LeaveElement();
    }
    doc.LeaveElement();
  }
}

// Returns FALSE with ERROR_INVALID_PARAMETER for fewer than two rows. The stable sort keeps the
// reply's order among rows of equal order.
BOOL SortDllResultsByOrder(std::vector<DLL_RESULT_DATA_EX>& table) {
  if (table.size() < 2) {
    win::SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::stable_sort(table.begin(), table.end(),
                   [](const DLL_RESULT_DATA_EX& a, const DLL_RESULT_DATA_EX& b) { return a.order < b.order; });
  return TRUE;
}

// The sort's result is ignored, since short tables need no sorting. On a 32-bit system the 64-bit
// rows are discarded, and the preference is then 64-bit, then 32-bit, then other.
void ChooseRecommended(DllDetailTables& tables, bool win64) {
  for (int table = kTableOther; table <= kTable64; ++table) SortDllResultsByOrder(tables.Table(table));
  if (!win64) tables.b64.clear();
  tables.recommendedTable = kTableOther;
  if (!tables.b64.empty()) {
    tables.recommendedTable = kTable64;
  } else if (!tables.b32.empty()) {
    tables.recommendedTable = kTable32;
  }
}

// Returns the two tables that were not recommended, in a fixed order; the first one fills install
// slot 1.
std::array<int, 2> OtherTables(int recommendedTable) {
  if (recommendedTable == kTable32) return {kTableOther, kTable64};
  if (recommendedTable == kTable64) return {kTableOther, kTable32};
  return {kTable32, kTable64};
}

// Matches against the recommended table's first row, which has the lowest order after sorting. For
// example, if that row's order is 3, every row of order 3 in the other two tables is returned.
std::vector<DllRowRef> SameOrderRows(const DllDetailTables& tables) {
  std::vector<DllRowRef> rows;
  const auto& recommended = tables.Table(tables.recommendedTable);
  if (recommended.empty()) return rows;
  const int order = recommended.front().order;
  for (int table : OtherTables(tables.recommendedTable)) {
    const auto& records = tables.Table(table);
    for (size_t i = 0; i < records.size(); ++i)
      if (records[i].order == order) rows.push_back({table, static_cast<int>(i), &records[i]});
  }
  return rows;
}

// Returns every row, 32-bit first, then 64-bit, then other. The pointers stay valid only while the
// tables are not changed.
std::vector<DllRowRef> AlternativeRows(const DllDetailTables& tables) {
  std::vector<DllRowRef> rows;
  for (int table : {kTable32, kTable64, kTableOther}) {
    const auto& records = tables.Table(table);
    for (size_t i = 0; i < records.size(); ++i) rows.push_back({table, static_cast<int>(i), &records[i]});
  }
  return rows;
}

// For example, osname "Windows 10" with bits "64" gives "Windows 10, x64".
std::wstring DllSystemText(const DLL_RESULT_DATA_EX& record) { return record.osname + L", x" + record.bits; }

// listing picks which wording is used for the 64-bit line.
std::wstring SameOrderLogLine(int table, bool listing) {
  if (table == kTableOther) return L"Alternate DLL with same order fount in other too. Checksum - ";
  if (table == kTable32) return L"Alternate DLL with same order fount in 32 bit too. Checksum - ";
  return listing ? L"Alternate DLL with same order fount in 64bit too. Checksum - "
                 : L"Alternate DLL with same order fount in 64 bit too. Checksum - ";
}

// Slot 0 takes the recommended first row. Same-order rows from others[0] go to slot 1 and those
// from others[1] to slot 2. A later match from the same table overwrites an earlier one, so each
// slot holds the last match. All three slots stay empty when the recommended table is empty.
std::array<DLL_RESULT_DATA_EX, 3> RecommendedInstallSet(const DllDetailTables& tables) {
  std::array<DLL_RESULT_DATA_EX, 3> set;
  const auto& recommended = tables.Table(tables.recommendedTable);
  if (recommended.empty()) return set;
  set[0] = recommended.front();
  WriteLogLine(L"Recommended DLL selected to download. Checksum - " + set[0].hash);
  const std::array<int, 2> others = OtherTables(tables.recommendedTable);
  for (const DllRowRef& row : SameOrderRows(tables)) {
    WriteLogLine(SameOrderLogLine(row.table, false) + row.record->hash);
    set[row.table == others[0] ? 1 : 2] = *row.record;
  }
  return set;
}
