/*
 * Keeps recently used folder listings in a flat vector, with a text map from host path to vector
 * position and a counter that stamps every use. Put either replaces an entry in place or appends
 * one, evicting through DropOldest while the folder count or the total of names is over its limit.
 * Eviction moves the positions of the entries that stay, so DropOldest rebuilds the whole index
 * after each round.
 */
#include "platform/fs/ListingCache.h"

#include <algorithm>
#include <utility>

#include "platform/fs/FsInternal.h"

namespace mx {

namespace {

// A null listing counts as zero names.
size_t NamesOf(const std::shared_ptr<FolderListing>& listing) { return listing ? listing->names.size() : 0; }

}  // namespace

ListingCache::ListingCache(size_t maxFolders, size_t maxNames) : maxFolders_(maxFolders), maxNames_(maxNames) {}

std::shared_ptr<FolderListing> ListingCache::Find(std::string_view dir, struct timespec* taken) {
  const std::uint32_t* at = index_.Find(dir);
  if (!at) return nullptr;
  Entry& entry = entries_[*at];
  entry.used = ++clock_;
  *taken = entry.taken;
  return entry.listing;
}

void ListingCache::Put(std::string_view dir, const struct timespec& taken, std::shared_ptr<FolderListing> listing) {
  const size_t names = NamesOf(listing);
  const std::uint64_t hash = TextHash(dir);
  // Replacing keeps the entry's position. The name total swaps the old count for the new one, and
  // eviction then runs only while another entry remains, so an oversize listing ends up kept
  // alone. The replaced entry holds the newest use, so it is never the one dropped.
  if (const std::uint32_t* at = index_.Find(dir, hash)) {
    Entry& entry = entries_[*at];
    names_ = names_ - NamesOf(entry.listing) + names;
    entry.used = ++clock_;
    entry.taken = taken;
    entry.listing = std::move(listing);
    while (names_ > maxNames_ && entries_.size() > 1) DropOldest();
    return;
  }
  while (!entries_.empty() && (entries_.size() >= maxFolders_ || names_ + names > maxNames_)) DropOldest();
  index_.TryEmplace(dir, hash, static_cast<std::uint32_t>(entries_.size()));
  entries_.push_back(Entry{++clock_, taken, std::move(listing), std::string(dir)});
  names_ += names;
}

void ListingCache::DropOldest() {
  std::vector<std::uint64_t> uses;
  uses.reserve(entries_.size());
  for (const Entry& entry : entries_) uses.push_back(entry.used);
  // Fewer than 16 entries drop exactly one.
  const size_t dropped = std::max<size_t>(1, entries_.size() / 8);
  // After nth_element the dropped-th smallest use sits at that place, so exactly that many entries
  // have a use at or below it.
  std::nth_element(uses.begin(), uses.begin() + static_cast<std::ptrdiff_t>(dropped - 1), uses.end());
  const std::uint64_t newestDropped = uses[dropped - 1];  // every use has a time of its own
  std::erase_if(entries_, [&](const Entry& entry) {
    if (entry.used > newestDropped) return false;
    names_ -= NamesOf(entry.listing);
    return true;
  });
  // The map keeps no way to take a text out: it is made again for those that stay, at their numbers now.
  const size_t textBytes = index_.textBytes();
  index_.Release();
  index_.Reserve(entries_.size(), textBytes);
  for (size_t i = 0; i < entries_.size(); ++i)
    index_.TryEmplace(entries_[i].dir, static_cast<std::uint32_t>(i));
}

}  // namespace mx
