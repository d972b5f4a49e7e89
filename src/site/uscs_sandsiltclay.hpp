// Unified Soil Classification of a soil from its grading and plasticity.
#pragma once

#include <cstdint>

namespace zirta {

// Program soil class (1..17) of a soil with sand, silt and clay fractions (0..1, gravel the rest),
// fines passing the #200 sieve (percent), plasticity value p and liquid limit LL (the plasticity
// chart ordinate is p + LL) and organic content (percent).
std::int32_t uscs_sandsiltclay(double sand, double silt, double clay, double fines, double p, double LL,
                               double organic);

}  // namespace zirta
