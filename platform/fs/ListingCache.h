#pragma once
// The listings of the folders used last, by host path, each with the folder's modification time it was taken
// at. When full, the eighth used longest ago is dropped. A scan asks here once for every folder on the way to
// its paths, tens of thousands of them in a large prefix: a question touches a slot, its path and the entry,
// where a map of nodes with a list of uses touched a bucket, a node, its path and three nodes of the list.
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/FlatTextMap.h"

namespace mx {

struct FolderListing;

class ListingCache {
 public:
  // At most maxFolders listings of maxNames names in all (a listing larger than that is kept alone).
  ListingCache(size_t maxFolders, size_t maxNames);

  // The listing kept for dir, and in *taken the folder's modification time it was taken at; null when there is
  // none. Counts as a use of it.
  std::shared_ptr<FolderListing> Find(std::string_view dir, struct timespec* taken);
  // Keeps listing for dir in place of any kept before.
  void Put(std::string_view dir, const struct timespec& taken, std::shared_ptr<FolderListing> listing);

  size_t size() const { return entries_.size(); }

 private:
  struct Entry {
    std::uint64_t used = 0;  // the cache's clock at the last use
    struct timespec taken {};
    std::shared_ptr<FolderListing> listing;
    std::string dir;
  };

  // Drops the eighth of the entries used longest ago (at least one).
  void DropOldest();

  size_t maxFolders_, maxNames_;
  std::vector<Entry> entries_;
  FlatTextMap<char, std::uint32_t> index_;  // each entry's number by its dir
  std::uint64_t clock_ = 0;
  size_t names_ = 0;  // of all entries
};

}  // namespace mx
