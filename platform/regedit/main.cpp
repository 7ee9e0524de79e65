// regedit: the registry editor stand-in. The program starts it wherever it would start the system's
// registry editor, to import and export .reg files on the registry of the prefix (mx::PrefixDir():
// $WINEPREFIX, else ~/.wine).
//
//   regedit [--view=32|--view=64] [--strict] [/s] [/i] FILE   import FILE
//   regedit [--view=32|--view=64] [/s] /e FILE [KEY]          export KEY ("HKEY_LOCAL_MACHINE\Software"), or the
//                                                            whole registry (HKEY_LOCAL_MACHINE and HKEY_USERS)
//
// --view picks the registry view, as the bitness of the system's editor does: the 64-bit editor (the
// default, --view=64) works on the 64-bit view, the 32-bit one (--view=32, what a caller with file-system
// redirection on starts from SysWOW64) on the 32-bit view. Switches start with "/" or "-" and are one
// letter; /s (no questions) and /i are accepted and change nothing, since this editor never asks.
// FILE is a host path or a Windows path on one of the prefix's drives ("C:\users\...\1.reg").
//
// An import reads FILE as Wine's registry editor reads it (the files users write and download): a line Wine's
// editor skips is skipped, named on stderr, and the rest imported. With --strict, which the program passes for
// its own files (undo entries, full backups), a line that does not read as this editor writes it refuses the
// whole file. Either way an import lands whole or not at all. An export goes where FILE leads, every link on
// the way followed as Wine's editor follows them; with --strict it goes only where the program's own files
// may, never through a link planted in the prefix to lead out of it.
//
// Exit status: 0 done; 1 the prefix holds no system.reg (a folder Wine never made a prefix of: nothing is made
// there), the file could not be read, did not parse (with --strict, any line that does not read; without it,
// every line that is neither blank nor a comment was skipped, which the lines on stderr name), a registry
// file of the prefix could not be loaded, or the registry refused a change or could not be saved (an import then
// changes nothing); 2 a bad command line; 3 imported, but without the lines named on stderr, which were skipped.
// Messages go to stderr.
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/FileIO.h"
#include "platform/base/PageBlock.h"
#include "platform/base/Prefix.h"
#include "platform/base/Text.h"
#include "platform/base/WriteFolder.h"
#include "platform/regedit/RegExporter.h"
#include "platform/regedit/RegFileParser.h"
#include "platform/regedit/RegFileWriter.h"
#include "platform/regedit/RegImporter.h"
#include "platform/regedit/RegScript.h"
#include "platform/regedit/WinFilePath.h"
#include "platform/registry/RegistryControl.h"

