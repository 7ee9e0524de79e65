#include "scan/RankSort.h"

#include <algorithm>
#include <cstddef>
#include <limits>
#include <utility>
#include <vector>

namespace {

// A category's problems come as its two views' findings, two sorted runs one after the other. On that input the
// partition takes off one or two items at a time, and each of its scans walks most of the range again: the sort
// grew with the square of a category's size. A scan stops at the first position whose rank is not on the pivot's
// near side, so a tree of each stretch's smallest and largest rank finds that position in a logarithmic number of
// steps, and the partition still makes exactly the swaps it made, in the same order. A range shorter than this is
// scanned as it is: its scans are short, and every swap would cost the tree a walk to its root.
constexpr int kTreeFrom = 256;

// The smallest and largest rank below each node of a complete binary tree over a range's positions (leaf k is
// node m_leaves + k). Leaves past the range's end hold the largest smallest rank and a largest rank of 0: a search
// never reaches them, because the partition always has the position it looks for inside its range.
class RankTree {
 public:
  explicit RankTree(std::span<const std::uint32_t> ranks) {
    while (m_leaves < ranks.size()) m_leaves *= 2;
    m_low.assign(2 * m_leaves, std::numeric_limits<std::uint32_t>::max());
    m_high.assign(2 * m_leaves, 0);
    std::copy(ranks.begin(), ranks.end(), m_low.begin() + static_cast<std::ptrdiff_t>(m_leaves));
    std::copy(ranks.begin(), ranks.end(), m_high.begin() + static_cast<std::ptrdiff_t>(m_leaves));
    for (size_t node = m_leaves - 1; node >= 1; --node) Join(node);
  }

  void Set(size_t position, std::uint32_t rank) {
    size_t node = m_leaves + position;
    m_low[node] = m_high[node] = rank;
    // A node whose smallest and largest rank stay as they were leaves every node above it as it was.
    for (node /= 2; node >= 1 && Join(node);) node /= 2;
  }

  // The first position from `from` on whose rank is at least `pivot`.
  size_t FirstAtLeast(size_t from, std::uint32_t pivot) const {
    size_t node = m_leaves + from;
    if (m_high[node] >= pivot) return from;
    for (;;) {  // up while a right child, then over to the right
      while (node > 1 && (node & 1)) node /= 2;
      if (node == 1) return m_leaves;  // none: the partition never asks this
      ++node;
      if (m_high[node] >= pivot) break;
    }
    while (node < m_leaves) {  // down to the leftmost leaf that has one
      node *= 2;
      if (m_high[node] < pivot) ++node;
    }
    return node - m_leaves;
  }

  // The last position up to `from` whose rank is at most `pivot`.
  size_t LastAtMost(size_t from, std::uint32_t pivot) const {
    size_t node = m_leaves + from;
    if (m_low[node] <= pivot) return from;
    for (;;) {  // up while a left child, then over to the left
      while (node > 1 && !(node & 1)) node /= 2;
      if (node == 1) return 0;  // none: the partition never asks this
      --node;
      if (m_low[node] <= pivot) break;
    }
    while (node < m_leaves) {  // down to the rightmost leaf that has one
      node = 2 * node + 1;
      if (m_low[node] > pivot) --node;
    }
    return node - m_leaves;
  }

 private:
  // Whether the node changed.
  bool Join(size_t node) {
    const std::uint32_t low = std::min(m_low[2 * node], m_low[2 * node + 1]);
    const std::uint32_t high = std::max(m_high[2 * node], m_high[2 * node + 1]);
    if (low == m_low[node] && high == m_high[node]) return false;
    m_low[node] = low;
    m_high[node] = high;
    return true;
  }

  size_t m_leaves = 1;
  std::vector<std::uint32_t> m_low;
  std::vector<std::uint32_t> m_high;
};

// The smaller side is sorted first and the larger taken on in the same loop, so that a long list cannot use up the
// stack; the two sides are apart, so the order they are sorted in changes nothing. The tree, when there is one,
// covers positions from `base` on. A range sorted without it leaves the tree behind for that range, which is
// harmless: every later search starts in a larger range elsewhere and stops inside it.
void Sort(std::span<std::uint32_t> ranks, std::span<std::uint32_t> items, int lo, int hi, RankTree* tree,
          int base) {
  auto at = [](int i) { return static_cast<size_t>(i); };
  while (lo < hi) {
    const std::uint32_t pivot = ranks[at((lo + hi) / 2)];
    const bool useTree = tree != nullptr && hi - lo + 1 >= kTreeFrom;
    int left = lo, right = hi;
    while (left <= right) {
      if (useTree) {
        left = base + static_cast<int>(tree->FirstAtLeast(at(left - base), pivot));
        right = base + static_cast<int>(tree->LastAtMost(at(right - base), pivot));
      } else {
        while (ranks[at(left)] < pivot) ++left;
        while (pivot < ranks[at(right)]) --right;
      }
      if (left <= right) {
        std::swap(items[at(left)], items[at(right)]);
        std::swap(ranks[at(left)], ranks[at(right)]);
        if (useTree && left != right) {
          tree->Set(at(left - base), ranks[at(left)]);
          tree->Set(at(right - base), ranks[at(right)]);
        }
        ++left;
        --right;
      }
    }
    if (right - lo < hi - left) {
      if (lo < right) Sort(ranks, items, lo, right, tree, base);
      lo = left;
    } else {
      if (left < hi) Sort(ranks, items, left, hi, tree, base);
      hi = right;
    }
  }
}

}  // namespace

void SortByRanks(std::span<std::uint32_t> ranks, std::span<std::uint32_t> items, int lo, int hi) {
  if (lo < 0 || lo >= hi || static_cast<size_t>(hi) >= ranks.size() || items.size() != ranks.size()) return;
  if (hi - lo + 1 < kTreeFrom) return Sort(ranks, items, lo, hi, nullptr, lo);
  RankTree tree(ranks.subspan(static_cast<size_t>(lo), static_cast<size_t>(hi - lo) + 1));
  Sort(ranks, items, lo, hi, &tree, lo);
}
