/*
 * Writes the results of the last scan as an XML document into the program's data folder and then
 * offers to copy that file into a folder the user picks. Every writer call goes through Steps,
 * which stops at the first failed HRESULT and records one "Error, Method" line naming that call.
 * The nested writers for the document, section, entry and text element all share that one failure
 * string, so an inner failure keeps its own method name. WriteScanLogSection opens a Scanning
 * element that WriteScanLog closes only after the section's entries, so the two must be used in
 * that order. ExportScanLogXml turns the result into an outcome, a log line and a message box.
 */
#include "mainwnd/ScanLogExport.h"

#include <cwchar>

#include "app/AppLog.h"
#include "app/AppPaths.h"
#include "app/AppSettings.h"
#include "app/WriteFailures.h"
#include "app/CategoryTexts.h"
#include "app/LocalizedStrings.h"
#include "app/ProgramVersion.h"
#include "app/ZUNApp.h"
#include "platform/base/SafeFormat.h"
#include "platform/fs/FileApi.h"
#include "platform/shell/FolderPicker.h"
#include "platform/win/MessageBox.h"
#include "scan/Problem.h"
#include "scan/ProblemTexts.h"
#include "scan/ScanManager.h"

namespace {

constexpr UINT kFolderPickerFlags = BIF_DONTGOBELOWDOMAIN | BIF_RETURNFSANCESTORS | BIF_NEWDIALOGSTYLE;  // 0x4A

// Formats a failed call as its method name and the HRESULT as eight hex digits; E_FAIL, for one,
// gives 80004005.
std::wstring FailureLine(const wchar_t* method, HRESULT hr) {
  wchar_t text[160];
  std::swprintf(text, 160, L"Error, Method: %ls, error is %08.8lx", method,
                static_cast<unsigned long>(static_cast<std::uint32_t>(hr)));
  return text;
}

// Runs the writer's calls in order and remembers the first that failed; later calls are not made.
class Steps {
 public:
  explicit Steps(std::wstring* failure) : m_failure(failure) {}
  // Records the first failure only: once m_hr has failed, later results are ignored and the
  // failure text stays as it was.
  Steps& operator()(const wchar_t* method, HRESULT hr) {
    if (FAILED(m_hr)) return *this;
    m_hr = hr;
    // an inner step that failed has said which call it was
    if (FAILED(hr) && m_failure && m_failure->empty()) *m_failure = FailureLine(method, hr);
    return *this;
  }
  template <typename Call>
  Steps& Then(const wchar_t* method, Call call) {
    if (FAILED(m_hr)) return *this;
    return (*this)(method, call());
  }
  HRESULT Result() const { return m_hr; }

 private:
  std::wstring* m_failure;
  HRESULT m_hr = S_OK;
};

// Opens the element, writes the text and closes it. A failure in any of the three is recorded here
// under that call's name, and the caller's Steps keeps it because the failure text is then no
// longer empty.
HRESULT WriteTextElement(XmlWriter& w, const wchar_t* name, const std::wstring& text, std::wstring* failure) {
  return Steps(failure)
      .Then(L"WriteStartElement", [&] { return w.WriteStartElement(name); })
      .Then(L"WriteString", [&] { return w.WriteString(text); })
      .Then(L"WriteFullEndElement", [&] { return w.WriteFullEndElement(); })
      .Result();
}

// An index outside the table gives an empty text, so a category without a name or description
// still gets a section.
std::wstring TextAt(const std::vector<std::wstring>& texts, int index) {
  return index >= 0 && index < static_cast<int>(texts.size()) ? texts[static_cast<size_t>(index)] : std::wstring();
}

// A count of 1 takes the singular IDS_ERROR; 0, 2 and every other count take IDS_ERRORS, so 3
// gives "3 " followed by that plural text.
std::wstring CountText(size_t count) {
  return std::to_wstring(count) + L" " + GetLocalizedString(count == 1 ? L"IDS_ERROR" : L"IDS_ERRORS");
}

void Tell(HWND owner, const std::wstring& text) {
  win::MessageBox(owner, text.c_str(), GetLocalizedString(L"AFX_IDS_APP_TITLE").c_str(), MB_OK);
}

}  // namespace

