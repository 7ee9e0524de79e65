#include "platform/base/FlatTextMap.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <unordered_map>

using mx::FlatTextMap;

// Random keeping and asking, against a map of nodes: texts of plain ASCII and beyond it, texts that differ only
// in one unit beyond ASCII or in their length, the empty text, and a hash that sends every text to one slot;
// room made ahead of a map's filling, and made larger while it holds texts.
TEST(FlatTextMap, AnswersAsAMapOfNodesWould) {
  const std::wstring units[] = {L"a", L"B", L"\\", L"\u00e9", L"\u00c9", L"\U0001F30E", L""};
  for (const bool oneSlot : {false, true}) {
    std::mt19937 random(oneSlot ? 7 : 11);
    FlatTextMap<wchar_t, int> flat;
    std::unordered_map<std::wstring, int> nodes;
    auto hash = [&](const std::wstring& key) { return oneSlot ? 42u : mx::TextHash(std::wstring_view(key)); };
    for (int step = 0; step < 20000; ++step) {
      std::wstring key;
      for (int n = static_cast<int>(random() % 5); n > 0; --n) key += units[random() % std::size(units)];
      const int value = static_cast<int>(random() % 1000);
      switch (random() % 4) {
        case 0: {
          const auto [kept, added] = flat.TryEmplace(key, hash(key), value);
          const auto [it, nodeAdded] = nodes.try_emplace(key, value);
          ASSERT_EQ(added, nodeAdded);
          ASSERT_EQ(*kept, it->second);
          break;
        }
        case 1:
          if (!oneSlot) {
            flat.InsertOrAssign(key, value);
            nodes.insert_or_assign(key, value);
          }
          break;
        default: {
          const int* kept = flat.Find(key, hash(key));
          const auto it = nodes.find(key);
          ASSERT_EQ(kept != nullptr, it != nodes.end()) << step;
          if (kept) {
            ASSERT_EQ(*kept, it->second);
          }
        }
      }
      ASSERT_EQ(flat.size(), nodes.size());
      if (step == 5000) flat.Reserve(flat.size() * 5, 1 << 16);
      if (step == 10000) {
        flat.Release();
        nodes.clear();
        ASSERT_EQ(flat.Find(L"", hash(L"")), nullptr);
        flat.Reserve(3000, 100);
      }
    }
  }
}

TEST(FlatTextMap, KeepsNarrowTextsApartFromTheirWideNeighbours) {
  FlatTextMap<char, int> bytes;
  bytes.TryEmplace("dir/\xC3\xA9", 1);
  bytes.TryEmplace("dir/e", 2);
  EXPECT_EQ(*bytes.Find("dir/\xC3\xA9"), 1);
  EXPECT_EQ(*bytes.Find("dir/e"), 2);
  EXPECT_EQ(bytes.Find("dir/\xC3\xA8"), nullptr);

  FlatTextMap<wchar_t, int> wide;
  wide.TryEmplace(std::wstring(1, static_cast<wchar_t>(0x141)), 1);  // its low byte is 'A'
  EXPECT_EQ(wide.Find(L"A"), nullptr);
  EXPECT_EQ(*wide.Find(std::wstring(1, static_cast<wchar_t>(0x141))), 1);
}
