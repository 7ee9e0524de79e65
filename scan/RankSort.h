#pragma once

#include <cstdint>
#include <span>

// The quicksort a category's problems are put in order with: Hoare's partition around the middle element, on
// ranks (equal texts, equal ranks), carrying each position's item along. Its order among equal ranks is the one
// users and the saved results have always had, so every way of running it must give exactly that order.
//
// Sorts ranks[lo..hi] and moves items[lo..hi] with them. Both spans are the same length.
void SortByRanks(std::span<std::uint32_t> ranks, std::span<std::uint32_t> items, int lo, int hi);
