#include "soil/newdrag.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>

#include "common/numeric.hpp"

using namespace zirta;

namespace {
constexpr double ta = 280.0, dv = 2e-5;

// Ground with roughness 0.01 m, wind measured 2 m up, light wind of 0.3 m/s.
std::unique_ptr<zirta_global> site() {
    auto g = std::make_unique<zirta_global>();
    g->iheightn = 2.0;
    g->rough = 0.01;
    g->uaf = 0.3;
    return g;
}

// Surface temperature that gives the bulk Richardson number ri at the site, exactly where possible.
double ts_for(const zirta_global& g, double ri) {
    const double z = g.iheightn - g.hm, u = g.uaf;
    const double c = 19.62 * z / (u * u);
    double ts = ta * (1 - ri / c) / (1 + ri / c);
    for (int k = 0; k < 64; ++k) {
        const double got = 19.62 * z * (ta - ts) / (u * u * (ta + ts));
        if (got == ri) break;
        ts = std::nextafter(ts, got < ri ? 0.0 : 1000.0);
    }
    return ts;
}
}  // namespace

TEST(NewDrag, NeutralAirGivesTheNeutralCoefficientOfTheScalarRoughness) {
    auto g = site();
    g->uaf = 3.0;
    const double c = newdrag(*g, 0, ta, ta, dv);
    // Converged friction velocity u* = 0.4·u/L_h with L_h = ln(z/z0h), z0h = D/(0.4·u*).
    double ustar = 0.1, lh = 0.0;
    for (int k = 0; k < 100; ++k) {
        const double z0h = std::min(dv / (0.4 * ustar), 0.9 * 0.01);
        lh = std::log(2.0 / z0h);
        ustar = 0.4 * 3.0 / lh;
    }
    EXPECT_NEAR(c, 0.4 * 0.4210526315789474 / (lh * lh), 3e-3 * c);  // converged to 0.001 m/s in u*
}

TEST(NewDrag, CalmNeutralAirStopsAfterOnePass) {
    auto g = site();
    g->uaf = 0.0005;
    // The first-guess friction velocity is so small that the scalar roughness is capped at 0.9·z0.
    EXPECT_EQ(newdrag(*g, 0, ta, ta, dv), round(0.4210526315789474 / std::log(2.0 / (0.9 * 0.01)), 20));
    // No wind at all: no Richardson number, no friction velocity, the momentum roughness throughout.
    g->uaf = 0.0;
    EXPECT_EQ(newdrag(*g, 0, ta, 270.0, dv), round(0.4210526315789474 / std::log(2.0 / 0.01), 20));
}

TEST(NewDrag, RoughnessAndHeight) {
    auto g = site();
    const double ts = 283.0;
    const double bare = newdrag(*g, 0, ta, ts, dv);
    // A cover sets the roughness to 0.007775 m whatever rough is, and lowers the height.
    g->hm = 0.5;
    g->iheightn = 2.5;
    const double covered = newdrag(*g, 0, ta, ts, dv);
    g->rough = 0.2;
    EXPECT_EQ(newdrag(*g, 0, ta, ts, dv), covered);
    g->hm = 0.0;
    g->iheightn = 2.0;
    g->rough = 0.007775;
    EXPECT_EQ(newdrag(*g, 0, ta, ts, dv), covered);
    // The foliage uses its own roughness length.
    g->rough = 0.01;
    g->z0l = 0.01;
    EXPECT_EQ(newdrag(*g, 1, ta, ts, dv), bare);
    // Without a positive height or roughness there is no profile and no exchange.
    struct Case { const char* what; double iheightn, hm, rough, z0l; int flag; };
    for (const Case& c : {Case{"cover up to the reference height", 2.0, 2.0, 0.01, 0.01, 0},
                          Case{"cover above it", 2.0, 2.5, 0.01, 0.01, 0}, Case{"no roughness", 2.0, 0.0, 0.0, 0.01, 0},
                          Case{"foliage without roughness", 2.0, 0.0, 0.01, 0.0, 1}}) {
        SCOPED_TRACE(c.what);
        g->iheightn = c.iheightn;
        g->hm = c.hm;
        g->rough = c.rough;
        g->z0l = c.z0l;
        EXPECT_EQ(newdrag(*g, c.flag, ta, ts, dv), 0.0);
    }
}