namespace {

constexpr int kFailed = 1;
constexpr int kUsage = 2;
constexpr int kLinesSkipped = 3;

// A message names what a file or the registry holds, a NUL among it: shown as \0, the message goes on past it.
int Fail(const std::string& message, int code = kFailed) {
  std::string shown;
  for (char c : message) shown += c == '\0' ? std::string_view("\\0") : std::string_view(&c, 1);
  std::fprintf(stderr, "regedit: %s\n", shown.c_str());
  return code;
}

int Usage(const std::string& message) {
  return Fail(message +
                  "\nusage: regedit [--view=32|--view=64] [--strict] [/s] [/i] FILE\n"
                  "       regedit [--view=32|--view=64] [/s] /e FILE [KEY]",
              kUsage);
}

bool IsSwitch(const std::string& arg) {
  return arg.size() == 2 && (arg[0] == '/' || arg[0] == '-') && std::isalpha(static_cast<unsigned char>(arg[1]));
}

// A registry file that does not load reads as empty: importing into it or exporting it would only mislead.
int FailOnUnreadableFiles(const char* outcome) {
  const std::vector<std::wstring> errors = mx::reg::RegistryLoadErrors();
  for (const auto& error : errors) Fail(mx::WideToUtf8(error) + " (" + outcome + ")");
  return errors.empty() ? 0 : kFailed;
}

// A registry would be made from nothing in a folder without one, and an export of it would be empty.
int FailOnNoPrefix(const char* outcome) {
  const std::filesystem::path prefix = mx::PrefixDir();
  std::error_code ec;
  if (std::filesystem::is_regular_file(prefix / "system.reg", ec)) return 0;
  return Fail(prefix.string() + " is not a Wine prefix: it holds no system.reg (" + outcome + ")");
}

// Names the lines skipped, and how many there were; the last line says what came of the rest.
int ReportSkipped(const mx::RegParseResult& parsed, const std::string& shown, const std::string& outcome, int code) {
  for (const std::string& line : parsed.skipped) Fail(shown + ": " + line + " (skipped)");
  const size_t unnamed = parsed.skippedLines - parsed.skipped.size();
  return Fail(shown + ": " + std::to_string(parsed.skippedLines) + " line(s) skipped" +
                  (unnamed ? " (" + std::to_string(unnamed) + " of them not named above)" : std::string()) + "; " +
                  outcome,
              code);
}

int Import(const std::filesystem::path& file, const std::string& shown, REGSAM view, mx::RegReading reading) {
  mx::FileBytes bytes;
  std::error_code ec;
  if (!mx::ReadWholeFile(file, bytes, &ec, mx::kRegFileLimit)) return Fail(shown + ": cannot read: " + ec.message());
  mx::RegParseResult parsed = mx::ParseRegFile(bytes.view(), {.reading = reading});
  bytes = mx::FileBytes();  // parsed: its pages go back before the registry's files are read
  if (!parsed.ok()) return Fail(shown + ": " + parsed.error + " (nothing imported)");
  // Every line that asks anything of the registry skipped: nothing is imported, which is no partial import.
  if (parsed.script.empty() && parsed.skippedLines > 0)
    return ReportSkipped(parsed, shown, "nothing imported", kFailed);
  if (int rc = FailOnNoPrefix("nothing imported"); rc != 0) return rc;
  // The registry would refuse every write anyway; say why in words the user can act on.
  if (mx::reg::WineServerRunning(mx::PrefixDir()))
    return Fail(shown + ": Wine is running on the prefix " + mx::PrefixDir().string() +
                " and holds its registry; stop it (wineserver -k) and try again (nothing imported)");
  // Held from our load to our save: another program's save cannot come in between and be lost, nor ours.
  mx::reg::ExclusiveRegistry exclusive;
  if (!exclusive.held()) return Fail(mx::WideToUtf8(mx::reg::LastRegistryError()) + " (nothing imported)");
  if (int rc = FailOnUnreadableFiles("nothing imported"); rc != 0) return rc;
  if (std::string error = mx::ApplyRegScript(parsed.script, view); !error.empty())
    return Fail(shown + ": " + error + " (nothing imported)");
  if (parsed.skippedLines == 0) return 0;
  return ReportSkipped(parsed, shown, "the rest is imported", kLinesSkipped);
}

int CannotWrite(const std::string& shown, const std::error_code& error) {
  return Fail(shown + ": cannot write: " + mx::WriteErrorMessage(error));
}

int Export(std::optional<mx::RegFileWriter>& writer, const std::filesystem::path& file, const std::string& shown,
           const std::string& key, REGSAM view, mx::AtomicFileWriter::Destination destination) {
  if (int rc = FailOnNoPrefix("no file written"); rc != 0) return rc;
  HKEY root = nullptr;
  std::wstring path;
  const std::string badKey = key.empty() ? std::string() : mx::SplitRegKeyName(mx::Utf8ToWide(key), &root, &path);
  // The text goes to the file as it is made: a large registry's export is never held whole.
  std::optional<mx::AtomicFileWriter> out;
  auto start = [&] {
    out.emplace(file, destination);
    // Once the text is made the editor only waits for the disk: the disk flushes the first megabytes while the
    // rest is made, so the flush at the end has only the rest to do.
    out->FlushWhileWriting();
    writer.emplace().streamTo([&out](std::string_view piece) { out->Write(piece); });
  };
  // HKEY_LOCAL_MACHINE is written while its file is read, where the registry has not read it yet: the text
  // and the disk's flushes of it start with the load instead of after it.
  std::optional<mx::ExportWhileReading> early;
  if (view == KEY_WOW64_64KEY && badKey.empty() && (key.empty() || (root == HKEY_LOCAL_MACHINE && path.empty()))) {
    start();
    // Not into a pipe or a device: what went there could not be made again.
    if (!out->WritesInPlace()) early.emplace(*writer);
  }
  if (int rc = FailOnUnreadableFiles("no file written"); rc != 0) return rc;
  if (!badKey.empty()) return Fail(badKey + " (no file written)");
  std::string error;
  bool redo = !early;
  if (early) error = early->Finish(key.empty(), &redo);
  if (redo) {
    // Written before the walk of the loaded tree could stand for it (a file not in Wine's order): made again.
    early.reset();
    if (!out || !out->WritesInPlace()) {
      out.reset();
      start();
    }
    // A place that takes no text (a pipe nothing reads from) is told before the registry is walked.
    if (out->error()) return CannotWrite(shown, out->error());
    error = key.empty() ? mx::ExportRegistry(*writer, view) : mx::ExportRegKey(*writer, root, path, view);
  }
  if (!error.empty()) return Fail(error + " (no file written)");
  if (!out->Write(writer->fileBytes()) || !out->Commit()) return CannotWrite(shown, out->error());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  mx::MakeGuessedBlocksWhenTouched();
  // Wine takes no prefix from the current folder; neither does its registry's editor.
  if (std::string relative = mx::RelativePrefixError(std::getenv("WINEPREFIX")); !relative.empty())
    return Fail(relative + " (nothing imported or exported)", kUsage);
  REGSAM view = KEY_WOW64_64KEY;
  mx::RegReading reading = mx::RegReading::AsWine;
  bool exportMode = false;
  std::vector<std::string> operands;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--view=32") {
      view = KEY_WOW64_32KEY;
    } else if (arg == "--view=64") {
      view = KEY_WOW64_64KEY;
    } else if (arg == "--strict") {
      reading = mx::RegReading::Strict;
    } else if (IsSwitch(arg)) {
      char letter = static_cast<char>(std::tolower(static_cast<unsigned char>(arg[1])));
      if (letter == 'e') exportMode = true;
      else if (letter != 's' && letter != 'i') return Usage("unknown switch " + arg);
    } else if (arg.rfind("--", 0) == 0) {
      return Usage("unknown option " + arg);
    } else {
      operands.push_back(arg);
    }
  }
  if (operands.empty()) return Usage("no file given (the interactive editor is not available)");
  if (operands.size() > (exportMode ? 2u : 1u)) return Usage("too many arguments");

  const std::string& shown = operands[0];
  std::string error;
  std::filesystem::path file = mx::RegeditFilePath(shown, &error);
  if (file.empty()) return Fail(shown + ": " + error);

  // The editor saves where it means to (an import's commit, the flush below): no background saver.
  mx::reg::SetAutoSaveDelay(std::chrono::milliseconds(0));
  // An export walks the tree and looks up only the keys of the path it starts at: it needs no index of every
  // large key's sub-keys, which would cost it a thirtieth of its time as the files are read.
  if (exportMode) mx::reg::SetIndexOnLoad(false);
  // The export's writer lives until the process ends, as the registry's trees do below: its pages go back with
  // the process, not in a call of their own.
  std::optional<mx::RegFileWriter> writer;
  const auto destination = reading == mx::RegReading::Strict ? mx::AtomicFileWriter::Destination::Own
                                                               : mx::AtomicFileWriter::Destination::NamedByUser;
  int rc = exportMode
               ? Export(writer, file, shown, operands.size() > 1 ? operands[1] : std::string(), view, destination)
               : Import(file, shown, view, reading);
  if (LONG saved = mx::reg::FlushRegistry(); saved != ERROR_SUCCESS && (rc == 0 || rc == kLinesSkipped))
    rc = Fail("the registry could not be saved: " + mx::WideToUtf8(mx::reg::LastRegistryError()));
  // Everything is written and flushed: the registry's trees are not taken apart one key at a time only for
  // the process to end (a tenth of an export's time); the kernel takes back the memory and the descriptors.
  std::fflush(nullptr);
  std::_Exit(rc);
}
