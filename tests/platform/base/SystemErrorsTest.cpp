/*
 * Tests the table of system error messages against the codes the platform declares. kDeclared uses
 * MX_CODE to pair each code's spelled name with its compiled value. The first test looks each name
 * up in SystemErrorTable and compares the numbers. The second reads the platform's .h and .cpp
 * files as text and finds declared error constants and SetLastError calls with decimal numbers;
 * each must have a message, and each declared name must also be in kDeclared. The third looks up
 * raw numbers through SystemErrorText, including HRESULTs built from Win32 codes and codes with no
 * message.
 */
#include "platform/base/SystemErrors.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <string>
#include <string_view>

// Every header of the platform that declares error codes.
#include "platform/base/WinTypes.h"
#include "platform/fs/FileApi.h"
#include "platform/fs/FsInternal.h"
#include "platform/http/UrlMon.h"
#include "platform/shell/VersionInfo.h"
#include "platform/system/Environment.h"
#include "platform/system/Privileges.h"
#include "platform/system/RestorePoint.h"
#include "platform/system/ServiceControl.h"
#include "platform/taskschd/TaskService.h"
#include "platform/taskschd/WorkItems.h"
#include "platform/web/PageScript.h"
#include "platform/win/WinDefs.h"

namespace {

// One declared code: its name as written in kDeclared and its value from the headers.
struct Declared {
  const char* name;
  std::uint32_t code;
};
// #c keeps the argument as written, so web::E_PENDING gives "web::E_PENDING" and Unqualified must
// strip it. The cast makes a negative LONG HRESULT compare by its bits, e.g. E_FAIL as 0x80004005.
#define MX_CODE(c) Declared{#c, static_cast<std::uint32_t>(c)}

// The codes as the headers define them, so the table's numbers are checked against the compiler's.
const Declared kDeclared[] = {
    MX_CODE(ERROR_SUCCESS), MX_CODE(NO_ERROR), MX_CODE(ERROR_INVALID_FUNCTION), MX_CODE(ERROR_FILE_NOT_FOUND),
    MX_CODE(ERROR_PATH_NOT_FOUND), MX_CODE(ERROR_ACCESS_DENIED), MX_CODE(ERROR_INVALID_HANDLE),
    MX_CODE(ERROR_NOT_ENOUGH_MEMORY), MX_CODE(ERROR_BAD_FORMAT), MX_CODE(ERROR_INVALID_DATA),
    MX_CODE(ERROR_INVALID_DRIVE), MX_CODE(ERROR_NO_MORE_FILES), MX_CODE(ERROR_WRITE_PROTECT),
    MX_CODE(ERROR_WRITE_FAULT), MX_CODE(ERROR_READ_FAULT),
    MX_CODE(ERROR_SHARING_VIOLATION), MX_CODE(ERROR_LOCK_VIOLATION), MX_CODE(ERROR_HANDLE_EOF),
    MX_CODE(ERROR_NOT_SUPPORTED), MX_CODE(ERROR_BAD_NETPATH), MX_CODE(ERROR_FILE_EXISTS),
    MX_CODE(ERROR_INVALID_PARAMETER), MX_CODE(ERROR_DISK_FULL), MX_CODE(ERROR_INSUFFICIENT_BUFFER),
    MX_CODE(ERROR_INVALID_NAME), MX_CODE(ERROR_DIR_NOT_EMPTY), MX_CODE(ERROR_BAD_PATHNAME),
    MX_CODE(ERROR_ALREADY_EXISTS), MX_CODE(ERROR_ENVVAR_NOT_FOUND), MX_CODE(ERROR_FILENAME_EXCED_RANGE),
    MX_CODE(ERROR_FILE_TOO_LARGE), MX_CODE(ERROR_MORE_DATA), MX_CODE(ERROR_WAIT_TIMEOUT), MX_CODE(ERROR_NO_MORE_ITEMS),
    MX_CODE(ERROR_DIRECTORY), MX_CODE(ERROR_NOT_OWNER), MX_CODE(ERROR_STOPPED_ON_SYMLINK), MX_CODE(ERROR_IO_PENDING),
    MX_CODE(ERROR_BADDB), MX_CODE(ERROR_BADKEY),
    MX_CODE(ERROR_CANTOPEN), MX_CODE(ERROR_CANTREAD), MX_CODE(ERROR_CANTWRITE), MX_CODE(ERROR_REGISTRY_IO_FAILED),
    MX_CODE(ERROR_KEY_DELETED), MX_CODE(ERROR_SERVICE_ALREADY_RUNNING), MX_CODE(ERROR_SERVICE_DISABLED),
    MX_CODE(ERROR_SERVICE_DOES_NOT_EXIST), MX_CODE(ERROR_SERVICE_NOT_ACTIVE), MX_CODE(ERROR_MESSAGE_SYNC_ONLY),
    MX_CODE(ERROR_CANCELLED), MX_CODE(ERROR_NOT_ALL_ASSIGNED), MX_CODE(ERROR_NO_SUCH_PRIVILEGE),
    MX_CODE(ERROR_PRIVILEGE_NOT_HELD), MX_CODE(ERROR_INVALID_WINDOW_HANDLE), MX_CODE(ERROR_INVALID_MENU_HANDLE),
    MX_CODE(ERROR_CANNOT_FIND_WND_CLASS), MX_CODE(ERROR_WINDOW_OF_OTHER_THREAD), MX_CODE(ERROR_CLASS_ALREADY_EXISTS),
    MX_CODE(ERROR_CLASS_DOES_NOT_EXIST), MX_CODE(ERROR_CLASS_HAS_WINDOWS), MX_CODE(ERROR_INVALID_INDEX),
    MX_CODE(ERROR_INVALID_THREAD_ID), MX_CODE(ERROR_TIMEOUT), MX_CODE(ERROR_RESOURCE_DATA_NOT_FOUND),
    MX_CODE(ERROR_RESOURCE_TYPE_NOT_FOUND),
    MX_CODE(S_OK), MX_CODE(S_FALSE), MX_CODE(E_FAIL), MX_CODE(E_INVALIDARG), MX_CODE(E_NOTIMPL), MX_CODE(E_OUTOFMEMORY),
    MX_CODE(E_ACCESSDENIED), MX_CODE(SCHED_S_TASK_NO_MORE_RUNS),
    MX_CODE(SCHED_S_TASK_NO_VALID_TRIGGERS), MX_CODE(SCHED_S_EVENT_TRIGGER), MX_CODE(SCHED_E_SERVICE_NOT_CONNECTED),
    MX_CODE(INET_E_INVALID_URL), MX_CODE(INET_E_RESOURCE_NOT_FOUND), MX_CODE(INET_E_DOWNLOAD_FAILURE),
    MX_CODE(INET_E_REDIRECT_FAILED),
    MX_CODE(web::DISP_E_UNKNOWNNAME), MX_CODE(web::DISP_E_EXCEPTION), MX_CODE(web::E_PENDING),
    MX_CODE(web::RPC_E_WRONG_THREAD),
};

// Keeps what follows the last "::": "web::DISP_E_EXCEPTION" gives "DISP_E_EXCEPTION", and a name
// without "::" comes back unchanged.
std::string_view Unqualified(std::string_view name) {
  const size_t colons = name.rfind("::");
  return colons == std::string_view::npos ? name : name.substr(colons + 2);
}

// Linear search by name; the first entry with that name wins, and nullptr means the table lacks
// it.
const mx::SystemError* Entry(std::string_view name) {
  for (const mx::SystemError& e : mx::SystemErrorTable())
    if (e.name == name) return &e;
  return nullptr;
}

}  // namespace

