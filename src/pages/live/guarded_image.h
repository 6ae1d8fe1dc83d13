#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <mutex>
#include <span>

// A register image that one thread fills while others read or clear it: every access takes the
// image's lock, so a reader never sees a block half written and a clear never meets a fill
// half done. The image also knows whether it holds data: a clear empties it until the next
// store.
template <typename T, std::size_t N>
class GuardedImage {
 public:
  using Array = std::array<T, N>;
  static constexpr std::size_t kSize = N;

  // Every element := value; the image then holds data.
  void Fill(T value) {
    std::lock_guard lock(m_mutex);
    m_data.fill(value);
    m_holdsData = true;
  }
  // Every element := T{}; the image holds no data until the next store.
  void Clear() {
    std::lock_guard lock(m_mutex);
    m_data.fill(T{});
    m_holdsData = false;
  }

  // Copies `values` into the image from position `first` on; what would lie beyond its end is
  // left out.
  void Store(std::size_t first, std::span<const T> values) {
    std::lock_guard lock(m_mutex);
    if (first >= N) return;
    const std::size_t count = std::min(values.size(), N - first);
    std::copy_n(values.begin(), count, m_data.begin() + first);
    m_holdsData = true;
  }

  Array Snapshot() const {
    std::lock_guard lock(m_mutex);
    return m_data;
  }

  // The image and, in the same instant, whether it holds data (false before the first store and
  // after a clear).
  Array Snapshot(bool* holdsData) const {
    std::lock_guard lock(m_mutex);
    *holdsData = m_holdsData;
    return m_data;
  }

  // The value at `index`; T{} outside the image.
  T At(std::size_t index) const {
    std::lock_guard lock(m_mutex);
    return index < N ? m_data[index] : T{};
  }

  // Runs f(array) under the lock, for a compare-and-update that must see one state.
  template <typename F>
  auto With(F&& f) {
    std::lock_guard lock(m_mutex);
    return f(m_data);
  }

 private:
  mutable std::mutex m_mutex;
  Array m_data{};
  bool m_holdsData = false;
};
