/*
 * Tests of the HTTP client run against local service doubles that record every request they
 * receive. Send and DownloadToFile are checked for what reaches the service, for when a download
 * may replace its target file, for the rule that redirects stay within their origin, and for a
 * refused connection. Further tests cover URL checks, percent-encoding, the proxy read from a test
 * prefix's Internet Settings, and URLDownloadToFile's error codes when it writes to a Windows
 * path. Each test builds its own doubles, folders and prefix, so no state passes from one test to
 * the next.
 */
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>

#include <gtest/gtest.h>

#include "platform/base/FileIO.h"
#include "platform/base/Text.h"
#include "platform/http/Http.h"
#include "platform/http/UrlMon.h"
#include "support/ServiceDouble.h"
#include "support/TestPrefix.h"

namespace fs = std::filesystem;
using mxtest::ServiceDouble;

namespace {

// What is left in a folder after a transfer: part files must never stay behind.
std::vector<std::string> FolderEntries(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  // Sorted so that comparing with an expected list does not depend on the order in which the
  // directory is iterated.
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace

TEST(Http, GetAndPostReachTheServiceAsSent) {
  ServiceDouble service(R"({"routes": [
    {"path": "/a", "method": "GET", "body": "hello"},
    {"path": "/p", "method": "POST", "status": 201, "body": "made"}]})");
  mx::http::Request get;
  // The query holds an already encoded "%20", and the log must show it unchanged, so the client
  // neither decodes nor re-encodes a query.
  get.url = service.url() + "/a?x=1&y=%20";
  auto r = mx::http::Send(get);
  EXPECT_TRUE(r.ok());
  EXPECT_EQ(r.body, "hello");

  mx::http::Request post;
  post.method = "POST";
  post.url = service.url() + "/p";
  post.headers = {"Content-Type: application/octet-stream"};
  // The length 5 is given explicitly because the literal holds a NUL; the logged body must match
  // all five bytes, so the body travels as bytes and not as a C string.
  post.body = std::string("a\0b\r\n", 5);
  r = mx::http::Send(post);
  EXPECT_TRUE(r.ok());
  EXPECT_EQ(r.status, 201);

  const auto log = service.requests();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0].method, "GET");
  EXPECT_EQ(log[0].path, "/a");
  EXPECT_EQ(log[0].query, "x=1&y=%20");
  EXPECT_EQ(log[1].method, "POST");
  EXPECT_EQ(log[1].body, post.body);
  // The log keys headers in lower case, so the header sent as "Content-Type" is found under
  // "content-type".
  EXPECT_EQ(log[1].headers.at("content-type"), "application/octet-stream");
}

TEST(Http, DownloadReplacesTheTargetOnlyForAWholeSuccessfulAnswer) {
  ServiceDouble service(R"({"routes": [
    {"path": "/ok", "body": "new content"},
    {"path": "/err", "status": 500, "body": "oops"},
    {"path": "/big", "body": "0123456789abcdef"},
    {"path": "/slow", "delay": 3, "body": "late"},
    {"path": "/tofile", "headers": {"Location": "file:///etc/hostname"}},
    {"path": "/toother", "headers": {"Location": "/ok"}}]})");
  mxtest::TempDir dir;
  const fs::path target = dir.path() / "t.bin";
  // Each fetch first rewrites the target as "old", so every case starts from the same file. A path
  // without ':' is taken relative to the double, and anything else (a file: URL) is used as it
  // stands. The folder check after each transfer makes sure no part file stays behind, whether the
  // transfer succeeded or failed.
  auto fetch = [&](const std::string& path, mx::http::Options options = {}) {
    mx::WriteFileAtomic(target, "old");
    mx::http::Request request;
    request.url = path.find(':') == std::string::npos ? service.url() + path : path;
    auto result = mx::http::DownloadToFile(request, target.string(), options);
    std::string content;
    mx::ReadWholeFile(target, content);
    EXPECT_EQ(FolderEntries(dir.path()), std::vector<std::string>{"t.bin"}) << path;
    return std::make_pair(result.ok(), content);
  };
  EXPECT_EQ(fetch("/ok"), std::make_pair(true, std::string("new content")));
  // /toother redirects to /ok on the same origin, so the redirect is followed and the target takes
  // /ok's body.
  EXPECT_EQ(fetch("/toother"), std::make_pair(true, std::string("new content")));
  // No route matches /missing, so the transfer fails and the old content stays.
  EXPECT_EQ(fetch("/missing"), std::make_pair(false, std::string("old")));
  EXPECT_EQ(fetch("/err"), std::make_pair(false, std::string("old")));
  // A redirect to a file: URL is refused like any other change of origin, and the target is left
  // untouched.
  EXPECT_EQ(fetch("/tofile"), std::make_pair(false, std::string("old")));
  EXPECT_EQ(fetch("file:///etc/hostname"), std::make_pair(false, std::string("old")));
  mx::http::Options small;
  small.maxBytes = 8;
  // The 16-byte body is larger than maxBytes (8), so nothing is written even though the answer was
  // successful.
  EXPECT_EQ(fetch("/big", small), std::make_pair(false, std::string("old")));
  mx::http::Options hurried;
  hurried.totalTimeoutMs = 500;
  // The route answers only after its delay, which is longer than the 500 ms total timeout, so the
  // transfer fails and the old file stays.
  EXPECT_EQ(fetch("/slow", hurried), std::make_pair(false, std::string("old")));
  // The file: URL never reached the double; the refused redirect did, once.
  for (const auto& request : service.requests()) EXPECT_NE(request.path, "/etc/hostname");
}

