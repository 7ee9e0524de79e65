#pragma once
// The listings of the folders used last, by host path, each with the folder's modification time it was taken
// at. When full, the eighth used longest ago is dropped. A scan asks here once for every folder on the way to
// its paths, tens of thousands of them in a large prefix: a question touches a slot, the entry and its path,
// where a map of nodes with a list of uses touched a bucket, a node, its path and three nodes of the list.
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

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
    std::uint64_t hash = 0;
    std::uint64_t used = 0;  // the cache's clock at the last use
    struct timespec taken {};
    size_t names = 0;
    std::shared_ptr<FolderListing> listing;
    std::string dir;
  };
  // A power of two in number, never more than half of them taken; 0 is free, else the entry's number plus one.
  struct Slot {
    std::uint32_t entryPlusOne = 0;
    std::uint32_t tag = 0;  // the high half of the entry's hash: turns nearly every other path away unread
  };

  // The slot holding dir, or the free slot where it would go.
  size_t Locate(std::string_view dir, std::uint64_t hash) const;
  // Makes the slots anew for the entries, at least size of them.
  void Reindex(size_t size);
  // Drops the eighth of the entries used longest ago (at least one).
  void DropOldest();

  size_t maxFolders_, maxNames_;
  std::vector<Entry> entries_;
  std::vector<Slot> slots_;
  std::uint64_t clock_ = 0;
  size_t names_ = 0;  // of all entries
};

}  // namespace mx
