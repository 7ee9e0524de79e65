#include "platform/fs/ListingCache.h"

#include <algorithm>
#include <utility>

#include "platform/base/FlatTextMap.h"
#include "platform/fs/FsInternal.h"

namespace mx {

namespace {

constexpr size_t kFewestSlots = 64;

std::uint32_t TagOf(std::uint64_t hash) { return static_cast<std::uint32_t>(hash >> 32); }

}  // namespace

ListingCache::ListingCache(size_t maxFolders, size_t maxNames) : maxFolders_(maxFolders), maxNames_(maxNames) {}

size_t ListingCache::Locate(std::string_view dir, std::uint64_t hash) const {
  const size_t mask = slots_.size() - 1;
  for (size_t at = static_cast<size_t>(hash) & mask;; at = (at + 1) & mask) {
    const Slot& slot = slots_[at];
    if (slot.entryPlusOne == 0) return at;
    if (slot.tag != TagOf(hash)) continue;
    const Entry& entry = entries_[slot.entryPlusOne - 1];
    if (entry.hash == hash && entry.dir == dir) return at;
  }
}

std::shared_ptr<FolderListing> ListingCache::Find(std::string_view dir, struct timespec* taken) {
  if (entries_.empty()) return nullptr;
  const Slot& slot = slots_[Locate(dir, TextHash(dir))];
  if (slot.entryPlusOne == 0) return nullptr;
  Entry& entry = entries_[slot.entryPlusOne - 1];
  entry.used = ++clock_;
  *taken = entry.taken;
  return entry.listing;
}

void ListingCache::Put(std::string_view dir, const struct timespec& taken, std::shared_ptr<FolderListing> listing) {
  const size_t names = listing ? listing->names.size() : 0;
  const std::uint64_t hash = TextHash(dir);
  if (!entries_.empty()) {
    if (const Slot& slot = slots_[Locate(dir, hash)]; slot.entryPlusOne != 0) {
      Entry& entry = entries_[slot.entryPlusOne - 1];
      names_ = names_ - entry.names + names;
      entry.used = ++clock_;
      entry.taken = taken;
      entry.names = names;
      entry.listing = std::move(listing);
      while (names_ > maxNames_ && entries_.size() > 1) DropOldest();
      return;
    }
  }
  while (!entries_.empty() && (entries_.size() >= maxFolders_ || names_ + names > maxNames_)) DropOldest();
  entries_.push_back(Entry{hash, ++clock_, taken, names, std::move(listing), std::string(dir)});
  names_ += names;
  if (entries_.size() * 2 > slots_.size()) {
    Reindex(std::max(kFewestSlots, slots_.size() * 2));
    return;
  }
  slots_[Locate(dir, hash)] = Slot{static_cast<std::uint32_t>(entries_.size()), TagOf(hash)};
}

void ListingCache::DropOldest() {
  std::vector<std::uint64_t> uses;
  uses.reserve(entries_.size());
  for (const Entry& entry : entries_) uses.push_back(entry.used);
  const size_t dropped = std::max<size_t>(1, entries_.size() / 8);
  std::nth_element(uses.begin(), uses.begin() + static_cast<std::ptrdiff_t>(dropped - 1), uses.end());
  const std::uint64_t newestDropped = uses[dropped - 1];  // every use has a time of its own
  std::erase_if(entries_, [&](const Entry& entry) {
    if (entry.used > newestDropped) return false;
    names_ -= entry.names;
    return true;
  });
  Reindex(slots_.size());
}

void ListingCache::Reindex(size_t size) {
  slots_.assign(size, Slot{});
  const size_t mask = size - 1;
  for (size_t i = 0; i < entries_.size(); ++i) {
    size_t at = static_cast<size_t>(entries_[i].hash) & mask;
    while (slots_[at].entryPlusOne != 0) at = (at + 1) & mask;
    slots_[at] = Slot{static_cast<std::uint32_t>(i + 1), TagOf(entries_[i].hash)};
  }
}

}  // namespace mx
