/*
 * Builds and reads zip archives entirely in memory by giving minizip a set of file callbacks over
 * a MemoryFile, which is a byte string plus a position. The writer opens its zip on its own
 * MemoryFile when constructed. Add appends deflated entries, and Finish closes the zip and moves
 * the bytes out, after which Add fails. The reader's Open takes the archive bytes, resets the
 * position and opens the unzip over them. EntryNames and Extract each walk the directory from its
 * first file, and entry names pass through UTF-8 both ways.
 */
#include "scan/BackupZip.h"

#include <minizip/unzip.h>
#include <minizip/zip.h>

#include <algorithm>
#include <cstring>

#include "platform/base/Text.h"

namespace {

// One archive's bytes seen through minizip's file functions.
struct MemoryFile {
  // The archive bytes; after a seek, pos may lie beyond their end.
  std::string data;
  ZPOS64_T pos = 0;
};

// The opaque pointer is the MemoryFile, so it becomes the stream handed to every other callback;
// the name and mode are ignored.
voidpf ZCALLBACK MemOpen(voidpf opaque, const void*, int) { return opaque; }

uLong ZCALLBACK MemRead(voidpf, voidpf stream, void* buf, uLong size) {
  auto* f = static_cast<MemoryFile*>(stream);
  if (f->pos >= f->data.size()) return 0;
  // Reads stop at the end of the data: with 100 bytes, pos 90 and 64 asked, 10 are copied.
  const uLong n = static_cast<uLong>(std::min<ZPOS64_T>(size, f->data.size() - f->pos));
  std::memcpy(buf, f->data.data() + f->pos, n);
  f->pos += n;
  return n;
}

uLong ZCALLBACK MemWrite(voidpf, voidpf stream, const void* buf, uLong size) {
  auto* f = static_cast<MemoryFile*>(stream);
  // A write after a seek past the end first fills the gap with zero bytes, then grows the data to
  // pos + size.
  if (f->pos > f->data.size()) f->data.resize(f->pos);
  const size_t end = static_cast<size_t>(f->pos) + size;
  if (end > f->data.size()) f->data.resize(end);
  std::memcpy(f->data.data() + f->pos, buf, size);
  f->pos = end;
  return size;
}

ZPOS64_T ZCALLBACK MemTell(voidpf, voidpf stream) { return static_cast<MemoryFile*>(stream)->pos; }

long ZCALLBACK MemSeek(voidpf, voidpf stream, ZPOS64_T offset, int origin) {
  auto* f = static_cast<MemoryFile*>(stream);
  ZPOS64_T base = 0;
  switch (origin) {
    case ZLIB_FILEFUNC_SEEK_SET: base = 0; break;
    case ZLIB_FILEFUNC_SEEK_CUR: base = f->pos; break;
    case ZLIB_FILEFUNC_SEEK_END: base = f->data.size(); break;
    default: return -1;
  }
  // The offset is unsigned, so seeks only move forward from their base; a sum that would wrap is
  // refused.
  if (offset > UINT64_MAX - base) return -1;
  f->pos = base + offset;
  return 0;
}

// Closing keeps the bytes: they live in the State, where Finish takes them after zipClose.
int ZCALLBACK MemClose(voidpf, voidpf) { return 0; }
int ZCALLBACK MemError(voidpf, voidpf) { return 0; }

zlib_filefunc64_def MemoryFunctions(MemoryFile* file) {
  zlib_filefunc64_def f{};
  f.zopen64_file = MemOpen;
  f.zread_file = MemRead;
  f.zwrite_file = MemWrite;
  f.ztell64_file = MemTell;
  f.zseek64_file = MemSeek;
  f.zclose_file = MemClose;
  f.zerror_file = MemError;
  f.opaque = file;
  return f;
}

std::string EntryNameBytes(const std::wstring& name) { return mx::WideToUtf8(name); }

}  // namespace

struct BackupZipWriter::State {
  MemoryFile file;
  zipFile zip = nullptr;
};

BackupZipWriter::BackupZipWriter() : m_state(std::make_unique<State>()) {
  zlib_filefunc64_def functions = MemoryFunctions(&m_state->file);
  // The name is never opened, since MemOpen ignores it. A null zip makes Add and Finish return
  // false.
  m_state->zip = zipOpen2_64("memory", APPEND_STATUS_CREATE, nullptr, &functions);
}

BackupZipWriter::~BackupZipWriter() {
  if (m_state->zip) zipClose(m_state->zip, nullptr);
}

