#include "crypto/key_material.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>

namespace quillock {
namespace {

template <class Array>
bool Holds(const Array& a, std::uint32_t value) {
  return std::all_of(a.begin(), a.end(), [&](std::uint32_t x) { return x == value; });
}

template <class Array>
void Key(Array& a, std::uint32_t value) {
  std::fill(a.begin(), a.end(), value);
}

// Arrays come filled, and take their fill again whenever the list they are
// bound to is wiped, each with its own fill byte.
TEST(KeyMaterial, ListWipeRefillsEveryBoundArray) {
  KeyMaterial list;
  KeyArray<std::uint32_t[8]> zeros{list};
  KeyArray<std::uint32_t[5], 0xFF> ones{list};
  KeyArray<std::uint32_t[3]> loose;  // bound to nothing
  EXPECT_TRUE(Holds(zeros, 0));
  EXPECT_TRUE(Holds(ones, 0xFFFFFFFF));
  Key(zeros, 0x12345678);
  Key(ones, 0x9ABCDEF0);
  Key(loose, 7);
  list.Wipe();
  EXPECT_TRUE(Holds(zeros, 0));
  EXPECT_TRUE(Holds(ones, 0xFFFFFFFF));
  EXPECT_TRUE(Holds(loose, 7)) << "an unbound array is not the list's";
  loose.Wipe();
  EXPECT_TRUE(Holds(loose, 0));
}

// An array destroyed before its list leaves the list, wherever it stood in
// it; the arrays before and after it are still wiped.
TEST(KeyMaterial, DestroyedArrayLeavesTheList) {
  KeyMaterial list;
  KeyArray<std::uint32_t[4]> first{list};
  auto middle = std::make_unique<KeyArray<std::uint32_t[4]>>(list);
  KeyArray<std::uint32_t[4]> last{list};
  Key(first, 1);
  Key(*middle, 2);
  Key(last, 3);
  middle.reset();
  list.Wipe();
  EXPECT_TRUE(Holds(first, 0));
  EXPECT_TRUE(Holds(last, 0));
}

}  // namespace
}  // namespace quillock