TEST(SystemErrors, EveryCodeThePlatformDeclaresHasItsMessage) {
  for (const Declared& d : kDeclared) {
    const std::string_view name = Unqualified(d.name);
    const mx::SystemError* e = Entry(name);
    // ASSERT because the checks below dereference e.
    ASSERT_NE(e, nullptr) << name << " has no message in platform/base/SystemErrors.cpp";
    EXPECT_EQ(e->code, d.code) << name << ": the table's number is not the header's";
    EXPECT_GT(std::wstring_view(e->text).size(), 0u) << name;
    // The lookup by number need not return this name's entry when two codes share a number:
    // SystemErrorText(1) gives the Win32 text even for S_FALSE.
    EXPECT_NE(mx::SystemErrorText(d.code), nullptr) << name;
  }
}

// The platform's sources, read as text: a code declared in a header or set as a number (SetLastError(1406))
// after this test was written has no message until it is added to the table, and to kDeclared above.
TEST(SystemErrors, NoCodeOfThePlatformSourcesIsMissingFromTheTable) {
  // Matches "inline constexpr <type> <name> =" across any whitespace; group 1 is the type and
  // group 2 the name.
  const std::regex declared(R"(inline\s+constexpr\s+(LONG|DWORD|HRESULT)\s+(\w+)\s*=)");
  // Only decimal literals match, so SetLastError with a hex number or a named constant is not seen
  // here.
  const std::regex literal(R"(SetLastError\(\s*(\d+)\s*\))");
  std::set<std::string> names;
  // Stored unqualified, so web:: entries match the bare names found in the headers.
  for (const Declared& d : kDeclared) names.insert(std::string(Unqualified(d.name)));
  int seen = 0;
  for (const auto& f : std::filesystem::recursive_directory_iterator(std::string(MX_SOURCE_DIR) + "/platform")) {
    const std::string ext = f.path().extension().string();
    if (ext != ".h" && ext != ".cpp") continue;
    std::ifstream in(f.path());
    // istreambuf_iterator reads every byte, whitespace included, so declarations that span lines
    // still match.
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (std::sregex_iterator m(text.begin(), text.end(), declared), end; m != end; ++m) {
      const std::string type = (*m)[1], name = (*m)[2];
      // Every HRESULT counts, but a LONG or DWORD counts only when named ERROR_* or NO_ERROR; a
      // DWORD with any other name is not an error code.
      if (type != "HRESULT" && name.rfind("ERROR_", 0) != 0 && name != "NO_ERROR") continue;  // not an error code
      ++seen;
      EXPECT_NE(Entry(name), nullptr) << name << " (" << f.path() << ") has no message in the table";
      EXPECT_TRUE(names.count(name)) << name << " (" << f.path() << ") is not checked by kDeclared";
    }
    for (std::sregex_iterator m(text.begin(), text.end(), literal), end; m != end; ++m) {
      ++seen;
      // The number is looked up with no name, so any table entry with that value is enough.
      EXPECT_NE(mx::SystemErrorText(static_cast<std::uint32_t>(std::stoul((*m)[1]))), nullptr)
          << "SetLastError(" << (*m)[1] << ") in " << f.path() << " has no message";
    }
  }
  // If MX_SOURCE_DIR pointed at the wrong place, both loops would find nothing and the test would
  // pass with no checks; requiring at least 80 finds catches that.
  EXPECT_GE(seen, 80) << "the platform's sources were not found under " << MX_SOURCE_DIR;
}