// A redirect is followed only within the origin it starts from (scheme, host and port), with the request's own
// method and body; anything else fails the transfer before a request goes elsewhere.
TEST(Http, RedirectsStayWithinTheOriginAndKeepTheMethod) {
  ServiceDouble otherHost(R"({"routes": [{"path": "*", "body": "foreign"}]})", 60, "127.0.0.2");
  ServiceDouble otherPort(R"({"routes": [{"path": "*", "body": "foreign"}]})");
  const std::string otherHostPort = otherHost.url().substr(7);
  // {base} and {authority} are filled with this double's own URL and host:port, as the followed
  // /absolute case shows.
  ServiceDouble service(R"({"routes": [
    {"path": "/final", "method": "GET", "body": "got"},
    {"path": "/final", "method": "HEAD"},
    {"path": "/final", "method": "POST", "body": "posted"},
    {"path": "/relative", "headers": {"Location": "/final"}},
    {"path": "/absolute", "headers": {"Location": "{base}/final"}},
    {"path": "/chain", "status": 301, "headers": {"Location": "{base}/relative"}},
    {"path": "/kept", "status": 307, "headers": {"Location": "/final"}},
    {"path": "/seeother", "status": 303, "headers": {"Location": "/final"}},
    {"path": "/loop", "headers": {"Location": "/loop"}},
    {"path": "/host", "status": 307, "headers": {"Location": ")" + otherHost.url() + R"(/x"}, "body": "moved"},
    {"path": "/userinfo", "headers": {"Location": "{base}@)" + otherHostPort + R"(/x"}},
    {"path": "/port", "headers": {"Location": ")" + otherPort.url() + R"(/x"}},
    {"path": "/scheme", "headers": {"Location": "https://{authority}/final"}},
    {"path": "/file", "headers": {"Location": "file:///etc/hostname"}}]})");
  struct Case {
    const char* method;
    const char* path;
    bool followed;  // else refused
    const char* body;
  };
  // HEAD is followed but yields an empty body. POST to /seeother is refused because a 303 would
  // change the method, while GET to /seeother is followed.
  const Case kCases[] = {
      {"GET", "/relative", true, "got"},       {"GET", "/absolute", true, "got"},
      {"GET", "/chain", true, "got"},          {"HEAD", "/relative", true, ""},
      {"POST", "/relative", true, "posted"},   {"POST", "/kept", true, "posted"},
      {"GET", "/seeother", true, "got"},       {"POST", "/seeother", false, ""},
      {"GET", "/loop", false, ""},             {"POST", "/host", false, ""},
      {"GET", "/userinfo", false, ""},         {"GET", "/port", false, ""},
      {"GET", "/scheme", false, ""},           {"GET", "/file", false, ""},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.method) + " " + c.path);
    mx::http::Request request;
    request.method = c.method;
    request.url = service.url() + c.path;
    // Only POSTs carry a body, so the log can show that the same body reached the redirect's
    // target.
    if (request.method == "POST") request.body = "report";
    const auto r = mx::http::Send(request);
    EXPECT_EQ(r.ok(), c.followed);
    EXPECT_EQ(r.redirectRefused, !c.followed);
    EXPECT_EQ(r.body, c.body);  // a refused redirect's own body is not handed back either
  }
  // A refused redirect must fail before any request goes out, so the foreign doubles stay
  // untouched.
  EXPECT_TRUE(otherHost.requests().empty());
  EXPECT_TRUE(otherPort.requests().empty());
  std::map<std::string, int> arrived;
  for (const auto& request : service.requests()) {
    ++arrived[request.method + " " + request.path];
    if (request.method == "POST") {
      EXPECT_EQ(request.body, "report") << request.path;
    }
  }
  // The two POSTs that arrive come from /relative and /kept (307).
  EXPECT_EQ(arrived["POST /final"], 2) << "a POST goes on as a POST, and never after a 303";
  // The four GETs come from /relative, /absolute, /chain (via /relative) and /seeother.
  EXPECT_EQ(arrived["GET /final"], 4);
  // The first request plus five followed redirects make six arrivals at /loop.
  EXPECT_EQ(arrived["GET /loop"], 6) << "five redirects followed, the sixth refused";
}

