#pragma once
// The null-ended array of C strings that exec and posix_spawn take, pointing into strings (which must outlive it
// and not change size meanwhile). Made before a fork, so that the child only starts the program.
#include <string>
#include <vector>

namespace mxtest {

inline std::vector<char*> ExecArgs(std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  pointers.reserve(strings.size() + 1);
  for (std::string& s : strings) pointers.push_back(s.data());
  pointers.push_back(nullptr);
  return pointers;
}

}  // namespace mxtest
