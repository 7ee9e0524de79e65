/*
 * Tests drive the download queue (its lock, reset, add, option and run calls) and TestConnection
 * against a local service double, whose address comes from the MENDRIX_SERVICE_URL variable or,
 * when that is unset, from the product's registry key in the test prefix. Run performs the whole
 * lock, reset, add, option and run sequence and returns RunDownloads' result. In these tests that
 * result is 1 when every queued file landed and 0 when any did not. Folder and Content then
 * inspect the host side of the prefix's C:\dl, and the double's request log shows what was
 * actually asked for.
 */
#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include <gtest/gtest.h>

#include "dllfix/DownloadQueue.h"
#include "platform/base/FileIO.h"
#include "platform/base/Text.h"
#include "support/ServiceDouble.h"
#include "support/TestPrefix.h"

namespace fs = std::filesystem;
using mxtest::ServiceDouble;

namespace {

class DownloadQueueTest : public ::testing::Test {
 protected:
  // The folder must exist even in tests that expect it empty, since Folder's directory_iterator
  // throws on a missing path.
  void SetUp() override { fs::create_directories(prefix_.hostPath(L"C:\\dl")); }
  // Unsetting here keeps a service address from leaking into the next test, where TestConnection
  // would otherwise find one.
  void TearDown() override { unsetenv("MENDRIX_SERVICE_URL"); }

  // The overwrite flag 1 lets a test switch from a live double to a refusing port within one test.
  void UseService(const std::string& url) { setenv("MENDRIX_SERVICE_URL", url.c_str(), 1); }
  void UseService(const ServiceDouble& service) { UseService(service.url()); }

  // One whole sequence, as the callers run it.
  int Run(const std::vector<std::pair<std::string, std::string>>& files) {
    // The lock covers reset, queueing and the run, and is released only when Run returns.
    DownloadQueueLock lock;
    ResetDownloads();
    for (const auto& [url, target] : files) AddDownload(url.c_str(), target.c_str());
    SetDownloadOption("hidden", "1");
    return RunDownloads(0);
  }

  std::vector<std::string> Folder() const {
    std::vector<std::string> names;
    // Only file names are kept, so expectations do not depend on the temporary host path.
    for (const auto& e : fs::directory_iterator(prefix_.hostPath(L"C:\\dl"))) names.push_back(e.path().filename());
    // directory_iterator gives no fixed order, so the names are sorted before they are compared.
    std::sort(names.begin(), names.end());
    return names;
  }

  std::string Content(const std::wstring& path) const {
    std::string s;
    // The read's result is ignored: a missing file yields an empty string and fails the comparison
    // instead of aborting.
    mx::ReadWholeFile(prefix_.hostPath(path), s);
    return s;
  }

  mxtest::TestPrefix prefix_;
};

}  // namespace

TEST_F(DownloadQueueTest, ThreeQueuedFilesLandAndTheLogShowsTheirRequests) {
  ServiceDouble service(R"({"routes": [
    {"path": "/f/a.dll", "body": "A"}, {"path": "/f/b.dll", "body": "B"}, {"path": "/c", "body": "C"}]})");
  UseService(service);
  const std::string u = service.url();
  EXPECT_EQ(Run({{u + "/f/a.dll", "C:\\dl\\a.dll"}, {u + "/f/b.dll?v=2&x=%41", "C:\\dl\\b.dll"},
                 {u + "/c?q", "C:\\DL\\c.bin"}}),
            1);
  EXPECT_EQ(Folder(), (std::vector<std::string>{"a.dll", "b.dll", "c.bin"}));
  EXPECT_EQ(Content(L"C:\\dl\\b.dll"), "B");
  const auto log = service.requests();
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log[0].path, "/f/a.dll");
  EXPECT_EQ(log[1].path, "/f/b.dll");
  // The query reaches the service verbatim: "%41" is not decoded, and path and query are logged
  // apart.
  EXPECT_EQ(log[1].query, "v=2&x=%41");
  EXPECT_EQ(log[2].query, "q");
}

