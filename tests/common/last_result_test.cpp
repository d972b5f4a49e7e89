#include "common/last_result.hpp"

#include <gtest/gtest.h>

#include <array>
#include <limits>

using namespace zirta;

TEST(LastResult, EvaluatesUnlessTheArgumentsRepeatToTheBit) {
    LastResult<2> slot;
    int evaluations = 0;
    auto at = [&](double x, double y) { return slot({x, y}, [&] { ++evaluations; return x + 2.0 * y; }); };
    // An empty slot keeps nothing, not even for the all-zero arguments its storage starts from.
    EXPECT_EQ(at(0.0, 0.0), 0.0);
    EXPECT_EQ(evaluations, 1);
    struct Step { const char* what; double x, y; bool evaluates; };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (const Step& s : {Step{"same arguments", 0.0, 0.0, false}, Step{"-0 is another argument", -0.0, 0.0, true},
                          Step{"the second argument changes", -0.0, 1.0, true}, Step{"repeated", -0.0, 1.0, false},
                          Step{"a NaN argument", nan, 1.0, true}, Step{"the same NaN", nan, 1.0, false}}) {
        SCOPED_TRACE(s.what);
        const int before = evaluations;
        const double got = at(s.x, s.y);
        EXPECT_EQ(evaluations - before, s.evaluates ? 1 : 0);
        if (s.x == s.x) {
            EXPECT_EQ(got, s.x + 2.0 * s.y);
        }
    }
    // A cleared slot forgets its result.
    slot = LastResult<2>{};
    at(-0.0, 1.0);
    EXPECT_EQ(evaluations, 5);
}
