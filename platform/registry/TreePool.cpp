#include "platform/registry/TreePool.h"

#include <algorithm>
#include <cstdint>

#include "platform/base/PageBlock.h"

namespace mx::reg {

namespace {

constexpr size_t kLaterBlock = size_t{1} << 18;

// The first block of the largest tree freed last, for the next tree of about its size.
KeptPages& Retired() {
  static KeptPages retired;
  return retired;
}

}  // namespace

TreePoolRef TreePool::Create(size_t sizeHint) {
  // The share returned owns it.
  return TreePoolRef(new TreePool(RoundUpToPages(std::max<size_t>(sizeHint, size_t{1} << 14))));
}

TreePool::~TreePool() {
  for (size_t i = 0; i < blocks_.size(); ++i) {
    const Block& b = blocks_[i];
    if (i == 0)
      Retired().Keep(b.start, b.size);
    else
      UnmapPages(b.start, b.size);
  }
}

void* TreePool::AllocateInNewBlock(size_t size) {
  // A large one gets a block of its own, and the block being filled stays the one filled.
  const bool alone = size > blockSize_ / 4;
  size_t blockSize = RoundUpToPages(alone ? size : blockSize_);
  blocks_.reserve(blocks_.size() + 1);
  std::byte* block = blocks_.empty() && !alone ? Retired().Take(blockSize) : nullptr;
  // The first block is sized from a guess at the whole tree; a later one, or one of its own, is filled whole.
  if (!block) block = MapPages(blockSize, blocks_.empty() && !alone);
  blocks_.push_back({block, blockSize});
  if (alone) return block;
  at_ = block + size;
  end_ = block + blockSize;
  blockSize_ = std::min(blockSize_, kLaterBlock);
  return block;
}

void TreePool::Trim() {
  if (blocks_.empty() || !at_) return;
  auto* keep = reinterpret_cast<std::byte*>(RoundUpToPages(reinterpret_cast<std::uintptr_t>(at_)));
  if (keep >= end_) return;
  // The block being filled is the last one not alone; find it to shorten its record.
  for (auto it = blocks_.rbegin(); it != blocks_.rend(); ++it) {
    if (it->start + it->size != end_) continue;
    if (keep == it->start) keep += PageSize();  // a block is never emptied whole: its keys may lie in it
    if (keep >= end_) return;
    UnmapPages(keep, static_cast<size_t>(end_ - keep));
    it->size = static_cast<size_t>(keep - it->start);
    end_ = keep;
    if (at_ > end_) at_ = end_;
    return;
  }
}

}  // namespace mx::reg
