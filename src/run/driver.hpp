// The main program: from the command line to the end of the run.
#pragma once

#include <string>
#include <vector>

namespace zirta {

// Runs the program with its command-line arguments (args[0] is the first argument, not the
// program name). Returns the exit status; a fatal input error is thrown as FatalStop.
int zirta_driver(const std::vector<std::string>& args);

}  // namespace zirta
