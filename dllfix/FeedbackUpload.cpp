/*
 * Sends the feedback report as one UploadFeedback SOAP call. UploadFeedbackReport makes the
 * upload's file name once. It then calls TryUploadFeedback for each proxy and address combination
 * in turn, stopping at the first success or at a refused redirect. Each attempt posts the envelope
 * from MakeUploadFeedbackEnvelope and counts as success only when the answer has status 200 and
 * its first body element, found by FirstBodyElement's plain text scan, is UploadFeedbackResponse.
 */
#include "dllfix/FeedbackUpload.h"

#include <cctype>
#include <cwchar>
#include <iterator>

#include "app/AppLog.h"
#include "app/LocalizedStrings.h"
#include "app/ServiceAddress.h"
#include "app/XmlEscape.h"
#include "platform/base/Text.h"
#include "platform/http/Http.h"
#include "platform/system/Time.h"
#include "platform/win/Sync.h"

namespace {

// The address the service proxy is made with, and the one an attempt with "set address" assembles itself.
// Both are paths on the one configured service.
constexpr const wchar_t* kDefaultServicePath = L"/ws/MiscService.asmx";
constexpr const wchar_t* kEndpointPath = L"/ws/MiscService.asmx";

// The text is XML-escaped as wide characters first, then turned into UTF-8 for the request body.
std::string Escaped(const std::wstring& text) { return mx::WideToUtf8(EscapeXmlText(text, false)); }

// The local name of the first element inside soap:Body of an answer; "" when there is none.
std::string FirstBodyElement(const std::string& answer) {
  // The scan accepts a prefixed ":Body" or an unprefixed "<Body". It then takes the first '<'
  // after that tag's '>'. A missing '>' yields npos and so an empty result.
  size_t body = answer.find(":Body");
  if (body == std::string::npos) body = answer.find("<Body");
  if (body == std::string::npos) return {};
  const size_t open = answer.find('<', answer.find('>', body));
  // A closing tag right after Body means the body is empty, and the function returns "".
  if (open == std::string::npos || open + 1 >= answer.size() || answer[open + 1] == '/') return {};
  size_t end = open + 1;
  // The name ends at whitespace, '>' or '/'. So "<x:UploadFeedbackResponse xmlns=...>" gives
  // "x:UploadFeedbackResponse", and the prefix is dropped below.
  while (end < answer.size() && !std::isspace(static_cast<unsigned char>(answer[end])) && answer[end] != '>' &&
         answer[end] != '/')
    ++end;
  std::string name = answer.substr(open + 1, end - open - 1);
  const size_t colon = name.find(':');
  return colon == std::string::npos ? name : name.substr(colon + 1);
}

}  // namespace

std::wstring MakeFeedbackReportName(const std::wstring& title, const SYSTEMTIME& local, DWORD tickCount) {
  // Each number is at most five digits, so the stamp needs fewer than 50 characters and 64 is
  // enough.
  wchar_t stamp[64];
  std::swprintf(stamp, 64, L"%02u_%02u_%02u_%02u_%02u_%02u-%lx.xml", local.wYear % 100u, unsigned{local.wMonth},
                unsigned{local.wDay}, unsigned{local.wHour}, unsigned{local.wMinute}, unsigned{local.wSecond},
                static_cast<unsigned long>(tickCount));
  std::wstring name = mx::Trim(mx::Trim(title) + stamp);
  // Blanks anywhere, including inside the title, become '_'. For example, tick count 0xAB ends the
  // name in "-ab.xml" after lower-casing.
  for (wchar_t& c : name)
    if (c == L' ') c = L'_';
  return mx::ToLower(name);
}

std::string MakeUploadFeedbackEnvelope(const std::wstring& input, const std::wstring& filename) {
  return std::string("<?xml version=\"1.0\" encoding=\"utf-8\"?>") +
         "<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\""
         " xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\""
         " xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\""
         " xmlns:soapenc=\"http://schemas.xmlsoap.org/soap/encoding/\">"
         "<soap:Body><snp:UploadFeedback xmlns:snp=\"" + kMiscServiceNamespace + "\">"
         "<snp:input>" + Escaped(input) + "</snp:input>"
         "<snp:filename>" + Escaped(filename) + "</snp:filename>"
         "</snp:UploadFeedback></soap:Body></soap:Envelope>";
}

int TryUploadFeedback(BOOL useBrowserProxy, const std::wstring& report, const std::wstring& name, BOOL setAddress,
                      bool* redirectRefused) {
  // The flag is cleared first, so it reads false when the function returns before any request, as
  // with an empty address.
  if (redirectRefused) *redirectRefused = false;
  const std::wstring address = MakeServiceUrl(setAddress ? kEndpointPath : kDefaultServicePath);
  if (address.empty()) return 0;
  mx::http::Options options;
  options.connectTimeoutMs = 10000;
  options.totalTimeoutMs = 30000;
  // The answer is capped at 1 MiB (1 << 20 bytes).
  options.maxBytes = 1 << 20;
  if (useBrowserProxy) options.proxy = mx::http::ProxyFromInternetSettings();
  mx::http::Request request;
  request.method = "POST";
  request.url = mx::WideToUtf8(address);
  request.headers = {"Content-Type: text/xml; charset=utf-8",
                     std::string("SOAPAction: \"") + kMiscServiceNamespace + "UploadFeedback\""};
  request.body = MakeUploadFeedbackEnvelope(report, name);
  const mx::http::Result result = mx::http::Send(request, options);
  // The flag is copied whether or not the attempt succeeded, so the caller can stop retrying.
  if (redirectRefused) *redirectRefused = result.redirectRefused;
  // A fault comes back as the body's first element, usually with status 500: the exchange worked, the call not.
  if (result.ok() && result.status == 200 && FirstBodyElement(result.body) == "UploadFeedbackResponse") return 1;
  // A fault answered with status 500 and no transport error is logged as "status 500".
  WriteLogLine(L"Feedback upload attempt failed: " +
               mx::Utf8ToWide(result.error.empty() ? "status " + std::to_string(result.status) : result.error));
  return 0;
}

int UploadFeedbackReport(const std::wstring& report) {
  try {
    SYSTEMTIME now;
    win::GetLocalTime(&now);
    // The name is made once, so every attempt uploads under the same file name.
    const std::wstring name = MakeFeedbackReportName(GetAppTitle(), now, win::GetTickCount());
    const struct {
      BOOL proxy;
      BOOL address;
    } kAttempts[] = {{FALSE, FALSE}, {TRUE, FALSE}, {FALSE, TRUE}, {TRUE, TRUE}};
    // The first attempt runs at once. Each later one waits 1024 ms, which gives at most three
    // pauses.
    for (size_t i = 0; i < std::size(kAttempts); ++i) {
      if (i > 0) win::Sleep(1024);
      bool refused = false;
      if (TryUploadFeedback(kAttempts[i].proxy, report, name, kAttempts[i].address, &refused) > 0) return 1;
      // The service sent the report elsewhere: asking again, with or without the proxy, would be sent there too.
      if (refused) {
        WriteLogLine(L"Feedback upload ended: the service redirected it to another address, which is not followed");
        return 0;
      }
    }
  } catch (...) {
  }
  return 0;
}
