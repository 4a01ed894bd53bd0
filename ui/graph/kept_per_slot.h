#pragma once
// What a graph pass keeps per sensor slot for the next one: one set per
// thread, as each thread draws its own pictures (the window's, a benchmark's,
// a test's), made on first use.

#include <vector>

#include "core/limits.h"

namespace fbg::ui {

template <typename T>
std::vector<T>& KeptPerSlot() {
  thread_local std::vector<T> kept;
  return kept;
}

template <typename T>
T& KeptForSlot(int slot) {
  std::vector<T>& kept = KeptPerSlot<T>();
  if (kept.empty()) kept.resize(kSensorSlotCount);
  return kept[static_cast<size_t>(slot)];
}

template <typename T>
void ForgetKeptPerSlot() {
  std::vector<T>().swap(KeptPerSlot<T>());
}

}  // namespace fbg::ui
