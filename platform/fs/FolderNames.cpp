/*
 * Answers name questions about one host folder from a listing that ListFolder shares, so each
 * question searches that listing in memory through FirstNamedNoCase.
 */
#include "platform/fs/FolderNames.h"

#include <sys/stat.h>

#include <algorithm>

#include "platform/base/Text.h"
#include "platform/fs/FsInternal.h"

namespace mx {

FolderNames::FolderNames(const std::filesystem::path& hostFolder) : listing_(ListFolder(hostFolder)) {}

// Only st_mode and st_mtim are filled in; every other field of the stat stays zero.
FolderNames::FolderNames(const std::filesystem::path& hostFolder, unsigned mode, const struct timespec& changed) {
  struct stat known {};
  known.st_mode = mode;
  known.st_mtim = changed;
  listing_ = ListFolder(hostFolder, &known);
}

FolderNames::~FolderNames() = default;

bool FolderNames::settled() const { return listing_ && listing_->settled; }

// Needs a listing: both callers test listing_ before calling.
size_t FolderNames::FirstNamed(std::wstring_view name) const { return FirstNamedNoCase(*listing_, name); }

bool FolderNames::HoldsNoCase(std::wstring_view name) const {
  return listing_ && FirstNamed(name) < listing_->names.size();
}

bool FolderNames::OnlyFoldersNamed(std::wstring_view name) const {
  if (!listing_) return false;
  const auto& names = listing_->names;
  size_t i = FirstNamed(name);
  if (i == names.size()) return false;
  // The search matched the first already; those after it in the run are alike without case.
  if (!listing_->plainFolders[i]) return false;
  // Names sorted without case put equal names in one run, so for names bin, Data, DATA, docs and
  // the question "data" entries 1 and 2 are checked and the loop stops at docs.
  for (++i; i < names.size() && EqualsNoCase(names[i], name); ++i)
    if (!listing_->plainFolders[i]) return false;
  return true;
}

}  // namespace mx