TEST(SystemErrors, ALookupByNumber) {
  struct Case {
    std::uint32_t code;
    const wchar_t* text;  // nullptr: no message
    const char* why;
  };
  // HRESULT_FROM_WIN32 puts a Win32 code into the 0x8007xxxx form, so 0x80070000 | 9999 is that
  // form for a code the table lacks and must give no message.
  const Case kCases[] = {
      {5, L"Access is denied.", "a Win32 code"},
      {1, L"Incorrect function.", "the Win32 code before the success HRESULT of the same number"},
      {0x80004005u, L"Unspecified error.", "an HRESULT of its own"},
      {static_cast<std::uint32_t>(HRESULT_FROM_WIN32(ERROR_CANTWRITE)),
       L"The configuration registry key could not be written.", "an HRESULT made from a Win32 code"},
      {0x80070000u | 9999u, nullptr, "an HRESULT made from an unknown Win32 code"},
      {0xDEADBEEFu, nullptr, "unknown"},
  };
  for (const Case& c : kCases) {
    const wchar_t* text = mx::SystemErrorText(c.code);
    if (c.text == nullptr) {
      EXPECT_EQ(text, nullptr) << c.why;
    } else {
      // ASSERT so that no wstring_view is built from a null pointer below.
      ASSERT_NE(text, nullptr) << c.why;
      EXPECT_EQ(std::wstring_view(text), c.text) << c.why;
    }
  }
}