TEST(Http, RefusedConnectionHasNoStatus) {
  // Nothing answers on this port, so the failure carries an error text but no HTTP status.
  const mxtest::RefusingPort refusing;
  const std::string url = refusing.url() + "/x";
  mx::http::Request request;
  request.url = url;
  const auto r = mx::http::Send(request);
  EXPECT_FALSE(r.ok());
  EXPECT_EQ(r.status, 0);
  EXPECT_FALSE(r.error.empty());
}

TEST(Http, UrlTexts) {
  struct Case {
    const char* url;
    bool http;
  };
  const Case kCases[] = {{"http://a", true},       {"HTTPS://a/b?c", true}, {"http://", false},
                         {"http:///x", false},     {"file:///etc", false},  {"ftp://a/b", false},
                         {"javascript:x", false},  {"C:\\a.exe", false},    {"", false}};
  for (const auto& c : kCases) EXPECT_EQ(mx::http::IsHttpUrl(c.url), c.http) << c.url;
  // Unreserved characters pass through unchanged. Everything else, space included, becomes %XX in
  // upper-case hex, and UTF-8 is encoded byte by byte.
  EXPECT_EQ(mx::http::PercentEncode("a-b_c.d~"), "a-b_c.d~");
  EXPECT_EQ(mx::http::PercentEncode("C:\\Program Files\\x&y=#1"), "C%3A%5CProgram%20Files%5Cx%26y%3D%231");
  EXPECT_EQ(mx::http::PercentEncode("\xC3\xA9"), "%C3%A9");
}

TEST(Http, ProxyComesOnlyFromEnabledInternetSettings) {
  mxtest::TestPrefix prefix;
  // A fresh prefix has no Internet Settings, which gives an empty proxy.
  EXPECT_EQ(mx::http::ProxyFromInternetSettings(), "");
  prefix.import(LR"(
[HKEY_CURRENT_USER\Software\Microsoft\Windows\CurrentVersion\Internet Settings]
"ProxyEnable"=dword:00000000
"ProxyServer"="proxy.lan:3128"
)");
  // A server that is set but not enabled is not used.
  EXPECT_EQ(mx::http::ProxyFromInternetSettings(), "");
  prefix.import(LR"(
[HKEY_CURRENT_USER\Software\Microsoft\Windows\CurrentVersion\Internet Settings]
"ProxyEnable"=dword:00000001
)");
  // Imports add to the prefix, so enabling the proxy now makes the server set earlier count.
  EXPECT_EQ(mx::http::ProxyFromInternetSettings(), "proxy.lan:3128");
  prefix.import(LR"(
[HKEY_CURRENT_USER\Software\Microsoft\Windows\CurrentVersion\Internet Settings]
"ProxyServer"="ftp=f:21;http=web.lan:8080;https=s:443"
)");
  // A per-protocol list yields only its http= entry.
  EXPECT_EQ(mx::http::ProxyFromInternetSettings(), "web.lan:8080");
}

TEST(UrlMon, DownloadsToAWindowsPath) {
  mxtest::TestPrefix prefix;
  // The file creates C:\data, the folder the downloads write into.
  prefix.createFile(L"C:\\data\\keep.txt", "x");
  ServiceDouble service(R"({"routes": [{"path": "/r.xml", "body": "<r/>"},
    {"path": "/away", "headers": {"Location": "file:///etc/passwd"}}]})");
  const std::wstring base = mx::Utf8ToWide(service.url());
  // The target names the folder as "Data" and the file in upper case, yet it is read back under
  // "data", so Windows paths resolve against the prefix without regard to case.
  EXPECT_EQ(win::URLDownloadToFile(nullptr, (base + L"/r.xml").c_str(), L"C:\\Data\\R.XML", 0, nullptr), S_OK);
  std::string content;
  mx::ReadWholeFile(prefix.hostPath(L"C:\\data\\R.XML"), content);
  EXPECT_EQ(content, "<r/>");
  // Each failure maps to its own HRESULT: a missing resource, a non-HTTP URL, and a redirect that
  // leaves the origin.
  EXPECT_EQ(win::URLDownloadToFile(nullptr, (base + L"/none").c_str(), L"C:\\data\\n.xml", 0, nullptr),
            INET_E_RESOURCE_NOT_FOUND);
  EXPECT_EQ(win::URLDownloadToFile(nullptr, L"file:///etc/passwd", L"C:\\data\\p", 0, nullptr), INET_E_INVALID_URL);
  EXPECT_EQ(win::URLDownloadToFile(nullptr, (base + L"/away").c_str(), L"C:\\data\\p", 0, nullptr),
            INET_E_REDIRECT_FAILED);
  // None of the failed downloads leaves a file behind.
  EXPECT_FALSE(fs::exists(prefix.hostPath(L"C:\\data\\n.xml")));
  EXPECT_FALSE(fs::exists(prefix.hostPath(L"C:\\data\\p")));
}