TEST(NewDrag, StabilityBranches) {
    auto g = site();
    auto c_at = [&](double ri) { return newdrag(*g, 0, ta, ts_for(*g, ri), dv); };
    const double neutral = c_at(0.0);
    // Across the sweep the coefficient falls as the air grows more stable.
    double prev = 1.0;
    for (double ri : {-10.0, -8.0, -5.0, -3.0, -2.0, -0.5, -0.01, 0.0, 0.01, 0.1, 0.2, 0.3, 1.0, 2.0}) {
        SCOPED_TRACE(ri);
        const double c = c_at(ri);
        EXPECT_GT(c, 0.0);
        EXPECT_LT(c, prev);
        prev = c;
    }
    const double d = 1e-7, tol = 1e-8;
    // Unstable fit and the straight line beyond -5 meet at -5.
    EXPECT_NEAR(c_at(-5.0 - d), c_at(-5.0), tol);
    EXPECT_NEAR(c_at(-5.0 + d), c_at(-5.0), tol);
    // Both sides of neutral join the neutral value.
    EXPECT_NEAR(c_at(-d), neutral, tol);
    EXPECT_NEAR(c_at(d), neutral, tol);
    // 0.2 itself belongs to the quadratic law; the linear law above it starts lower.
    EXPECT_NEAR(c_at(0.2 - d), c_at(0.2), tol);
    EXPECT_GT(c_at(0.2) - c_at(0.2 + d), 1e-5);
}

TEST(NewDrag, StaysFiniteAndFallsToCalmHoweverWeakTheWind) {
    // The bulk Richardson number grows as the inverse square of the wind: a sub-step wind of
    // 4.4e-16 m/s over a lake 5.65 K warmer than the air gives -2e30, where the straight line of the
    // stability parameter made the coefficient infinite. Over every wind that counts as wind, the
    // coefficient is finite, not negative and bounded, and the exchange it carries (coefficient times
    // wind) falls with the wind to the calm value, none.
    auto g = site();
    for (double rough : {0.001, 0.01, 0.05})
        for (double height : {2.0, 10.0})
            for (double dt : {-40.0, -5.65, -0.5, 0.5, 5.65, 40.0}) {
                SCOPED_TRACE(::testing::Message() << "z0 " << rough << " z " << height << " ta - ts " << dt);
                g->rough = rough;
                g->iheightn = height;
                for (double u = 20.0; u > 2.3e-16; u *= 0.5) {
                    g->uaf = u;
                    const double c = newdrag(*g, 0, ta, ta - dt, dv);
                    ASSERT_TRUE(std::isfinite(c)) << u;
                    EXPECT_GE(c, 0.0);
                    EXPECT_LT(c, 1e4);  // some 4,500 at the most, in unstable air as the wind dies
                    if (u < 1e-9) {
                        EXPECT_LT(c * u, 1e-5) << u;
                    }
                }
            }
    // The record that stopped a lake's season: 2 m over water (roughness 0.001 m), no wind but the
    // interpolation's leftover.
    g->rough = 0.001;
    g->iheightn = 2.0;
    g->uaf = 4.440892098500626e-16;
    const double c = newdrag(*g, 0, 281.9, 287.55, dv);
    EXPECT_TRUE(std::isfinite(c));
    EXPECT_LT(c * g->uaf, 1e-12);
    // Beyond the most unstable Richardson number the law is taken at (-1e8), the coefficient is the
    // one there: at a wind of 1e-5 m/s, 5 K and 40 K between surface and air lie both beyond it.
    g->uaf = 1e-5;
    EXPECT_TRUE(same_bits(newdrag(*g, 0, ta, ta + 5.0, dv), newdrag(*g, 0, ta, ta + 40.0, dv)));
    EXPECT_FALSE(same_bits(newdrag(*g, 0, ta, ta + 1e-4, dv), newdrag(*g, 0, ta, ta + 40.0, dv)));
}

