#include "app/SamplePrefix.h"

#include <unistd.h>

#include <system_error>

#include "platform/base/Prefix.h"
#include "platform/base/PrefixManifest.h"

namespace {

bool Set(const char* value) { return value && *value; }

// A folder the user named or that sits where Wine keeps its prefix is taken only when Wine made a prefix
// there: a scan of an empty registry would report a clean machine, and its save would make a prefix of it.
bool IsPrefix(const std::filesystem::path& dir, const char* namedBy, MachinePrefix& out) {
  std::error_code ec;
  const auto folder = std::filesystem::status(dir, ec);
  const char* missing = nullptr;
  if (!std::filesystem::exists(folder))
    missing = "the folder does not exist";
  else if (!std::filesystem::is_directory(folder))
    missing = "it is not a folder";
  else if (!std::filesystem::is_regular_file(dir / "system.reg", ec))
    missing = "it holds no system.reg";
  if (!missing) return true;
  out.notAPrefix = true;
  out.error = dir.string() + " (" + namedBy + ") is not a Wine prefix: " + missing;
  return false;
}

}  // namespace

std::filesystem::path SamplePrefixHome(const char* home, const char* xdgDataHome) {
  const std::filesystem::path data = Set(xdgDataHome) ? std::filesystem::path(xdgDataHome)
                                                      : std::filesystem::path(Set(home) ? home : "/") / ".local" / "share";
  return data / "mendrix" / "sample-prefix";
}

MachinePrefix ChooseMachinePrefix(const char* winePrefix, const char* home, const char* xdgDataHome,
                                  const std::filesystem::path& sampleSource) {
  MachinePrefix out;
  if (Set(winePrefix)) {
    out.source = MachinePrefix::Source::Environment;
    // As Wine refuses it: a prefix taken from wherever the program was started would not be Wine's.
    if (std::string relative = mx::RelativePrefixError(winePrefix); !relative.empty()) {
      out.notAPrefix = true;
      out.error = std::move(relative);
      return out;
    }
    if (IsPrefix(winePrefix, "$WINEPREFIX", out)) {
      out.dir = mx::ResolvedPrefixPath(winePrefix);
      out.named = winePrefix;
    }
    return out;
  }
  std::error_code ec;
  const std::filesystem::path wine = std::filesystem::path(Set(home) ? home : "/") / ".wine";
  // Anything at ~/.wine, even a broken link, is the user's prefix and not to be passed over for the sample.
  if (std::filesystem::symlink_status(wine, ec).type() != std::filesystem::file_type::not_found) {
    out.source = MachinePrefix::Source::Home;
    if (IsPrefix(wine, "~/.wine", out)) {
      out.dir = mx::ResolvedPrefixPath(wine);
      out.named = wine;
    }
    return out;
  }

  out.source = MachinePrefix::Source::Sample;
  const std::filesystem::path dest = SamplePrefixHome(home, xdgDataHome);
  if (std::filesystem::exists(dest / "system.reg", ec)) {
    out.dir = mx::ResolvedPrefixPath(dest);
    return out;
  }
  if (!std::filesystem::exists(sampleSource / "drive_c-manifest.txt", ec)) {
    out.error = "no Wine prefix at " + wine.string() + " and no sample prefix at " + sampleSource.string();
    return out;
  }
  // A folder left by an earlier rebuild that did not finish is not a prefix: it goes.
  std::filesystem::remove_all(dest, ec);
  std::filesystem::create_directories(dest.parent_path(), ec);
  const std::filesystem::path staging = dest.string() + ".part-" + std::to_string(::getpid());
  std::filesystem::remove_all(staging, ec);
  std::string why;
  if (!mx::MakePrefixFromManifest(staging, sampleSource, mx::PrefixCopyOptions{}, &why)) {
    std::filesystem::remove_all(staging, ec);
    out.error = "could not rebuild the sample prefix into " + dest.string() + ": " + why;
    return out;
  }
  std::filesystem::rename(staging, dest, ec);
  if (ec) {
    std::filesystem::remove_all(staging, ec);
    // Another start may have renamed its copy into place first; that one is as good.
    if (!std::filesystem::exists(dest / "system.reg", ec)) {
      out.error = "could not move the sample prefix into " + dest.string();
      return out;
    }
  }
  out.dir = mx::ResolvedPrefixPath(dest);
  return out;
}
