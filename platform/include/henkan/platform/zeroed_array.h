// An array of trivial values that starts all zero, for the large lookup
// tables a reduction fills only where a picture's colours fall.
//
// The memory comes from calloc: a table of megabytes is then fresh pages the
// system hands over already zero and maps only where they are touched, where
// a std::vector would write every byte before the first lookup. A small
// picture pays for the few pages its colours reach, not for the whole table.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <memory>
#include <new>
#include <type_traits>

namespace henkan {

template <class T>
class TZeroedArray {
  // All-zero bytes must be the value-initialised T: integers, and pointers
  // (null), on every platform we build for.
  static_assert(std::is_trivial_v<T>);

 public:
  TZeroedArray() = default;
  explicit TZeroedArray(size_t Count) { Reset(Count); }

  // Drops the values and holds Count zeros (none for 0).
  void Reset(size_t Count) {
    FData.reset();
    FCount = 0;
    if (Count == 0) return;
    FData.reset(static_cast<T*>(std::calloc(Count, sizeof(T))));
    if (!FData) throw std::bad_alloc();
    FCount = Count;
  }

  bool empty() const { return FCount == 0; }
  size_t size() const { return FCount; }
  T* begin() { return FData.get(); }
  T* end() { return FData.get() + FCount; }
  T& operator[](size_t I) { return FData.get()[I]; }
  const T& operator[](size_t I) const { return FData.get()[I]; }

 private:
  struct TFree {
    void operator()(T* P) const { std::free(P); }
  };
  std::unique_ptr<T, TFree> FData;
  size_t FCount = 0;
};

}  // namespace henkan
