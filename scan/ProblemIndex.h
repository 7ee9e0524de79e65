#pragma once
// An index of a category's problem list by a text made of each problem (what makes two problems the same, or
// their type and key), kept up as problems are appended and built again when the list was sorted or shortened
// behind its back. The texts and their hashes are kept flat (see FlatTextMap): most texts asked about are in no
// list and are told apart by the hash in their slot, and a text is hashed once, by whoever made it. A set of
// nodes hashed each text again to put it in and, having no hashes kept, every text of a bucket as it grew; a
// problem's text runs to hundreds of units, which cost a scan of tens of thousands of problems more than the
// rest of recording them.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/FlatTextMap.h"

class CProblem;

class ProblemIndex {
 public:
  // A text asked about in several indexes is hashed once.
  struct HashedForm {
    std::wstring_view text;
    size_t hash;
  };
  static size_t Hash(std::wstring_view form) noexcept { return std::hash<std::wstring_view>{}(form); }

  ProblemIndex() = default;
  ~ProblemIndex();
  ProblemIndex(const ProblemIndex&) = delete;
  ProblemIndex& operator=(const ProblemIndex&) = delete;

  // The index's size is left in sizes when it is emptied or ends, and the next index that keeps its size there
  // starts at it: a category is made afresh for every scan, and an index grown a doubling at a time over tens of
  // thousands of problems had moved every slot and every text a dozen times, which cost a problem more the more
  // problems a scan found.
  void KeepSizeIn(mx::FlatTextMapSize& sizes) { sizes_ = &sizes; }

  // Brings the index up to problems, each problem's text made by formOf (an empty text is not kept).
  void Update(const std::vector<std::unique_ptr<CProblem>>& problems, std::wstring (*formOf)(const CProblem&));
  // Takes in the problem just appended, whose text the caller has made already; when the index was behind
  // before that problem came, the next Update brings it up instead.
  void Append(const std::vector<std::unique_ptr<CProblem>>& problems, std::wstring_view form, size_t hash);
  // Whether the index holds problems as they are now; a reordering of a list it holds (a sort) is then followed
  // by Reordered, which keeps the index as it is instead of building it again.
  bool IsCurrent(const std::vector<std::unique_ptr<CProblem>>& problems) const;
  void Reordered(const std::vector<std::unique_ptr<CProblem>>& problems);
  // Whether a problem indexed has this text (as of the last Update or Append).
  bool Holds(const HashedForm& form) const;
  bool Holds(std::wstring_view form) const { return Holds(HashedForm{form, Hash(form)}); }

 private:
  void Insert(std::wstring_view form, size_t hash);
  void Clear();
  // Two bits of one word of marks_ for each text kept, chosen by its hash. Nearly every text asked about is in
  // no index (the duplicate test asks every category's for every problem found), and a clear bit tells so without
  // a look at the table: once a scan has found tens of thousands of problems, the slot looked at is a wait on
  // memory, where the marks (a byte for each slot) are far more often still in the processor's cache.
  void Mark(size_t hash);
  bool MayHold(size_t hash) const;

  mx::FlatTextMap<wchar_t, bool> forms_;  // the texts of problems [0, indexed_), each under its Hash
  std::vector<std::uint64_t> marks_;      // eight bits for each slot of forms_, set again when it grows
  mx::FlatTextMapSize* sizes_ = nullptr;
  size_t indexed_ = 0;  // problems [0, indexed_) are in forms_
  const CProblem* first_ = nullptr;
  const CProblem* last_ = nullptr;  // problems[indexed_ - 1] when they were indexed
};
