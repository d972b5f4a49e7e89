// A land point ready for the soil set-up: reset state, one meteorological record, and the shipped
// soil-layer table or a small table given as text.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "common/record_reader.hpp"
#include "state/zero_vars.hpp"
#include "state/zirta_global.hpp"

namespace zirta::test {

inline std::string shipped_layer_table_path() { return std::string(ZIRTA_DATA_DIR) + "/ZIRTA_defaultlayerprop.inp"; }

// The 20 free header lines of a layer table, then the given records.
inline RecordReader layer_table_text(const std::string& records) {
    std::string text;
    for (int k = 1; k <= 20; ++k) text += "header line " + std::to_string(k) + "\n";
    return reader_from_text(text + records, "layertable");
}

struct SoilPoint {
    std::unique_ptr<zirta_global> owner = std::make_unique<zirta_global>();
    zirta_global& g = *owner;
    int32 ntemps = 0, nmoist = 0;
    Text<1> TTEST{"n"}, MTEST{"n"};
    Fixed1<int32, max_layers> STR_FLAG{};
    Fixed1<int32, max_soil_nodes> NSTR_FLAG{};

    SoilPoint() {
        int32 met_found = 0, ran_flag = 0, user_soil_flag = 0, water_type = 0;
        double water_param = 0.0, water_depth = 0.0;
        Fixed1<Text<4>, max_layers> SNAME;
        zero_parameters(g, met_found, ntemps, nmoist, ran_flag, user_soil_flag, water_type, water_param, water_depth,
                        TTEST, MTEST, SNAME);
        allocate_records(g, 3);
        g.mflag = -9999.0;
        g.timstep = 1.0;
        g.elev = 100.0;
        g.iheight = 2.0;
        g.gwl = -1.0;  // not given
        g.iw = 1;
        g.met(1, met_col::pressure) = 1000.0;  // hPa
        g.met(1, met_col::air_temp) = 10.0;    // °C
        g.met(1, met_col::rel_humidity) = 70.0;    // %
        g.met(1, met_col::precip_type) = 1.0;
        g.met(1, met_col::precip2_type) = 1.0;
        g.met(1, met_col::surface_temp) = g.mflag;
    }
    // Appends a layer of class `type` and thickness (m).
    void layer(int32 type, double thickness, double rho_fac = 1.0) {
        ++g.nlayers;
        g.soiltype(g.nlayers) = type;
        g.lthick(g.nlayers) = thickness;
        g.rho_fac(g.nlayers) = rho_fac;
    }
};

}  // namespace zirta::test
