#include "site/soil_classes.hpp"

#include <gtest/gtest.h>

#include "common/fatal.hpp"

namespace zirta {

TEST(SoilClasses, UsdaClassesMapToProgramClasses) {
    const std::int32_t want[] = {6, 7, 7, 9, 9, 9, 8, 10, 10, 8, 12, 12, 15, 26, 25};
    for (std::int32_t n = 1; n <= 15; ++n) EXPECT_EQ(map_usda_soiltype_to_uscs(n), want[n - 1]) << n;
    // Zero and negative classes pass through unchanged.
    EXPECT_EQ(map_usda_soiltype_to_uscs(0), 0);
    EXPECT_EQ(map_usda_soiltype_to_uscs(-3), -3);
}

TEST(SoilClasses, SoilCodeTable) {
    struct Case { std::int32_t code, soiltype; const char* sclass; };
    for (const Case& c : {Case{5, 5, "USCS"}, Case{-1, -1, "USCS"}, Case{0, 0, "USCS"}, Case{99, 99, "USCS"},
                          Case{-99, -99, "USCS"}, Case{100, 0, "USDA"}, Case{103, 7, "USDA"}, Case{113, 15, "USDA"},
                          Case{114, 26, "USDA"}, Case{115, 25, "USDA"}, Case{-100, 0, "USDA"},
                          Case{-101, -1, "USDA"}, Case{-104, -4, "USDA"}}) {
        SCOPED_TRACE(c.code);
        const SoilCodeClass r = soil_code_class(c.code);
        EXPECT_EQ(r.soiltype, c.soiltype);
        EXPECT_EQ(r.sclass, c.sclass);
    }
}

TEST(SoilClasses, UsdaCodeAbove115Stops) {
    try {
        soil_code_class(116);
        FAIL() << "no stop";
    } catch (const FatalStop& s) {
        ASSERT_EQ(s.lines.size(), 3u);
        EXPECT_EQ(s.lines[1], "!!! USDA soil class 16 (soil code 116) is not a USDA texture class 1 to 15, stopping. !!!");
        EXPECT_EQ(s.status, 1);
    }
    EXPECT_THROW(map_usda_soiltype_to_uscs(16), FatalStop);
}

}  // namespace zirta
