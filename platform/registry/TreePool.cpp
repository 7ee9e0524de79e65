#include "platform/registry/TreePool.h"

#include <algorithm>

namespace mx::reg {

TreePoolRef TreePool::Create(size_t blockSize) {
  // Not too small to be worth it, not so large that its unused end weighs. The share returned owns it.
  return TreePoolRef(new TreePool(std::clamp<size_t>(blockSize, size_t{1} << 14, size_t{1} << 18)));
}

void* TreePool::AllocateInNewBlock(size_t size) {
  // A large one gets a block of its own, and the block being filled stays the one filled.
  const bool alone = size > blockSize_ / 4;
  const size_t blockSize = alone ? size : blockSize_;
  blocks_.push_back(std::make_unique_for_overwrite<std::byte[]>(blockSize));
  std::byte* block = blocks_.back().get();
  if (alone) return block;
  at_ = block + size;
  end_ = block + blockSize;
  return block;
}

}  // namespace mx::reg
