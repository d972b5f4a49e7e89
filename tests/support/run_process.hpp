// Test support: fresh temporary directories and running the real zirta executable in one of them,
// without a shell, capturing its standard output and exit status; files and their lines read back.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace zirta::test {

// A fresh empty directory under the system temporary directory, removed when it goes out of scope.
class TempDir {
public:
    explicit TempDir(const std::string& tag = "zirta") {
        static std::atomic<int> counter{0};
        const auto base = std::filesystem::temp_directory_path();
        for (;;) {
            path_ = base / (tag + "_" + std::to_string(::getpid()) + "_" + std::to_string(counter++));
            if (std::filesystem::create_directory(path_)) break;
        }
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::string file(const std::string& name) const { return (path_ / name).string(); }
    // Writes `text` to the file `name` in the directory; returns its path.
    std::string write(const std::string& name, const std::string& text) const {
        std::ofstream(path_ / name, std::ios::binary) << text;
        return file(name);
    }

private:
    std::filesystem::path path_;
};

inline std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The lines of `text`, without their line ends.
inline std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}

// A meteorological file cut to the first `n` records of each of its blocks (a block is a header
// line whose first value is its record count, two title lines and the records).
inline std::string met_first_records(const std::string& path, int n) {
    std::istringstream in(read_file(path));
    std::string out, line;
    while (std::getline(in, line)) {
        const std::size_t blank = line.find(' ');
        const int records = std::stoi(line.substr(0, blank));
        out += std::to_string(n) + line.substr(blank) + "\n";
        for (int k = 1; k <= 2 + records && std::getline(in, line); ++k)
            if (k <= 2 + n) out += line + "\n";
    }
    return out;
}

#ifdef ZIRTA_SOURCE_DIR
// Writes the meteorological file `name` in `dir` with records first..last (1-based; last 0: to the end
// of the season) of the Col de Porte 2005-06 season the repository holds
// (examples/col-de-porte/col_de_porte.met): its header with the record count of the cut, its two
// title lines and the records. With `dry`, every record's two precipitation amounts (values 10 and 12)
// are 0: a season without rain or snow. Returns whether the cut holds at least one record.
inline bool write_col_de_porte_met(const TempDir& dir, const std::string& name, int first = 1, int last = 0,
                                   bool dry = false) {
    std::istringstream in(read_file(std::string(ZIRTA_SOURCE_DIR) + "/examples/col-de-porte/col_de_porte.met"));
    std::string header, title1, title2;
    if (!std::getline(in, header) || !std::getline(in, title1) || !std::getline(in, title2)) return false;
    std::vector<std::string> records;
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) records.push_back(line);
    const int count = static_cast<int>(records.size());
    if (last <= 0 || last > count) last = count;
    if (first < 1 || last < first) return false;
    std::ofstream out(dir.file(name));
    out << (last - first + 1) << header.substr(header.find(' ')) << '\n' << title1 << '\n' << title2 << '\n';
    for (int k = first; k <= last; ++k) {
        const std::string& line = records[static_cast<std::size_t>(k - 1)];
        if (!dry) {
            out << line << '\n';
            continue;
        }
        std::istringstream values(line);
        std::string v, sep;
        for (int col = 1; values >> v; ++col, sep = " ") out << sep << (col == 10 || col == 12 ? "0.00000" : v);
        out << '\n';
    }
    return static_cast<bool>(out);
}

// The whole season.
inline bool write_season_met(const TempDir& dir, const std::string& name) {
    return write_col_de_porte_met(dir, name);
}
#endif

struct ProcessResult {
    int status = -1;          // exit status (-1: did not exit normally)
    std::string out;          // standard output
    std::string err;          // standard error
};

// Runs `exe` with `args` in working directory `dir`, with the environment variables `env` set.
inline ProcessResult run_process(const std::string& exe, const std::vector<std::string>& args,
                                 const std::filesystem::path& dir,
                                 const std::vector<std::pair<std::string, std::string>>& env = {}) {
    ProcessResult res;
    const std::string out_file = (dir / ".stdout").string(), err_file = (dir / ".stderr").string();
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (::chdir(dir.c_str()) != 0) ::_exit(126);
        for (const auto& [name, value] : env)
            if (::setenv(name.c_str(), value.c_str(), 1) != 0) ::_exit(126);
        if (!std::freopen(out_file.c_str(), "w", stdout) || !std::freopen(err_file.c_str(), "w", stderr))
            ::_exit(126);
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(exe.c_str()));
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(exe.c_str(), argv.data());
        ::_exit(127);
    }
    int wstatus = 0;
    if (pid > 0 && ::waitpid(pid, &wstatus, 0) == pid && WIFEXITED(wstatus)) res.status = WEXITSTATUS(wstatus);
    res.out = read_file(out_file);
    res.err = read_file(err_file);
    std::filesystem::remove(out_file);
    std::filesystem::remove(err_file);
    return res;
}

}  // namespace zirta::test
