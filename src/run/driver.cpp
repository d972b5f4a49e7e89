#include "run/driver.hpp"

#include <ctime>
#include <memory>

#include "common/fatal.hpp"
#include "run/input_file.hpp"

namespace zirta {

void start_up(zirta_global& g, RunSettings& rs, MetTable& metm, const std::vector<std::string>& args) {
    rs.cpu_start = std::clock();
    clear_run_flags(g, rs);
    if (args.empty()) fatal({"usage: zirta INPUT_FILE"});
    // The first argument, at most 512 characters, trailing blanks removed.
    std::string path = args[0].substr(0, 512);
    path.erase(path.find_last_not_of(' ') + 1);
    rs.input_path = path;
    read_input_file(g, rs);
    read_met_file(g, rs.met_file, metm);
}

int zirta_driver(const std::vector<std::string>& args) {
    auto g = std::make_unique<zirta_global>();
    RunSettings rs;
    MetTable metm;
    start_up(*g, rs, metm, args);
    fatal({"zirta: the run is not available yet"});
}

}  // namespace zirta
