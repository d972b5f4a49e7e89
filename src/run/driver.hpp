// The main program: from the command line to the end of the run.
#pragma once

#include <string>
#include <vector>

#include "run/met_file.hpp"
#include "run/run_settings.hpp"
#include "state/zirta_global.hpp"

namespace zirta {

// Start-up of the run: takes the CPU time, clears the run flags, reads the input file named by the
// first argument and the whole meteorological file. Stops with a usage line when there is no
// argument.
void start_up(zirta_global& g, RunSettings& rs, MetTable& metm, const std::vector<std::string>& args);

// Runs the program with its command-line arguments (args[0] is the first argument, not the
// program name). Returns the exit status; a fatal input error is thrown as FatalStop.
int zirta_driver(const std::vector<std::string>& args);

}  // namespace zirta
