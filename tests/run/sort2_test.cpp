#include "run/sort2.hpp"

#include <gtest/gtest.h>

namespace zirta {
namespace {

TEST(Sort2, SortsAndMergesEqualDepths) {
    Depths100 d{}, sd{};
    Types100 t{}, st{};
    sd.fill(9.0);
    st.fill(9);
    const double in[] = {0.5, 0.2, 0.2000000001, 1.0};
    for (int32 k = 1; k <= 4; ++k) {
        d(k) = in[k - 1];
        t(k) = k;
    }
    int32 nout = 0;
    sort2(4, d, t, nout, sd, st);
    EXPECT_EQ(nout, 3);
    EXPECT_EQ(sd(1), 0.2);
    EXPECT_EQ(st(1), 2);  // the first 0.2 keeps its type
    EXPECT_EQ(sd(2), 0.5);
    EXPECT_EQ(st(2), 1);
    EXPECT_EQ(sd(3), 1.0);
    EXPECT_EQ(st(3), 4);
    EXPECT_EQ(sd(4), 0.0);  // outputs cleared
    EXPECT_EQ(st(100), 0);
    // The inputs are sorted in place, the equal depth kept in input order.
    EXPECT_EQ(d(2), 0.2000000001);
    EXPECT_EQ(t(2), 3);

    // Equal depths keep their input order; depths 1e-7 m apart merge, 2e-7 m apart do not.
    d(1) = 1.0; t(1) = 1;
    d(2) = 1.0; t(2) = 2;
    d(3) = 1.0000002; t(3) = 3;
    d(4) = 0.3; t(4) = 4;
    sort2(4, d, t, nout, sd, st);
    EXPECT_EQ(nout, 3);
    EXPECT_EQ(st(1), 4);
    EXPECT_EQ(st(2), 1);
    EXPECT_EQ(st(3), 3);

    // With fewer than two depths, one is returned.
    d(1) = 0.7; t(1) = 7;
    sort2(1, d, t, nout, sd, st);
    EXPECT_EQ(nout, 1);
    EXPECT_EQ(sd(1), 0.7);
    EXPECT_EQ(st(1), 7);
}

}  // namespace
}  // namespace zirta
