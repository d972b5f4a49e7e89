// Test support: the whole Col de Porte 2005-06 season run through the real driver, record by record.
#pragma once

#include <functional>
#include <memory>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "run/driver.hpp"
#include "support/run_folder.hpp"

namespace zirta::test {

// Runs the input `input` (text) on the meteorological file col_de_porte.met already in the fresh run
// folder `dir`, the working directory. `each` sees every land record (every record of an open-water
// point with `open_water`): it gets the state and the record's step, which it calls once, so it can
// look at the state before and after it.
inline void run_records(const InRunFolder& dir, const std::string& input,
                        const std::function<void(zirta_global&, const std::function<void()>&)>& each,
                        bool open_water = false) {
    dir.write("input.txt", input);
    auto g = std::make_unique<zirta_global>();
    RunSettings rs;
    MetTable metm;
    start_up(*g, rs, metm, {"input.txt"});
    RunFiles files;
    TimeSteps steps = model_time_steps();
    auto& hooked = open_water ? steps.water : steps.land;
    const auto step = hooked;
    hooked = [&](zirta_global& s, RunFiles& rf, const RunSettings& r, CaseValues& cv) {
        each(s, [&] { step(s, rf, r, cv); });
    };
    run_cases(*g, rs, metm, files, steps);
}

// The same over the whole season (col_de_porte.met written from the forcing).
inline void run_season_records(const InRunFolder& dir, const std::string& input,
                               const std::function<void(zirta_global&, const std::function<void()>&)>& each) {
    ASSERT_TRUE(write_season_met(dir, "col_de_porte.met"));
    run_records(dir, input, each);
}

// The first `records` hourly records of Col de Porte from 3 October 2005 (tests/data/column) as the
// meteorological file col_de_porte.met in the run folder `dir`.
inline void write_october_days(const InRunFolder& dir, int records) {
    std::istringstream in(data_text("column/cdp_2005_10_03.met"));
    std::ostringstream out;
    std::string line;
    std::getline(in, line);
    out << records << line.substr(line.find(' ')) << '\n';
    for (int i = 0; i < 2 + records && std::getline(in, line); ++i) out << line << '\n';
    dir.write("col_de_porte.met", out.str());
}

// The forest example's input (examples/forest).
inline std::string forest_input() { return read_file(std::string(ZIRTA_SOURCE_DIR) + "/examples/forest/input.txt"); }

// The example's input (examples/col-de-porte) with short grass of class values, the vegetation table
// written hourly.
inline std::string short_grass_input() {
    std::istringstream in(read_file(std::string(ZIRTA_SOURCE_DIR) + "/examples/col-de-porte/input.txt"));
    std::ostringstream out;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("-1.0 0.0 ", 0) == 0) line.replace(0, 9, "-1.0 60.0 ");
        if (line.find("! low vegetation: none") != std::string::npos) {
            out << "2 ! low vegetation: short grass\n999 ! cover\n999 ! emissivity\n999 ! absorptivity\n"
                   "999 ! height\n";
            continue;
        }
        out << line << '\n';
    }
    return out.str();
}

// The continuation's input of a fresh single-point input: its lines up to the water flag, the run
// switch (the first value of the second line) 1.
inline std::string continuation_input(const std::string& fresh) {
    std::istringstream in(fresh);
    std::ostringstream out;
    int k = 0;
    for (std::string line; std::getline(in, line);) {
        if (++k == 2) line.replace(0, line.find(' '), "1");
        out << line << '\n';
        if (line.find("! water flag") != std::string::npos) break;
    }
    return out.str();
}

}  // namespace zirta::test
