/*
 * Checks that a .reg export of the whole registry is complete and seals it with a side file
 * holding its size and SHA-256 digest, so a later restore can tell truncation or change.
 * SealFullBackup reads the export, accepts it only when WholeRegistryExportError finds nothing,
 * and writes the record next to it. CheckFullBackup compares the file with a record that parses
 * exactly, and falls back to the structural check alone when the record is absent or malformed.
 * Every function here returns an empty string when all is well and an English reason otherwise.
 */
#include "tools/FullBackupCheck.h"

#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <system_error>

#include "platform/base/RegularFile.h"
#include "platform/base/Sha256.h"
#include "platform/base/Text.h"
#include "platform/fs/FileApi.h"
#include "platform/fs/WinPath.h"
#include "platform/regedit/RegFileParser.h"

namespace {

struct Record {
  std::uint64_t size = 0;
  std::string sha256;
};

// Gives, for example, "size 1234\nsha256 " followed by the 64-digit digest and a final newline.
std::string RecordText(const Record& record) {
  return "size " + std::to_string(record.size) + "\nsha256 " + record.sha256 + "\n";
}

bool IsHexDigest(std::string_view text) {
  // Only 64 lowercase hex digits pass, the text form of a 32-byte digest.
  if (text.size() != 64) return false;
  for (char c : text)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

// The record as written, exactly: anything else is no record we can go by.
bool ParseRecord(std::string_view text, Record& record) {
  constexpr std::string_view kSize = "size ", kSha = "\nsha256 ";
  if (text.substr(0, kSize.size()) != kSize) return false;
  size_t at = kSize.size();
  std::uint64_t size = 0;
  const size_t digits = at;
  for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
    // Stops before size * 10 + 9 could pass UINT64_MAX, so an overlong number is refused rather
    // than wrapped.
    if (size > (UINT64_MAX - 9) / 10) return false;
    size = size * 10 + static_cast<unsigned>(text[at] - '0');
  }
  // At least one digit is needed; leading zeros are accepted.
  if (at == digits || text.substr(at, kSha.size()) != kSha) return false;
  at += kSha.size();
  const std::string_view digest = text.substr(at, 64);
  // The tail is only taken once 64 digits were found, so at + 64 never passes the end; exactly one
  // newline may follow.
  if (!IsHexDigest(digest) || text.substr(at + 64) != "\n") return false;
  record.size = size;
  record.sha256 = std::string(digest);
  return true;
}

bool EndsWith(std::string_view bytes, std::string_view tail) {
  return bytes.size() >= tail.size() && bytes.substr(bytes.size() - tail.size()) == tail;
}

// The size and digest of the file as it is now, read in pieces; empty on a read error.
std::string MeasureFile(const std::wstring& path, Record& measured) {
  auto resolved = mx::ResolveWinPath(path);
  // A path that does not resolve or names nothing counts as not found.
  if (!resolved || !resolved->exists) return "the backup cannot be found";
  std::error_code ec;
  const mx::Fd file = mx::OpenRegularFile(resolved->host, mx::kRegFileLimit, ec);
  if (file.get() < 0) return "the backup cannot be read: " + ec.message();
  mx::Sha256 digest;
  // Read in 1 MiB pieces so the backup is never held whole in memory.
  std::string buffer(1 << 20, '\0');
  measured.size = 0;
  for (;;) {
    const ssize_t n = ::read(file.get(), buffer.data(), buffer.size());
    // A read broken by a signal is simply repeated.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return "the backup cannot be read: " + std::error_code(errno, std::generic_category()).message();
    if (n == 0) break;
    digest.Update(std::string_view(buffer.data(), static_cast<size_t>(n)));
    measured.size += static_cast<size_t>(n);
    // Stops as soon as the running total passes the limit, even if the file grew after it was
    // opened.
    if (measured.size > mx::kRegFileLimit) return "the backup cannot be read: " + mx::TooLargeError(measured.size).message();
  }
  measured.sha256 = digest.FinishHex();
  return {};
}

}  // namespace

std::wstring FullBackupRecordPath(const std::wstring& backup) { return backup + L".sha256"; }

std::string WholeRegistryExportError(std::string_view bytes) {
  // An empty file fails before it is parsed.
  if (bytes.empty()) return "the file is empty";
  const mx::RegParseResult parsed = mx::ParseRegFile(bytes);
  if (!parsed.ok()) return "it does not read to its end: " + parsed.error;
  bool machine = false, users = false;
  for (const auto& op : parsed.script) {
    // Only top-level CreateKey operations with an empty path count, i.e. the root keys themselves.
    if (op.kind != mx::RegOperationKind::CreateKey || !op.path.empty()) continue;
    machine |= op.root == HKEY_LOCAL_MACHINE;
    users |= op.root == HKEY_USERS;
  }
  if (!machine || !users) return "it does not hold the whole registry (HKEY_LOCAL_MACHINE and HKEY_USERS)";
  // Every key the editor writes is closed by a blank line: a file cut between two lines still parses, but
  // ends on a value or a key line.
  using namespace std::string_view_literals;
  // A UTF-16 little-endian file begins with the bytes FF FE, and each of its line-ending
  // characters is followed by a zero byte.
  const bool utf16 = bytes.size() >= 2 && bytes[0] == '\xFF' && bytes[1] == '\xFE';
  const bool closed = utf16 ? EndsWith(bytes, "\r\0\n\0\r\0\n\0"sv) || EndsWith(bytes, "\n\0\n\0"sv)
                            : EndsWith(bytes, "\r\n\r\n") || EndsWith(bytes, "\n\n");
  if (!closed) return "it ends in the middle of a key";
  return {};
}

std::string SealFullBackup(const std::wstring& backup) {
  std::string bytes;
  if (LONG rc = mx::ReadWinFile(backup, bytes, mx::kRegFileLimit); rc != ERROR_SUCCESS)
    return "the backup cannot be read (error " + std::to_string(rc) + ")";
  if (std::string why = WholeRegistryExportError(bytes); !why.empty()) return why;
  // Measured from the bytes just checked, so the record vouches for what was found whole.
  const Record record{bytes.size(), mx::Sha256Hex(bytes)};
  if (LONG rc = mx::WriteWinFile(FullBackupRecordPath(backup), RecordText(record)); rc != ERROR_SUCCESS)
    return "its record cannot be written (error " + std::to_string(rc) + ")";
  return {};
}

std::string CheckFullBackup(const std::wstring& backup) {
  std::string text;
  Record record;
  // The record is read with a 4096-byte cap, far more than its at most 98 bytes.
  const bool recorded = mx::ReadWinFile(FullBackupRecordPath(backup), text, 4096) == ERROR_SUCCESS;
  if (recorded && ParseRecord(text, record)) {
    Record measured;
    // A file that cannot be measured fails with that reason before any comparison.
    if (std::string why = MeasureFile(backup, measured); !why.empty()) return why;
    if (measured.size != record.size)
      return "it holds " + std::to_string(measured.size) + " bytes, " + std::to_string(record.size) + " were written";
    if (measured.sha256 != record.sha256) return "its content changed since it was written (SHA-256 differs)";
    return {};
  }
  // Without a usable record only the structure can be checked, so a change that leaves a whole,
  // well-ended export goes unseen.
  std::string bytes;
  if (LONG rc = mx::ReadWinFile(backup, bytes, mx::kRegFileLimit); rc != ERROR_SUCCESS)
    return "the backup cannot be read (error " + std::to_string(rc) + ")";
  return WholeRegistryExportError(bytes);
}
