#pragma once
// What went wrong in a run, said in words the reader of a CI log can act on.
// A step that cannot go on throws StepFailed; the checks of the files collect
// every fault they find, so one run shows all of them.

#include <cstdio>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace fbg::e2e {

class StepFailed : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class Failures {
 public:
  // Only the first few faults of one kind are kept (a bad recording would
  // otherwise print every row); the rest are counted.
  static constexpr int kShownPerKind = 5;

  void Add(const std::string& kind, const std::string& detail) {
    int& n = countByKind_[kind];
    if (++n <= kShownPerKind) lines_.push_back(kind + ": " + detail);
  }
  // Adds the fault when ok is false; returns ok.
  bool Expect(bool ok, const std::string& kind, const std::string& detail) {
    if (!ok) Add(kind, detail);
    return ok;
  }

  bool Empty() const { return countByKind_.empty(); }

  void Print(std::FILE* out) const {
    for (const std::string& l : lines_) std::fprintf(out, "FAIL %s\n", l.c_str());
    for (const auto& [kind, n] : countByKind_) {
      if (n > kShownPerKind) {
        std::fprintf(out, "FAIL %s: ... %d more like this\n", kind.c_str(), n - kShownPerKind);
      }
    }
  }

 private:
  std::vector<std::string> lines_;
  std::map<std::string, int> countByKind_;
};

}  // namespace fbg::e2e