bool BackupZipWriter::Add(const std::wstring& entryName, const std::string& bytes) {
  if (!m_state->zip) return false;
  zip_fileinfo info{};
  const std::string name = EntryNameBytes(entryName);
  // Zip64 is asked for once the entry reaches the 32-bit size limit.
  if (zipOpenNewFileInZip64(m_state->zip, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                            Z_DEFAULT_COMPRESSION, bytes.size() >= 0xFFFFFFFFu) != ZIP_OK)
    return false;
  bool ok = true;
  for (size_t done = 0; ok && done < bytes.size();) {
    // Writes go in pieces of at most 1 MiB to fit the unsigned length: 2.5 MiB is written as 1, 1
    // and 0.5 MiB.
    const unsigned chunk = static_cast<unsigned>(std::min<size_t>(bytes.size() - done, 1u << 20));
    ok = zipWriteInFileInZip(m_state->zip, bytes.data() + done, chunk) == ZIP_OK;
    done += chunk;
  }
  // The entry is closed even after a failed write, so the archive stays usable for Finish.
  return zipCloseFileInZip(m_state->zip) == ZIP_OK && ok;
}

bool BackupZipWriter::Finish(std::string& archive) {
  if (!m_state->zip) return false;
  const int rc = zipClose(m_state->zip, nullptr);
  // The handle is cleared before the result is checked, so the destructor never closes it a second
  // time.
  m_state->zip = nullptr;
  if (rc != ZIP_OK) return false;
  archive = std::move(m_state->file.data);
  return true;
}

struct BackupZipReader::State {
  MemoryFile file;
  unzFile zip = nullptr;
};

BackupZipReader::BackupZipReader() : m_state(std::make_unique<State>()) {}

BackupZipReader::~BackupZipReader() {
  if (m_state->zip) unzClose(m_state->zip);
}

bool BackupZipReader::Open(std::string archive) {
  // Opening again closes the previous archive before its bytes are replaced.
  if (m_state->zip) unzClose(m_state->zip);
  m_state->file.data = std::move(archive);
  m_state->file.pos = 0;
  zlib_filefunc64_def functions = MemoryFunctions(&m_state->file);
  m_state->zip = unzOpen2_64("memory", &functions);
  return m_state->zip != nullptr;
}

bool BackupZipReader::EntryNames(std::vector<std::wstring>& names) {
  names.clear();
  if (!m_state->zip) return false;
  int rc = unzGoToFirstFile(m_state->zip);
  while (rc == UNZ_OK) {
    char name[1024];
    unz_file_info64 info{};
    if (unzGetCurrentFileInfo64(m_state->zip, &info, name, sizeof name, nullptr, 0, nullptr, 0) != UNZ_OK) return false;
    // strnlen keeps the copy inside the 1024-byte buffer even when no terminator is found there.
    names.push_back(mx::Utf8ToWide(std::string(name, strnlen(name, sizeof name))));
    rc = unzGoToNextFile(m_state->zip);
  }
  // Any code other than the end of the list means the walk stopped on damage.
  return rc == UNZ_END_OF_LIST_OF_FILE;
}

bool BackupZipReader::Extract(const std::wstring& entryName, std::string& content, std::uint64_t maxBytes,
                              std::string* why) {
  auto fail = [why](std::string reason) {
    if (why) *why = std::move(reason);
    return false;
  };
  if (!m_state->zip) return fail("no archive is open");
  const std::string wanted = EntryNameBytes(entryName);
  for (int rc = unzGoToFirstFile(m_state->zip); rc == UNZ_OK; rc = unzGoToNextFile(m_state->zip)) {
    char name[1024];
    unz_file_info64 info{};
    if (unzGetCurrentFileInfo64(m_state->zip, &info, name, sizeof name, nullptr, 0, nullptr, 0) != UNZ_OK)
      return fail("the archive's directory is damaged");
    // Names are compared as exact UTF-8 bytes, so the first entry with the same case wins.
    if (wanted != std::string(name, strnlen(name, sizeof name))) continue;
    if (info.uncompressed_size > maxBytes)
      return fail("the entry holds " + std::to_string(info.uncompressed_size) + " bytes, more than the " +
                  std::to_string(maxBytes) + " allowed");
    if (unzOpenCurrentFile(m_state->zip) != UNZ_OK) return fail("the entry cannot be opened");
    std::string out;
    // The reservation is bounded, because sizes above maxBytes were refused above.
    out.reserve(static_cast<size_t>(info.uncompressed_size));
    char buffer[65536];
    int n = 0;
    while ((n = unzReadCurrentFile(m_state->zip, buffer, sizeof buffer)) > 0) {
      // An entry that inflates past its directory size is stopped here, before its excess is kept.
      if (out.size() + static_cast<size_t>(n) > info.uncompressed_size) {
        unzCloseCurrentFile(m_state->zip);
        return fail("the entry holds more than its directory says");
      }
      out.append(buffer, static_cast<size_t>(n));
    }
    // A CRC mismatch shows here; a damaged entry is never used.
    const int closeRc = unzCloseCurrentFile(m_state->zip);
    // A negative n is a read error, and the close reports a CRC mismatch.
    if (n < 0 || closeRc != UNZ_OK || out.size() != info.uncompressed_size) return fail("the entry is damaged");
    content = std::move(out);
    return true;
  }
  return fail("the archive has no such entry");
}
