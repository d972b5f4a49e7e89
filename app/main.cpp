// zirta: one-dimensional ground column model. One argument: the input file.
#include <iostream>
#include <new>
#include <string>
#include <vector>

#include "common/fatal.hpp"
#include "run/driver.hpp"

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    try {
        return zirta::zirta_driver(args);
    } catch (const zirta::FatalStop& stop) {
        std::cout.flush();
        for (const auto& line : stop.lines) std::cout << line << '\n';
        std::cout.flush();
        return stop.status;
    } catch (const std::bad_alloc&) {
        // A meteorological table too large for the machine: stop with a message, not a crash.
        std::cout << "!!! Not enough memory for the records of this run, stopping. !!!" << std::endl;
        return 1;
    }
}
