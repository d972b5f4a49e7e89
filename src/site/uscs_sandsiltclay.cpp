#include "site/uscs_sandsiltclay.hpp"

#include "common/numeric.hpp"

namespace zirta {

std::int32_t uscs_sandsiltclay(double sand, double silt, double clay, double fines, double p, double LL,
                               double organic) {
    double gravel = 1.0 - sand - silt - clay;
    if (!is_positive(gravel)) gravel = 0.0;
    const double PI = p + LL;
    const double aline = 0.73 * (LL - 20.0);  // Casagrande A-line

    // Fine-grained group from the plasticity chart and the organic content.
    std::int32_t fine = 0;
    if (organic >= 30.0) {
        fine = 15;  // PT
    } else if (LL >= 50.0) {
        if (organic >= 25.0) fine = 14;       // OH
        else if (PI >= aline) fine = 12;      // CH
        else fine = 13;                       // MH
    } else {
        if (organic >= 25.0) fine = 11;                             // OL
        else if (PI > 7.0 && PI >= aline) fine = 10;                // CL
        else if (PI >= 4.0 && PI <= 7.0 && PI >= aline) fine = 17;  // CL-ML
        else fine = 9;                                              // ML
    }
    const bool silty = fine == 9 || fine == 13;

    if (gravel == 0.0 || gravel < sand) return fine;
    if (gravel > sand) {  // gravels
        if (fines < 5.0) return 2;
        if (fines <= 12.0) return silty ? 3 : 4;
        if (silty) return 3;
        if (fine == 10 || fine == 12 || fine == 17) return 4;
        return fine;
    }
    // gravel equal to sand: sands
    if (fines < 5.0) return 6;
    if (fines <= 12.0) return silty ? 7 : 8;
    if (silty) return 7;
    if (fine == 10 || fine == 12) return 8;
    if (fine == 17) return 16;
    return fine;
}

}  // namespace zirta