TEST(NewDrag, OneStartServesBothDiffusivities) {
    // The step at the capped scalar roughness is worked out once per start and shared: the
    // coefficients from one start, in either order, are those of separate starts. 1e-3 m²/s caps
    // the scalar roughness at every pass, 2e-5 at none; 4e-4 at some.
    auto g = site();
    for (double u : {0.3, 3.0})
        for (double ri : {-3.0, -0.01, 0.0, 0.05, 0.5})
            for (auto [d1, d2] : {std::pair{1e-3, 2e-5}, std::pair{2e-5, 1e-3}, std::pair{4e-4, 1e-3}}) {
                SCOPED_TRACE(::testing::Message() << "u " << u << " ri " << ri << " d " << d1 << ", " << d2);
                g->uaf = u;
                const double ts = ts_for(*g, ri);
                DragStart s = drag_start(*g, 0, ta, ts);
                const double c1 = newdrag(s, d1), c2 = newdrag(s, d2);
                EXPECT_TRUE(same_bits(c1, newdrag(*g, 0, ta, ts, d1)));
                EXPECT_TRUE(same_bits(c2, newdrag(*g, 0, ta, ts, d2)));
            }
}

// The older law, worked by hand (in double precision) from its formulas for a ground of roughness
// 0.01 m and the air 2 m above it (2.3 m over a 0.3 m cover), vapour diffusivity 2e-5 m²/s.
TEST(Drag, WorkedValues) {
    struct Case {
        const char* what;
        double height, hm, u, ta, ts, chnf, sigfl;
        double want;
    };
    const Case cases[] = {
        {"neutral", 2.0, 0.0, 3.0, 280.0, 280.0, 0.0, 0.0, 0.0026043666003680256},
        {"unstable: the fit raises it", 2.0, 0.0, 1.0, 280.0, 290.0, 0.0, 0.0, 0.0055686410426057115},
        {"weakly stable: the fit", 2.0, 0.0, 3.0, 280.0, 279.5, 0.0, 0.0, 0.0025515253319030027},
        {"stable: the fit", 2.0, 0.0, 1.0, 280.0, 275.0, 0.0, 0.0, 0.00162001555824392},
        {"very stable: the fit below 0 gives the stable law", 2.0, 0.0, 0.5, 280.0, 275.0, 0.0, 0.0,
         0.00012665858447831506},
        {"stable over a cover: the stable law", 2.3, 0.3, 1.0, 270.0, 265.0, 0.0, 0.0, 0.0006009009849926553},
        {"unstable over a cover: the fit", 2.3, 0.3, 1.0, 270.0, 272.0, 0.0, 0.0, 0.004358125562225679},
        {"calm", 2.0, 0.0, 0.0, 280.0, 275.0, 0.0, 0.0, 0.0077021562623961004},
        {"with the foliage's coefficient", 2.0, 0.0, 3.0, 280.0, 280.0, 0.005, 0.4, 0.002725607044189408},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto g = site();
        g->iheightn = c.height;
        g->hm = c.hm;
        g->uaf = c.u;
        g->chnf = c.chnf;
        g->sigfl = c.sigfl;
        EXPECT_NEAR(drag(*g, c.ta, c.ts, dv), c.want, 1e-13 * c.want);
    }
}

TEST(Drag, NeutralAirGivesTheNeutralHeatCoefficient) {
    auto g = site();
    // Neutral air: stability factor 1 and C = 0.16/(0.74·L_h²), the scalar roughness z0h from the
    // neutral friction velocity 0.4·u/L_m; with the foliage's share sigfl its coefficient weighs in.
    for (double u : {0.5, 3.0, 8.0}) {
        SCOPED_TRACE(u);
        g->uaf = u;
        g->chnf = 0.0;
        g->sigfl = 0.0;
        const double lm = std::log(2.0 / 0.01);
        const double z0h = std::min(dv / (0.4 * (0.4 * u / lm)), 0.9 * 0.01);
        const double lh = std::log(2.0 / z0h);
        const double chn = 0.16 / (0.74 * lm * lh);
        EXPECT_NEAR(drag(*g, ta, ta, dv), 0.16 / (0.74 * lh * lh), 1e-15);
        g->chnf = 0.004;
        g->sigfl = 0.5;
        EXPECT_NEAR(drag(*g, ta, ta, dv), (lm / lh) * (0.5 * 0.004 + 0.5 * chn), 1e-15);
    }
    // No wind: no friction velocity, the scalar roughness is the momentum one, C = 0.16/(0.74·L_m²).
    g->uaf = 0.0;
    g->chnf = g->sigfl = 0.0;
    EXPECT_NEAR(drag(*g, ta, 270.0, dv), 0.16 / (0.74 * std::pow(std::log(2.0 / 0.01), 2)), 1e-15);
    // No height above the cover: no transfer.
    g->hm = 2.0;
    EXPECT_EQ(drag(*g, ta, 270.0, dv), 0.0);
}
