#pragma once
// What this process changed in one registry file since the file was loaded or saved, kept so that the changes
// can be made again on the file as another program left it: when another program saved the file meanwhile, a
// save then keeps both programs' changes instead of refusing ours or writing over theirs. A key is named by
// its path below the file's root, so the changes apply to any tree of that file.
#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/WinTypes.h"

namespace mx::reg {

struct Key;

class ChangeJournal {
 public:
  // A journal stops keeping changes past this many bytes of names and data (a whole-registry import): it is
  // then incomplete and its changes are not made again.
  static constexpr size_t kMaxBytes = 64u << 20;

  // While this process holds the registry lock for a whole run of changes (the editor's import), no other
  // program of ours can save between its load and its save: its changes are not kept (saving the memory of a
  // large import), and the journals they touch count as incomplete. Counted; thread-safe.
  static void Pause();
  static void Resume();

  // key was just added below its parent.
  void KeyCreated(const Key& key);
  void ValueSet(const Key& key, std::wstring_view name, DWORD type, const BYTE* data, size_t size);
  void ValueDeleted(const Key& key, std::wstring_view name);
  // The sub-key name of parent is about to be removed with everything below it.
  void KeyDeleted(const Key& parent, std::wstring_view name);

  size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty() && !overflow_; }
  // Whether every change since the last Clear is kept.
  bool complete() const { return !overflow_; }
  // Forgets the changes after the first n (a rolled-back transaction); an overflow that happened after them
  // is forgotten with them.
  void Truncate(size_t n, bool overflowBefore);
  bool overflowed() const { return overflow_; }
  void Clear();

  // Makes every change again, in order, on root (the file's tree as it is now); time is the last-write time of
  // the keys it touches. A change whose key is gone there (a value deleted below a key another program
  // deleted) is passed over: there is nothing left to change.
  void Replay(Key& root, std::uint64_t time) const;

 private:
  enum class Op { CreateKey, SetValue, DeleteValue, DeleteKey };
  struct Entry {
    Op op;
    std::wstring path;  // the key's names below the root, joined with backslashes
    std::wstring name;  // the value's or the deleted sub-key's name
    DWORD type = 0;
    std::vector<BYTE> data;
    bool isVolatile = false;
  };
  void Add(Entry entry);
  // False when changes are not to be kept now (paused or overflowed); a paused journal becomes incomplete.
  bool Keeping();
  void Drop();

  static std::atomic<int> pauses_;

  std::vector<Entry> entries_;
  size_t bytes_ = 0;
  bool overflow_ = false;
};

}  // namespace mx::reg