// Leaves the Scanning element open: the caller writes the entries inside it and closes it with
// WriteFullEndElement.
HRESULT WriteScanLogSection(XmlWriter& writer, const std::wstring& name, const std::wstring& description,
                            const std::wstring& countText, std::wstring* failure) {
  return Steps(failure)
      .Then(L"WriteStartElement", [&] { return writer.WriteStartElement(L"Scanning"); })
      .Then(L"WriteAttributeString", [&] { return writer.WriteAttributeString(L"Section", name); })
      .Then(L"WriteStartElement", [&] { return WriteTextElement(writer, L"Description", description, failure); })
      .Then(L"WriteStartElement", [&] { return WriteTextElement(writer, L"ErrorsInThisSection", countText, failure); })
      .Then(L"WriteWhitespace", [&] { return writer.WriteWhitespace(L"\n"); })
      .Result();
}

// Entry holds the problem's detail 0 and Details its full detail text; EntryDetails is closed
// here, unlike a section.
HRESULT WriteScanLogEntry(const CProblem& problem, XmlWriter& writer, std::wstring* failure) {
  return Steps(failure)
      .Then(L"WriteStartElement", [&] { return writer.WriteStartElement(L"EntryDetails"); })
      .Then(L"WriteStartElement", [&] { return WriteTextElement(writer, L"Entry", problem.GetDetail(0), failure); })
      .Then(L"WriteWhitespace", [&] { return writer.WriteWhitespace(L"\n"); })
      .Then(L"WriteStartElement",
            [&] { return WriteTextElement(writer, L"Details", GetProblemDetailText(&problem), failure); })
      .Then(L"WriteFullEndElement", [&] { return writer.WriteFullEndElement(); })
      .Then(L"WriteWhitespace", [&] { return writer.WriteWhitespace(L"\n"); })
      .Result();
}

// The version is read before any writing so it is ready for KVTVERSION. ScanningDate and
// TotalErrorsFound come from the shared StrLastScan and StrLastScanResults as they stand when the
// export runs.
HRESULT WriteScanLog(const CScanManager* manager, XmlWriter& writer, std::wstring* failure) {
  std::wstring version;
  GetExeFileVersion(version);
  Steps steps(failure);
  steps.Then(L"WriteStartDocument", [&] { return writer.WriteStartDocument(); })
      .Then(L"WriteStartElement", [&] { return writer.WriteStartElement(L"KVTscanlog"); })
      .Then(L"WriteStartElement", [&] { return WriteTextElement(writer, L"KVTVERSION", version, failure); })
      .Then(L"WriteStartElement", [&] { return WriteTextElement(writer, L"ScanningDate", StrLastScan, failure); })
      .Then(L"WriteStartElement",
            [&] { return WriteTextElement(writer, L"TotalErrorsFound", StrLastScanResults, failure); })
      .Then(L"WriteWhitespace", [&] { return writer.WriteWhitespace(L"\n"); });
  // Category masks are single bits 1<<index over 14 positions, so index 3 asks for mask 8, and the
  // same index picks the name and description from the category tables. The loop stops early after
  // a failure, and a null manager writes a root with no sections.
  for (int index = 0; manager && index < 14 && SUCCEEDED(steps.Result()); ++index) {
    const CCategory* category = manager->GetCategory(1u << index);
    // Categories that are missing or hold no problems get no section at all.
    if (!category || category->m_arrProblems.empty()) continue;
    steps.Then(L"WriteStartElement", [&] {
      return WriteScanLogSection(writer, TextAt(g_arrCategoryNames, index), TextAt(g_arrCategoryShortDescriptions, index),
                                 CountText(category->m_arrProblems.size()), failure);
    });
    // Entries after a failed one are passed over by Then, so the loop runs on without writing.
    for (const auto& problem : category->m_arrProblems)
      steps.Then(L"WriteStartElement", [&] { return WriteScanLogEntry(*problem, writer, failure); });
    // Closes the Scanning element that WriteScanLogSection opened.
    steps.Then(L"WriteFullEndElement", [&] { return writer.WriteFullEndElement(); })
        .Then(L"WriteWhitespace", [&] { return writer.WriteWhitespace(L"\n"); });
  }
  // Closes the KVTscanlog root; Flush is the last step and its HRESULT decides the result like any
  // other step's.
  return steps.Then(L"WriteFullEndElement", [&] { return writer.WriteFullEndElement(); })
      .Then(L"WriteEndDocument", [&] { return writer.WriteEndDocument(); })
      .Then(L"Flush", [&] { return writer.Flush(); })
      .Result();
}

