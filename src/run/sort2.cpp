#include "run/sort2.hpp"

#include <cmath>

namespace zirta {

void sort2(int32 n, Depths100& depths, Types100& types, int32& nout, Depths100& sdepths, Types100& stypes) {
    sdepths.fill(0.0);
    stypes.fill(0);
    for (int32 j = 2; j <= n; ++j) {
        const double d = depths(j);
        const int32 t = types(j);
        int32 i = j - 1;
        while (i >= 1 && depths(i) > d) {
            depths(i + 1) = depths(i);
            types(i + 1) = types(i);
            --i;
        }
        depths(i + 1) = d;
        types(i + 1) = t;
    }
    sdepths(1) = depths(1);
    stypes(1) = types(1);
    nout = 1;
    for (int32 j = 2; j <= n; ++j) {
        if (std::fabs(depths(j) - depths(j - 1)) * 1000.0 > 0.0001) {
            ++nout;
            sdepths(nout) = depths(j);
            stypes(nout) = types(j);
        }
    }
}

}  // namespace zirta
