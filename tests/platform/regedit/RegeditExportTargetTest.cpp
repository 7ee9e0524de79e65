// What an export the user names lands in, as Wine's editor writes it: a pipe or a character device is written
// into and stays what it is; a pipe that nothing reads from, and what is neither a file nor one of those, is
// refused at once and left alone. A new export file gets the mode open gives it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

#include "platform/base/FileIO.h"
#include "platform/base/Text.h"
#include "support/TestPaths.h"
#include "tests/platform/regedit/EditorProcess.h"
#include "tests/platform/registry/RegTestPrefix.h"

namespace {

namespace fs = std::filesystem;
using regtest::Editor;

constexpr const char* kKey = "HKEY_CURRENT_USER\\Software\\Qzx";

// A prefix with the key Software\Qzx in its user file, beside the places the test makes.
struct ExportPrefix {
  ExportPrefix() {
    fs::create_directories(prefix);
    mx::WriteFileAtomic(prefix / "system.reg", regtest::kMachine);
    mx::WriteFileAtomic(prefix / "user.reg", regtest::kUser);
  }
  int Export(const fs::path& file, std::string* message) const {
    return Editor(prefix, {"/e", file.string(), kKey}).Wait(message);
  }
  mxtest::TempDir dir;
  const fs::path prefix = dir.path() / "prefix";
};

mode_t TypeOf(const fs::path& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 ? st.st_mode & S_IFMT : 0;
}

// A pipe with its reader waiting gets the text; a character device (a node with /dev/null's numbers, made where
// the test may make one) takes it; each stays what it was.
TEST(RegeditExportTarget, APipeOrACharacterDeviceIsWrittenIntoAndStaysWhatItIs) {
  ExportPrefix p;
  const fs::path pipe = p.dir.path() / "pipe";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  // The reader is there before the editor starts; the key's text fits the pipe, so it is read once the editor ends.
  const int reader = ::open(pipe.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  std::string message;
  EXPECT_EQ(p.Export(pipe, &message), 0) << message;
  std::string got;
  char buffer[4096];
  for (ssize_t n; (n = ::read(reader, buffer, sizeof buffer)) > 0;) got.append(buffer, static_cast<size_t>(n));
  ::close(reader);
  EXPECT_EQ(TypeOf(pipe), static_cast<mode_t>(S_IFIFO));
  ASSERT_GT(got.size(), 2u);
  EXPECT_NE(mx::Utf16LeToWide(got.substr(2)).find(L"[HKEY_CURRENT_USER\\Software\\Qzx]\r\n\"v\"=\"old\""),
            std::wstring::npos);

  const fs::path device = p.dir.path() / "null";
  if (::mknod(device.c_str(), S_IFCHR | 0666, ::makedev(1, 3)) != 0)
    GTEST_SKIP() << "no character device can be made here: " << std::strerror(errno);
  EXPECT_EQ(p.Export(device, &message), 0) << message;
  EXPECT_EQ(TypeOf(device), static_cast<mode_t>(S_IFCHR));
}

// Refused at once, named with why, and left as it was: a pipe nothing reads from (waiting for a reader would
// hold the editor for ever), a socket, a folder.
TEST(RegeditExportTarget, WhatCannotTakeTheTextIsRefusedAndLeftAlone) {
  ExportPrefix p;
  struct Case {
    const char* name;
    std::function<bool(const fs::path&)> make;
    mode_t type;
    const char* told;
  };
  const Case kCases[] = {
      {"pipe", [](const fs::path& at) { return ::mkfifo(at.c_str(), 0600) == 0; }, S_IFIFO,
       "it is a pipe that nothing reads from"},
      {"sock",
       [](const fs::path& at) {
         sockaddr_un address{};
         address.sun_family = AF_UNIX;
         if (at.string().size() >= sizeof address.sun_path) return false;
         std::strcpy(address.sun_path, at.c_str());
         const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
         const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
         ::close(fd);
         return bound;
       },
       S_IFSOCK, "it is neither a file, a pipe nor a character device"},
      {"folder", [](const fs::path& at) { return fs::create_directory(at); }, S_IFDIR, "Is a directory"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const fs::path at = p.dir.path() / c.name;
    ASSERT_TRUE(c.make(at));
    std::string message;
    EXPECT_EQ(p.Export(at, &message), 1) << message;
    EXPECT_NE(message.find(at.string() + ": cannot write: " + c.told), std::string::npos) << message;
    EXPECT_EQ(TypeOf(at), c.type);
  }
}

// An export to a new file gets 0666 less the umask, as Wine's editor's files do.
TEST(RegeditExportTarget, ANewExportFileFollowsTheUmask) {
  ExportPrefix p;
  for (const mode_t mask : {0077, 0022, 0002}) {
    SCOPED_TRACE(testing::Message() << "umask " << std::oct << mask);
    const mode_t old = ::umask(mask);
    const fs::path file = p.dir.path() / ("x" + std::to_string(mask) + ".reg");
    std::string message;
    const int status = p.Export(file, &message);
    ::umask(old);
    ASSERT_EQ(status, 0) << message;
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0666 & ~mask);
  }
}

}  // namespace
