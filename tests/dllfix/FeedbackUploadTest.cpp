/*
 * Tests check the feedback report's file name and UploadFeedbackReport against a service double
 * named by MENDRIX_SERVICE_URL. With the fake clock installed, the waits between attempts are
 * recorded in clock_.sleeps() rather than slept. Serve wraps the routes in a route table, points
 * the variable at the new double, and returns it so it outlives the calls. In these tests an
 * upload gives 1 on a success and 0 after four failures, with three waits of 1024 between them. It
 * also gives 0 at once after a redirect to another host.
 */
#include <cstdlib>

#include <gtest/gtest.h>

#include "dllfix/FeedbackUpload.h"
#include "platform/base/Clock.h"
#include "support/ServiceDouble.h"
#include "support/TestPrefix.h"

using mxtest::ServiceDouble;

namespace {

// Inside a route's JSON body, the \" pairs become quotes.
constexpr const char* kResponse =
    R"(<?xml version=\"1.0\"?><soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body>)"
    R"(<UploadFeedbackResponse xmlns=\"http://tarvolen.example/ws/\"><UploadFeedbackResult>ok</UploadFeedbackResult>)"
    R"(</UploadFeedbackResponse></soap:Body></soap:Envelope>)";
// A SOAP fault envelope, served with status 200 as well as with 500 to show that a fault counts as
// a failure either way.
constexpr const char* kFault =
    R"(<?xml version=\"1.0\"?><soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body>)"
    R"(<soap:Fault><faultcode>soap:Server</faultcode><faultstring>no</faultstring></soap:Fault></soap:Body></soap:Envelope>)";

class FeedbackUploadTest : public ::testing::Test {
 protected:
  void SetUp() override { mx::SetClock(&clock_); }
  void TearDown() override {
    mx::SetClock(nullptr);
    unsetenv("MENDRIX_SERVICE_URL");
  }
  // The unique_ptr keeps the double alive and its request log readable after the variable is
  // unset.
  std::unique_ptr<ServiceDouble> Serve(const std::string& routes) {
    auto service = std::make_unique<ServiceDouble>("{\"routes\": [" + routes + "]}");
    setenv("MENDRIX_SERVICE_URL", service->url().c_str(), 1);
    return service;
  }

  mxtest::TestPrefix prefix_;
  mx::FakeClock clock_;
};

}  // namespace

// A padded two-word title becomes lowercase with its spaces as underscores, then comes the
// two-digit year with each date and time field underscore-joined, then the tick in lowercase hex:
// 0xBEEF gives "-beef".
TEST(FeedbackReportName, HasNeitherBlanksNorCapitalsAndDiffersByTick) {
  SYSTEMTIME t{};
  t.wYear = 2026, t.wMonth = 3, t.wDay = 7, t.wHour = 9, t.wMinute = 5, t.wSecond = 1;
  EXPECT_EQ(MakeFeedbackReportName(L"  Tarvolen Mendrix ", t, 0xBEEF), L"tarvolen_mendrix26_03_07_09_05_01-beef.xml");
  EXPECT_NE(MakeFeedbackReportName(L"X", t, 1), MakeFeedbackReportName(L"X", t, 2));
}

TEST_F(FeedbackUploadTest, FirstAttemptSendsTheSoapCall) {
  auto service = Serve(std::string(R"({"path": "/ws/MiscService.asmx", "method": "POST", "body": ")") + kResponse + "\"}");
  EXPECT_EQ(UploadFeedbackReport(L"<sf_feedback><content>a & b</content></sf_feedback>"), 1);
  // There is no wait before the first attempt.
  EXPECT_TRUE(clock_.sleeps().empty());
  const auto log = service->requests();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].method, "POST");
  // The double logs header names in lowercase.
  EXPECT_EQ(log[0].headers.at("soapaction"), "\"http://tarvolen.example/ws/UploadFeedback\"");
  EXPECT_EQ(log[0].headers.at("content-type"), "text/xml; charset=utf-8");
  const std::string& body = log[0].body;
  EXPECT_NE(body.find("xmlns:soapenc=\"http://schemas.xmlsoap.org/soap/encoding/\""), std::string::npos);
  // The report is escaped once as text: "&" becomes "&amp;" and "<" becomes "&lt;".
  EXPECT_NE(body.find("<snp:UploadFeedback xmlns:snp=\"http://tarvolen.example/ws/\"><snp:input>"
                      "&lt;sf_feedback&gt;&lt;content&gt;a &amp; b&lt;/content&gt;&lt;/sf_feedback&gt;</snp:input>"
                      "<snp:filename>"),
            std::string::npos);
  // The soapenc namespace is declared, but no encodingStyle attribute is sent.
  EXPECT_EQ(body.find("encodingStyle"), std::string::npos);
}

TEST_F(FeedbackUploadTest, FaultsAndErrorsAreFailedAttemptsUntilOneSucceeds) {
  // Each "times": 1 route answers once, in order: a 500 fault, a 200 fault, a 200 HTML page, then
  // the success. That makes three failures and success on the fourth request.
  auto service = Serve(std::string(R"({"path": "*", "status": 500, "times": 1, "body": ")") + kFault + "\"}, " +
                       R"({"path": "*", "status": 200, "times": 1, "body": ")" + kFault + "\"}, " +
                       R"({"path": "*", "status": 200, "times": 1, "body": "<html>hello</html>"}, )" +
                       R"({"path": "*", "body": ")" + kResponse + "\"}");
  EXPECT_EQ(UploadFeedbackReport(L"r"), 1);
  EXPECT_EQ(service->requests().size(), 4u);
  // One 1024 wait follows each failed attempt.
  EXPECT_EQ(clock_.sleeps(), (std::vector<std::uint32_t>{1024, 1024, 1024}));
}

TEST_F(FeedbackUploadTest, FourFailuresGiveZero) {
  auto service = Serve(std::string(R"({"path": "*", "status": 500, "body": ")") + kFault + "\"}");
  EXPECT_EQ(UploadFeedbackReport(L"r"), 0);
  EXPECT_EQ(service->requests().size(), 4u);
  // There is no wait after the fourth and final failure.
  EXPECT_EQ(clock_.sleeps(), (std::vector<std::uint32_t>{1024, 1024, 1024}));

  // Without a service nothing leaves the machine; the attempts still fail in their time.
  unsetenv("MENDRIX_SERVICE_URL");
  EXPECT_EQ(UploadFeedbackReport(L"r"), 0);
  // The request count is unchanged: with the variable unset, the earlier double is not contacted.
  EXPECT_EQ(service->requests().size(), 4u);
}

// A redirect away from the service is refused and not asked again: the report goes nowhere else, and the form
// learns of the failure at once instead of after three more attempts.
TEST_F(FeedbackUploadTest, ARedirectToAnotherHostIsRefusedOnceAndForAll) {
  ServiceDouble elsewhere(R"({"routes": [{"path": "*", "body": "taken"}]})");
  const std::string foreign = "http://localhost:" + std::to_string(elsewhere.port()) + "/ws/MiscService.asmx";
  // The 307 points at the other double, which is never asked, and no wait or retry follows.
  auto service = Serve(R"({"path": "*", "status": 307, "headers": {"Location": ")" + foreign + R"("}})");
  EXPECT_EQ(UploadFeedbackReport(L"r"), 0);
  EXPECT_EQ(service->requests().size(), 1u);
  EXPECT_TRUE(clock_.sleeps().empty());
  EXPECT_TRUE(elsewhere.requests().empty());
}
