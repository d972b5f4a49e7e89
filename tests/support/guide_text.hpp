// Test support: the text of the user guide (docs/USAGE.md) between its marks, and its code blocks, so
// that the end-to-end tests run the guide's lines as they stand.
#pragma once

#include <string>

#include "support/run_process.hpp"

namespace zirta::test {

// The text of the guide between the marks "<!-- <what>:" and "<!-- end of the <what> -->" ("" when
// either is missing).
inline std::string guide_text(const std::string& what) {
    const std::string doc = read_file(std::string(ZIRTA_SOURCE_DIR) + "/docs/USAGE.md");
    const std::size_t b = doc.find("<!-- " + what + ":"), e = doc.find("<!-- end of the " + what + " -->");
    if (b == std::string::npos || e == std::string::npos) return "";
    return doc.substr(b, e - b);
}

// The n-th code block (from 0) of `text` that opens with ```<lang>, without its fences.
inline std::string block(const std::string& text, const std::string& lang, int n = 0) {
    const std::string open = "```" + lang + "\n";
    std::size_t b = text.find(open);
    for (; n > 0 && b != std::string::npos; --n) b = text.find(open, text.find("```", b + open.size()) + 3);
    if (b == std::string::npos) return "";
    const std::size_t from = b + open.size();
    return text.substr(from, text.find("```", from) - from);
}

}  // namespace zirta::test
