#pragma once
// EXPECT_EQ and ASSERT_EQ as GoogleTest defines them, except that a string literal is handed
// to the comparison as the pointer it decays to. GoogleTest compares a char array as that
// pointer and prints it as that pointer's text already, but it takes the array's type, and
// with it the literal's length, into its comparison helpers: every length a test compared a
// string or a JSON value with was a comparison, a failure message and two formatters of its
// own to compile. The texts of the expressions and every message stay as they were; the
// arguments are expanded by one macro before they are quoted, as GoogleTest's own do.
#include <gtest/gtest.h>

#include <boost/json/value.hpp>
#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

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

// The operand types that most units compare: their comparison and failure message are
// compiled once, in literal_eq.cpp, instead of in every unit that compares them.
#define MARNOX_EQ_COMMON_COMPARISONS(X)                                             \
  X(EQ, std::string, std::string)                                                   \
  X(EQ, std::string, const char*)                                                   \
  X(EQ, std::vector<std::string>, std::vector<std::string>)                         \
  X(EQ, int, int)                                                                   \
  X(EQ, bool, bool)                                                                 \
  X(EQ, long, int)                                                                  \
  X(EQ, unsigned, unsigned)                                                         \
  X(EQ, std::size_t, unsigned)                                                      \
  X(EQ, std::size_t, std::size_t)                                                   \
  X(EQ, std::optional<std::string>, std::optional<std::string>)                     \
  X(EQ, std::optional<std::string>, std::string)                                    \
  X(EQ, std::optional<std::string>, const char*)                                    \
  X(EQ, std::optional<std::string>, std::nullopt_t)                                 \
  X(EQ, std::optional<int>, int)                                                    \
  X(EQ, boost::json::value, boost::json::value)                                     \
  X(EQ, boost::json::value, const char*)                                            \
  X(EQ, boost::json::value, bool)                                                   \
  X(EQ, boost::json::value, int)                                                    \
  X(NE, std::size_t, std::size_t)                                                   \
  X(GE, std::size_t, unsigned)                                                      \
  X(GE, int, int)                                                                   \
  X(GT, std::size_t, unsigned)                                                      \
  X(LE, std::size_t, std::size_t)                                                   \
  X(GE, std::chrono::nanoseconds, std::chrono::milliseconds)                        \
  X(LT, std::chrono::nanoseconds, std::chrono::seconds)

#define MARNOX_EQ_COMPARISON_(op, T1, T2) \
  template ::testing::AssertionResult testing::internal::CmpHelper##op(const char*, const char*, T1 const&, T2 const&);
#define MARNOX_EQ_EXTERN_COMPARISON_(op, T1, T2) extern MARNOX_EQ_COMPARISON_(op, T1, T2)
MARNOX_EQ_COMMON_COMPARISONS(MARNOX_EQ_EXTERN_COMPARISON_)
