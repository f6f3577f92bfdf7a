#pragma once
// EXPECT_EQ and ASSERT_EQ as GoogleTest defines them, except that a string literal is handed
// to the comparison as the pointer it decays to. GoogleTest compares a char array as that
// pointer and prints it as that pointer's text already, but it takes the array's type, and
// with it the literal's length, into its comparison helpers: every length a test compared a
// string or a JSON value with was a comparison, a failure message and two formatters of its
// own to compile. The texts of the expressions and every message stay as they were; the
// arguments are expanded by one macro before they are quoted, as GoogleTest's own do.
#include <gtest/gtest.h>

namespace marnox::testsupport::eq {

template <class T>
const T& operand(const T& value) {
  return value;
}
// Preferred to the template for a char array: the array's conversion to a pointer ranks as
// an exact match, and a function that is not a template wins the tie.
inline const char* operand(const char* text) { return text; }

}  // namespace marnox::testsupport::eq

#define MARNOX_EQ_WITH_(val1, val2, on_failure)                                                              \
  GTEST_ASSERT_(::testing::internal::EqHelper::Compare(#val1, #val2, ::marnox::testsupport::eq::operand(val1), \
                                                       ::marnox::testsupport::eq::operand(val2)),            \
                on_failure)

#undef EXPECT_EQ
#define EXPECT_EQ(val1, val2) MARNOX_EQ_WITH_(val1, val2, GTEST_NONFATAL_FAILURE_)
// ASSERT_EQ stands for GTEST_ASSERT_EQ where it is used.
#undef GTEST_ASSERT_EQ
#define GTEST_ASSERT_EQ(val1, val2) MARNOX_EQ_WITH_(val1, val2, GTEST_FATAL_FAILURE_)