// An empty data-folder path fails before any writer exists. Only a complete write sets Written and
// the path. Otherwise the failure text, from Steps or the folder check, goes to the log while the
// user sees a general message.
ScanLogExportOutcome ExportScanLogXml(HWND owner) {
  ScanLogExportOutcome outcome;
  std::wstring path = GetAppDataFolderPath();
  if (path.empty()) {
    outcome.failure = L"Error creating file writer: there is no data folder";
  } else {
    AppendPath(path, kScanLogFileName);
    // The file is replaced whole when the document is complete: a failure leaves the earlier log as it was.
    XmlWriter writer([&path](std::string_view bytes) {
      // The Win32 code is turned into an HRESULT with HRESULT_FROM_WIN32 so that a failed file
      // write fails the writer's step like any other.
      const LONG rc = mx::WriteWinFile(path, bytes);
      return rc == ERROR_SUCCESS ? S_OK : HRESULT_FROM_WIN32(rc);
    });
    // Without an application object the document is still written, with no sections.
    CZUNApp* app = AfxGetZunApp();
    if (SUCCEEDED(WriteScanLog(app ? app->m_pScanManager : nullptr, writer, &outcome.failure))) {
      outcome.kind = ScanLogExportOutcome::Written;
      outcome.path = path;
    }
  }
  if (outcome.kind == ScanLogExportOutcome::NotWritten) {
    WriteLogLine(L"The scan log was not written: " + outcome.failure);
    Tell(owner, GetLocalizedString(L"IDS_EXPORT_LOG_FAILED"));
    return outcome;
  }

  win::BROWSEINFOW info;
  info.hwndOwner = owner;
  info.lpszTitle = kScanLogFolderTitle;
  info.ulFlags = kFolderPickerFlags;
  // Cancelling the picker, or choosing an item with no file-system path, leaves the outcome
  // Written with the data-folder path, which the final message reports.
  const win::ItemIdList item = win::SHBrowseForFolder(&info);
  // Zeroed so the buffer is a valid empty string before the shell call fills it; its 1024
  // characters are passed as its size.
  wchar_t folder[1024] = {};
  if (item && win::SHGetPathFromIDList(item.get(), folder, std::size(folder))) {
    std::wstring copy = folder;
    AppendPath(copy, kScanLogFileName);
    std::string bytes;
    // The copy is written the way the first file was, whole or not at all, over an earlier copy; the folder is the
    // user's, reached through every link on its way as Wine reaches it.
    LONG rc = mx::ReadWinFile(path, bytes);
    // The log is read back from the data folder and written again, so a read failure is reported
    // the same way as a write failure.
    if (rc == ERROR_SUCCESS) rc = mx::WriteWinFile(copy, bytes, mx::Destination::NamedByUser);
    if (rc == ERROR_SUCCESS) {
      outcome.kind = ScanLogExportOutcome::CopiedToFolder;
      outcome.path = copy;
    } else {
      // outcome.path still names the data-folder file here, and the not-copied message is
      // formatted with it.
      outcome.kind = ScanLogExportOutcome::NotCopied;
      WriteLogLine(L"The scan log could not be copied to " + copy + L": " + WriteErrorText(rc));
    }
  }
  // Written and CopiedToFolder both take the saved message, each with its own path.
  Tell(owner, mx::SafeFormat(GetLocalizedString(outcome.kind == ScanLogExportOutcome::NotCopied
                                                    ? L"IDS_EXPORT_LOG_NOT_COPIED"
                                                    : L"IDS_EXPORT_LOG_SAVED"),
                             {outcome.path}));
  return outcome;
}
