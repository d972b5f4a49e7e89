// The stop for bad input: the message lines go to standard output and the run ends with status 1.
// Thrown as an exception so that main is the only place that ends the process and tests can
// assert on the message.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

namespace zirta {

struct FatalStop : std::runtime_error {
    std::vector<std::string> lines;  // printed one per line, in order
    int status;                      // process exit status
    FatalStop(std::vector<std::string> l, int s);
};

// Prints nothing itself: main prints `lines` and exits with `status`.
[[noreturn]] void fatal(std::vector<std::string> lines, int status = 1);

}  // namespace zirta
