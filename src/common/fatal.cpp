#include "common/fatal.hpp"

namespace zirta {

namespace {
std::string joined(const std::vector<std::string>& lines) {
    std::string s;
    for (const auto& l : lines) { s += l; s += '\n'; }
    return s;
}
}  // namespace

FatalStop::FatalStop(std::vector<std::string> l, int s)
    : std::runtime_error(joined(l)), lines(std::move(l)), status(s) {}

void fatal(std::vector<std::string> lines, int status) { throw FatalStop(std::move(lines), status); }

}  // namespace zirta
