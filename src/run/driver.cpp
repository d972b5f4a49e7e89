#include "run/driver.hpp"

#include <iostream>

#include "common/fatal.hpp"

namespace zirta {

int zirta_driver(const std::vector<std::string>& args) {
    if (args.empty()) fatal({"usage: zirta INPUT_FILE"});
    fatal({"zirta: the run is not available yet"});
}

}  // namespace zirta
