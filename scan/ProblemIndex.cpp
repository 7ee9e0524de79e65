/*
 * Keeps a category's problem texts in a flat table, with a small bit filter in front of it, and
 * brings both up to the problem list a step at a time. Update and Append remember how many
 * problems were indexed and the first and last of them. A list that got shorter, or whose ends no
 * longer match, is cleared and indexed again from its start. Holds tests two bits of marks_ before
 * it looks in the table, and Insert builds marks_ again whenever the table's capacity changed.
 */
#include "scan/ProblemIndex.h"

#include "scan/Problem.h"

ProblemIndex::~ProblemIndex() {
  // The table goes back through sizes_ so that the next index keeping its size there starts this
  // large.
  if (sizes_) sizes_->Release(forms_);
}

void ProblemIndex::Clear() {
  if (sizes_)
    sizes_->Release(forms_);
  else
    forms_.Release();
  // Swapped with an empty vector so the storage itself is freed, not only the words set to zero.
  std::vector<std::uint64_t>().swap(marks_);
  indexed_ = 0;
}

namespace {

// The word of the marks a text's hash chooses and the two bits it sets there, all taken from its high bits: a
// question reads one line of the marks.
struct MarkPlace {
  size_t word;
  std::uint64_t bits;
};

MarkPlace MarkOf(size_t hash, size_t words) {
  const auto h = static_cast<std::uint64_t>(hash);
  // One bit from hash bits 32 to 37 and one from bits 26 to 31. The word comes from bits 44 and
  // up, masked by words - 1. With 4 words and h >> 44 equal to 9, the word is 9 & 3 = 1.
  const std::uint64_t bits = (std::uint64_t{1} << (h >> 32 & 63)) | (std::uint64_t{1} << (h >> 26 & 63));
  return {static_cast<size_t>(h >> 44) & (words - 1), bits};
}

}  // namespace

void ProblemIndex::Mark(size_t hash) {
  const MarkPlace place = MarkOf(hash, marks_.size());
  marks_[place.word] |= place.bits;
}

bool ProblemIndex::MayHold(size_t hash) const {
  // Before the first insert there are no marks, so nothing is held.
  if (marks_.empty()) return false;
  const MarkPlace place = MarkOf(hash, marks_.size());
  return (marks_[place.word] & place.bits) == place.bits;
}

void ProblemIndex::Insert(std::wstring_view form, size_t hash) {
  // The first text into an empty table reserves the size that sizes_ kept.
  if (forms_.empty() && sizes_) sizes_->ReserveIn(forms_);
  // A text already held changes neither the table nor the marks.
  if (!forms_.TryEmplace(form, hash, true).second) return;
  // The table's size is a power of two of at least 16 slots, so the marks are a power of two of bits.
  if (marks_.size() * 64 == forms_.capacity() * 8) {
    Mark(hash);
    return;
  }
  marks_.assign(forms_.capacity() * 8 / 64, 0);
  forms_.ForEachHash([this](std::uint64_t kept) { Mark(static_cast<size_t>(kept)); });
}

bool ProblemIndex::Holds(const HashedForm& form) const {
  return MayHold(form.hash) && forms_.Find(form.text, form.hash) != nullptr;
}

void ProblemIndex::Update(const std::vector<std::unique_ptr<CProblem>>& problems,
                          std::wstring (*formOf)(const CProblem&)) {
  // Cleared when the list is shorter than what was indexed, or when its first or last indexed
  // problem is no longer the one remembered (a removal or reorder).
  if (indexed_ > problems.size() ||
      (indexed_ > 0 && (problems[0].get() != first_ || problems[indexed_ - 1].get() != last_)))
    Clear();
  for (; indexed_ < problems.size(); ++indexed_)
    if (const std::wstring form = formOf(*problems[indexed_]); !form.empty()) Insert(form, Hash(form));
  first_ = problems.empty() ? nullptr : problems.front().get();
  last_ = problems.empty() ? nullptr : problems.back().get();
}

void ProblemIndex::Append(const std::vector<std::unique_ptr<CProblem>>& problems, std::wstring_view form, size_t hash) {
  // Only a list exactly one problem past the index, with the same ends, is taken in here. Any
  // other list is left for the next Update to rebuild.
  if (problems.empty() || indexed_ + 1 != problems.size()) return;
  if (indexed_ > 0 && (problems[0].get() != first_ || problems[indexed_ - 1].get() != last_)) return;
  if (!form.empty()) Insert(form, hash);
  indexed_ = problems.size();
  first_ = problems.front().get();
  last_ = problems.back().get();
}

bool ProblemIndex::IsCurrent(const std::vector<std::unique_ptr<CProblem>>& problems) const {
  if (indexed_ != problems.size()) return false;
  return indexed_ == 0 || (problems.front().get() == first_ && problems.back().get() == last_);
}

void ProblemIndex::Reordered(const std::vector<std::unique_ptr<CProblem>>& problems) {
  first_ = problems.empty() ? nullptr : problems.front().get();
  last_ = problems.empty() ? nullptr : problems.back().get();
}
