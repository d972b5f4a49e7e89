// The main program: from the command line to the end of the run.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "run/met_file.hpp"
#include "run/run_files.hpp"
#include "run/run_settings.hpp"
#include "state/zirta_global.hpp"

namespace zirta {

// Start-up of the run: takes the CPU time and the worker count (ZIRTA_THREADS), clears the run
// flags, reads the input file named by the first argument and the whole meteorological file.
// Stops with a usage line when there is no argument.
void start_up(zirta_global& g, RunSettings& rs, MetTable& metm, const std::vector<std::string>& args);

// One record g.iw of a land point and of an open-water point. The driver passes the real steps;
// tests may pass their own.
struct TimeSteps {
    std::function<void(zirta_global&, RunFiles&, const RunSettings&, CaseValues&)> land, water;
};
TimeSteps model_time_steps();

// The run after start-up: opens the run's files, selects the point or points, prepares a
// continuation, sizes the per-record storage, runs the cases with their time loops and output
// tables, and ends the run (closing, keeping or removing the carry-over output, run time line).
void run_cases(zirta_global& g, RunSettings& rs, MetTable& metm, RunFiles& files, const TimeSteps& steps);

// Memory a case of a multi-point run in progress may hold (bytes), at most: its state (sized for the
// run's records) and the tables it writes, per record a line of each table that is on (a node-profile
// line for each node of the largest column), which it keeps until its turn to hand them to the files.
// The default worker count keeps two such cases per worker within half of the memory available.
std::uint64_t case_memory(const zirta_global& g, const RunSettings& rs);

// Runs the program with its command-line arguments (args[0] is the first argument, not the
// program name). Returns the exit status; a fatal input error is thrown as FatalStop.
int zirta_driver(const std::vector<std::string>& args);

}  // namespace zirta
