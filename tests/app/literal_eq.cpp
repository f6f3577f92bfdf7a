#include "marnox/testsupport/literal_eq.hpp"

MARNOX_EQ_COMMON_COMPARISONS(MARNOX_EQ_COMPARISON_)
