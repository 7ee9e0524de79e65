#include "scan/ProblemIndex.h"

#include "scan/Problem.h"

ProblemIndex::~ProblemIndex() {
  if (sizes_) sizes_->Release(forms_);
}

void ProblemIndex::Clear() {
  if (sizes_)
    sizes_->Release(forms_);
  else
    forms_.Release();
  indexed_ = 0;
}

void ProblemIndex::Insert(std::wstring_view form, size_t hash) {
  if (forms_.empty() && sizes_) sizes_->ReserveIn(forms_);
  forms_.TryEmplace(form, hash, true);
}

bool ProblemIndex::Holds(const HashedForm& form) const { return forms_.Find(form.text, form.hash) != nullptr; }

void ProblemIndex::Update(const std::vector<std::unique_ptr<CProblem>>& problems,
                          std::wstring (*formOf)(const CProblem&)) {
  if (indexed_ > problems.size() ||
      (indexed_ > 0 && (problems[0].get() != first_ || problems[indexed_ - 1].get() != last_)))
    Clear();
  for (; indexed_ < problems.size(); ++indexed_)
    if (const std::wstring form = formOf(*problems[indexed_]); !form.empty()) Insert(form, Hash(form));
  first_ = problems.empty() ? nullptr : problems.front().get();
  last_ = problems.empty() ? nullptr : problems.back().get();
}

void ProblemIndex::Append(const std::vector<std::unique_ptr<CProblem>>& problems, std::wstring_view form, size_t hash) {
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
