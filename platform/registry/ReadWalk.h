#pragma once
// A walk of HKEY_LOCAL_MACHINE made while the registry's first load reads the machine file. Wine writes a file's
// keys in the order a walk visits them, so each key can go to the walk's visitor as soon as the lines after it
// are read, instead of after the whole registry is in memory: the registry editor's export writes (and its
// disk flushes) the first keys while the last are still read. A key goes on once no line still to come can
// change it: its values are read, no sub-key can still come before its next one, and a link's target is read.
// Lines out of Wine's order end the walk; the caller then walks the loaded tree as usual.
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/base/WinTypes.h"
#include "platform/registry/RegistryBulk.h"
#include "platform/registry/TreeReadObserver.h"

namespace mx::reg {

class ReadWalk final : public TreeReadObserver {
 public:
  // Made before the registry is loaded, it is told of the machine file's keys as they are read; made after,
  // it walks the whole tree in Finish.
  explicit ReadWalk(KeyVisitor& visitor);
  ~ReadWalk();
  ReadWalk(const ReadWalk&) = delete;
  ReadWalk& operator=(const ReadWalk&) = delete;

  // Once the registry is loaded: walks what is left of key (HKEY_LOCAL_MACHINE opened for reading in the
  // 64-bit view) and returns what WalkKeyTree(key) returns. *redo when the keys handed on cannot stand for that
  // walk's beginning (the file's lines out of order, the tree read again or changed since, a key that walk
  // would take elsewhere): the visitor's work is then void and the walk is made with WalkKeyTree.
  LONG Finish(HKEY key, std::wstring* failed, bool* redo);

 private:
  void KeyRead(const std::shared_ptr<Key>& root, std::span<Key* const> chain, Key* current, bool inOrder) override;
  void ReadDone() override;

  // Hands on every key that nothing still to be read can change; all of them once the file is read (final).
  void Advance(bool final);
  bool Reading(const Key* key) const;
  bool LinkReady(const Key& link) const;

  struct Frame {
    const Key* key;
    std::shared_ptr<Key> held;  // a link's target, held while the walk is below it
    size_t next = 0;            // the sub-key to visit next
  };

  KeyVisitor& visitor_;
  bool registered_ = false;
  std::shared_ptr<Key> root_;    // the tree being read, kept while the walk points into it
  std::span<Key* const> chain_;  // during KeyRead: the keys still being read
  const Key* current_ = nullptr;
  std::vector<Frame> frames_;
  bool started_ = false, read_ = false, outOfOrder_ = false;
  size_t sinceTry_ = 0;  // key lines since a link that waits for its target was tried
  bool waitsForLink_ = false;
  LONG stopped_ = ERROR_SUCCESS;  // why the visitor's walk ended early
  std::wstring failed_;
};

}  // namespace mx::reg
