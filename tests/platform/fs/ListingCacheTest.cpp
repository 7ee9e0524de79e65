#include "platform/fs/ListingCache.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/fs/FsInternal.h"

namespace {

std::shared_ptr<mx::FolderListing> ListingOf(size_t names) {
  auto listing = std::make_shared<mx::FolderListing>();
  listing->names.assign(names, L"x");
  return listing;
}

std::string Dir(int i) { return "/prefix/drive_c/Program Files/Vendor" + std::to_string(i); }

bool Holds(mx::ListingCache& cache, int i) {
  struct timespec taken {};
  return cache.Find(Dir(i), &taken) != nullptr;
}

// A listing is found by its folder's path with the time it was taken at, replaced in place, and the folders used
// longest ago are the ones dropped when too many folders or names are kept.
TEST(ListingCacheTest, KeepsTheListingsUsedLastWithinItsBounds) {
  mx::ListingCache cache(16, 1000);
  struct timespec taken {};
  EXPECT_EQ(cache.Find(Dir(0), &taken), nullptr) << "an empty cache";
  for (int i = 0; i < 16; ++i) cache.Put(Dir(i), {i, 0}, ListingOf(1));
  ASSERT_NE(cache.Find(Dir(7), &taken), nullptr);
  EXPECT_EQ(taken.tv_sec, 7);
  EXPECT_EQ(cache.Find("/prefix/drive_c/Program Files/Vendor7/", &taken), nullptr) << "another path";

  const auto newer = ListingOf(1);
  cache.Put(Dir(7), {70, 0}, newer);
  EXPECT_EQ(cache.Find(Dir(7), &taken), newer);
  EXPECT_EQ(taken.tv_sec, 70);
  EXPECT_EQ(cache.size(), 16u) << "replaced, not added";

  // Used again, the first two outlive those put after them.
  EXPECT_TRUE(Holds(cache, 0));
  EXPECT_TRUE(Holds(cache, 1));
  cache.Put(Dir(16), {16, 0}, ListingOf(1));
  EXPECT_LE(cache.size(), 16u);
  for (int i : {0, 1, 7, 16}) EXPECT_TRUE(Holds(cache, i)) << i;
  EXPECT_FALSE(Holds(cache, 2)) << "the one used longest ago";
  for (int i = 17; i < 200; ++i) cache.Put(Dir(i), {i, 0}, ListingOf(1));
  EXPECT_LE(cache.size(), 16u);
  EXPECT_TRUE(Holds(cache, 199));

  // The names: a listing larger than the bound is kept alone.
  cache.Put(Dir(500), {500, 0}, ListingOf(600));
  cache.Put(Dir(501), {501, 0}, ListingOf(600));
  EXPECT_TRUE(Holds(cache, 501));
  EXPECT_FALSE(Holds(cache, 500));
  cache.Put(Dir(502), {502, 0}, ListingOf(2000));
  EXPECT_EQ(cache.size(), 1u);
  EXPECT_TRUE(Holds(cache, 502));
}

}  // namespace