TEST_F(DownloadQueueTest, AFailedFileFailsTheRunAndLeavesNoneOfItsFiles) {
  ServiceDouble service(R"({"routes": [
    {"path": "/good", "body": "G"}, {"path": "/e500", "status": 500},
    {"path": "/tofile", "headers": {"Location": "file:///etc/hostname"}}]})");
  UseService(service);
  const std::string u = service.url();
  // Each bad file is queued behind a good one, and the empty folder shows that the good file is
  // removed as well when the run fails; "/missing" has no route, so the double answers 404.
  for (const std::string bad : {"/missing", "/e500", "/tofile"}) {
    EXPECT_EQ(Run({{u + "/good", "C:\\dl\\g"}, {u + bad, "C:\\dl\\b"}}), 0) << bad;
    EXPECT_TRUE(Folder().empty()) << bad;
  }
  EXPECT_EQ(Run({{"file:///etc/hostname", "C:\\dl\\h"}}), 0);
  // A target in a folder that does not exist fails the run even though the download itself
  // succeeds.
  EXPECT_EQ(Run({{u + "/good", "C:\\no such folder\\g"}}), 0);
  EXPECT_TRUE(Folder().empty());

  // A port that refuses every connection for the test's whole life: a stopped double's could be given to
  // another test's double meanwhile.
  const mxtest::RefusingPort refusing;
  UseService(refusing.url());
  EXPECT_EQ(Run({{refusing.url() + "/good", "C:\\dl\\g"}}), 0);
  EXPECT_TRUE(Folder().empty());
}

TEST_F(DownloadQueueTest, TestConnectionFollowsTheService) {
  ServiceDouble service(R"({"routes": []})");
  UseService(service);
  // Any HTTP answer counts, so an empty route table still proves the service reachable.
  EXPECT_NE(TestConnection(), 0);  // a 404 is an answer: the service is there
  const mxtest::RefusingPort refusing;
  UseService(refusing.url());
  EXPECT_EQ(TestConnection(), 0);
}

TEST_F(DownloadQueueTest, WithoutAServiceNothingIsRequested) {
  ServiceDouble service(R"({"routes": [{"path": "*", "body": "x"}]})");
  // No variable is set and the fresh prefix has no key, so there is no service at all.
  EXPECT_EQ(TestConnection(), 0);
  EXPECT_EQ(Run({{service.url() + "/x", "C:\\dl\\x"}}), 0);
  // A configured address that is not a web address counts as none.
  UseService("file://" + service.url());
  EXPECT_EQ(TestConnection(), 0);
  EXPECT_TRUE(service.requests().empty());
  EXPECT_TRUE(Folder().empty());
}

TEST_F(DownloadQueueTest, TheProductKeyNamesTheServiceWhenTheEnvironmentDoesNot) {
  ServiceDouble service(R"({"routes": []})");
  // The registry value ends in "/", and the single probe request goes to exactly that root path.
  prefix_.import32(L"[HKEY_LOCAL_MACHINE\\Software\\Tarvolen\\Mendrix\\Version 1.0]\n\"ServiceURL\"=\"" +
                   mx::Utf8ToWide(service.url()) + L"/\"\n");
  EXPECT_NE(TestConnection(), 0);
  ASSERT_EQ(service.requests().size(), 1u);
  EXPECT_EQ(service.requests()[0].path, "/");
}

TEST_F(DownloadQueueTest, RedirectsAreFollowedOnlyWithinTheServiceHost) {
  ServiceDouble elsewhere(R"({"routes": [{"path": "*", "body": "foreign"}]})");
  const std::string foreign = "http://localhost:" + std::to_string(elsewhere.port()) + "/x.dll";
  ServiceDouble service(R"({"routes": [{"path": "/real.dll", "body": "MZ"},
    {"path": "/same", "headers": {"Location": "/real.dll"}},
    {"path": "/away", "headers": {"Location": ")" + foreign + R"("}},
    {"path": "/twice", "headers": {"Location": "/same"}}]})");
  UseService(service);
  const std::string u = service.url();
  // "/twice" takes two hops (/same, then /real.dll), and both targets get the final body.
  EXPECT_EQ(Run({{u + "/same", "C:\\dl\\a.dll"}, {u + "/twice", "C:\\dl\\b.dll"}}), 1);
  EXPECT_EQ(Content(L"C:\\dl\\a.dll"), "MZ");
  EXPECT_EQ(Content(L"C:\\dl\\b.dll"), "MZ");  // not the redirect's own body
  // The Location naming the other double is not followed, the run fails, and no c.dll is left
  // behind.
  EXPECT_EQ(Run({{u + "/away", "C:\\dl\\c.dll"}}), 0);
  EXPECT_EQ(Folder(), (std::vector<std::string>{"a.dll", "b.dll"}));
  EXPECT_TRUE(elsewhere.requests().empty());
}
