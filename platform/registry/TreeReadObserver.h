#pragma once
// Told of a registry file's keys as its text is read into a tree, so that a reader can use the keys read so far
// while the rest of the file is still coming (the registry editor's export writes the machine file's keys as
// they are read).
#include <memory>
#include <span>

namespace mx::reg {

struct Key;

class TreeReadObserver {
 public:
  // A key line was read into the tree. root is the file's root; chain the keys of the line from the root's
  // sub-key down (what later lines may still add sub-keys to); current the key named (what the value lines that
  // follow set). inOrder is false when the line named a key read before or one that sorts before a sub-key
  // its parent already has: the keys handed on so far are then no longer the file's whole content up to here.
  virtual void KeyRead(const std::shared_ptr<Key>& root, std::span<Key* const> chain, Key* current, bool inOrder) = 0;
  // The file's last line was read and its last key's values are in the tree.
  virtual void ReadDone() = 0;

 protected:
  ~TreeReadObserver() = default;
};

}  // namespace mx::reg
