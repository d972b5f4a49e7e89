#include "run/run_files.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

#include "common/fatal.hpp"
#include "common/line_writer.hpp"
#include "run/input_file.hpp"
#include "run/output_tables.hpp"

namespace zirta {

namespace fs = std::filesystem;

// ---- OutFile ----

int OutFile::open(const std::string& path) {
    close();
    name_ = path;
    errno = 0;
    file_.open(path, std::ios::out | std::ios::binary | std::ios::trunc);
    if (!file_.is_open()) return errno != 0 ? errno : EIO;
    os_ = &file_;
    return 0;
}

void OutFile::open_in_memory(std::string name) {
    close();
    name_ = std::move(name);
    mem_.str(std::string());
    mem_.clear();
    os_ = &mem_;
}

bool OutFile::close() {
    bool ok = true;
    if (os_ == &file_) {
        file_.close();
        ok = !file_.fail();
        file_.clear();
    }
    os_ = &null_;
    return ok;
}

// ---- InFile ----

InFile::~InFile() { close(); }

int InFile::open(const std::string& path) {
    close();
    name_ = path;
    std::error_code ec;
    if (!fs::exists(path, ec)) return 0;  // an absent stream reads as empty
    if (fs::is_directory(path, ec)) return EISDIR;
    errno = 0;
    fp_ = std::fopen(path.c_str(), "rb");
    if (fp_ == nullptr) return errno != 0 ? errno : EIO;
    return 0;
}

void InFile::open_in_memory(std::string bytes, std::string name) {
    close();
    name_ = std::move(name);
    mem_ = std::move(bytes);
    pos_ = 0;
}

std::size_t InFile::read(void* p, std::size_t n) {
    if (fp_ != nullptr) {
        const std::size_t k = std::fread(p, 1, n, fp_);
        pos_ += k;
        return k;
    }
    const std::size_t k = std::min(n, mem_.size() - pos_);
    std::memcpy(p, mem_.data() + pos_, k);
    pos_ += k;
    return k;
}

void InFile::seek(std::size_t pos) {
    if (fp_ != nullptr) {
        std::clearerr(fp_);
        if (fseeko(fp_, static_cast<off_t>(pos), SEEK_SET) == 0) pos_ = pos;
        return;
    }
    pos_ = std::min(pos, mem_.size());
}

void InFile::close() {
    if (fp_ != nullptr) std::fclose(fp_);
    fp_ = nullptr;
    mem_.clear();
    pos_ = 0;
}

// ---- names ----

std::array<std::string, 5> multi_point_output_names(const std::string& met_file) {
    // The last '.' of the file-name part (a '.' of a directory name does not count); a name without
    // one gets the extension after a '.' of its own.
    std::string base = met_file;
    while (!base.empty() && base.back() == ' ') base.pop_back();
    const std::size_t slash = base.find_last_of('/');
    const std::size_t dot = base.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) base += '.';
    else base.erase(dot + 1);
    return {base + "zrt", base + "grd", base + "flx", base + "vgt", base + "snw"};
}

std::vector<std::string> property_table_places() {
    std::vector<std::string> places{"."};
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (!ec && exe.has_parent_path()) {
        const fs::path dir = exe.parent_path();
        places.push_back(dir.string());                                        // beside the program
        places.push_back((dir / "data").string());                              // beside a built program
        places.push_back((dir.parent_path() / "share" / "zirta").string());    // an installed program
    }
    places.push_back(ZIRTA_DATA_DIR);  // the source tree it was built from
    return places;
}

std::string property_table_path(const std::string& name) {
    std::error_code ec;
    if (fs::exists(name, ec)) return name;
    std::string looked;
    for (const std::string& place : property_table_places()) {
        const fs::path p = fs::path(place) / name;
        if (place != "." && fs::is_regular_file(p, ec)) return p.string();
        looked += (looked.empty() ? "" : ", ") + (place == "." ? fs::current_path(ec).string() : place);
    }
    fatal({"", "!!! Property table " + name + " not found (looked in " + looked + "), stopping. !!!", ""});
}

// ---- opening and closing ----

namespace {

// The open message with its status, the name, and then why, in words.
[[noreturn]] void open_failed(const std::string& message, int code, const std::string& name, bool writing) {
    fatal({message + fmt_i(code, 3), "", name,
           "!!! The file " + name + " cannot be " + (writing ? "written" : "read") + ": " +
               open_failure_reason(code, writing) + ", stopping. !!!"});
}

// 0 when the table can be read or does not exist (it then reads as empty), else the error number.
int table_open_error(const std::string& path) {
    std::error_code ec;
    if (!fs::exists(path, ec)) return 0;
    if (fs::is_directory(path, ec)) return EISDIR;
    errno = 0;
    std::FILE* fp = std::fopen(path.c_str(), "rb");
    if (fp == nullptr) return errno != 0 ? errno : EIO;
    std::fclose(fp);
    return 0;
}

void open_table(RecordReader& reader, const std::string& path, const std::string& message) {
    if (const int e = table_open_error(path)) open_failed(message, e, path, false);
    reader = RecordReader(path);
}

void open_output(OutFile& f, const std::string& path, const std::string& message) {
    if (const int e = f.open(path)) open_failed(message, e, path, true);
}

}  // namespace

namespace {

// Two names of one file (the file need not exist yet).
bool same_file(const std::string& a, const std::string& b) {
    std::error_code ea, eb;
    const fs::path pa = fs::weakly_canonical(fs::absolute(a, ea), ea), pb = fs::weakly_canonical(fs::absolute(b, eb), eb);
    return !ea && !eb ? pa == pb : a == b;
}

// An output would overwrite an input of the run, or another output: stop before anything is written.
void check_output_names(const std::vector<std::pair<std::string, std::string>>& inputs,
                        const std::vector<std::pair<std::string, std::string>>& outputs) {
    for (std::size_t k = 0; k < outputs.size(); ++k) {
        const auto& [name, what] = outputs[k];
        for (const auto& [in, in_what] : inputs)
            if (!in.empty() && same_file(name, in))
                fatal({"", "!!! Output file " + name + " (" + what + ") is the " + in_what +
                               " of the run; nothing is written, stopping. !!!",
                       ""});
        for (std::size_t j = 0; j < k; ++j)
            if (same_file(name, outputs[j].first))
                fatal({"", "!!! Output file " + name + " is named for both the " + outputs[j].second + " and the " +
                               what + "; nothing is written, stopping. !!!",
                       ""});
    }
}

}  // namespace

void open_run_files(RunFiles& f, const RunFileRequest& r) {
    f.met_file = r.met_file;
    const std::string layerprop = property_table_path("ZIRTA_defaultlayerprop.inp");
    const std::string vegprop = property_table_path("ZIRTA_defaultvegprop.inp");
    const std::string modis = property_table_path("MODIS_IGBP_vegprop.inp");
    const std::string umd = property_table_path("UMD_LDAS_vegprop.inp");
    open_table(f.layerprop, layerprop, " Error opening default layerprop file, error = ");
    open_table(f.vegprop, vegprop, " Error opening default vegprop file, error=");
    open_table(f.modis_vegprop, modis, "Error opening MODIS vegprop file, error = ");
    open_table(f.umd_vegprop, umd, "Error opening UMD vegprop file, error = ");
    open_table(f.usersoil, r.user_soil_file, " Error opening user soil property file, error = ");

    // Output names: the input file's in a single-point run, built from the meteorological file name
    // in a multi-point run; a run of any other mode runs no case and writes no table.
    std::array<std::string, 5> out;
    bool tables = true;
    if (r.single_multi_flag == 1) {
        open_table(f.complex, r.complex_file, " Error opening complex file, error = ");
        out = multi_point_output_names(r.met_file);
    } else if (r.single_multi_flag == 0) {
        out = r.outputs;
    } else {
        tables = false;
    }
    std::vector<std::pair<std::string, std::string>> outputs;
    if (tables) {
        outputs.emplace_back(out[0], "main output table");
        if (r.NPRINT == 1) outputs.emplace_back(out[1], "node-profile table");
        if (r.FLPRINT == 1) outputs.emplace_back(out[2], "surface flux table");
        if (r.veg_print > 2.220446049250313e-16) outputs.emplace_back(out[3], "vegetation table");
        if (r.SPRINT == 1) outputs.emplace_back(out[4], "snow table");
    }
    outputs.emplace_back(message_file_name, "message file");
    outputs.emplace_back(carry_out_soil_name, "carry-over state output");
    outputs.emplace_back(carry_out_times_name, "carry-over times output");
    check_output_names({{r.input_file, "input file"},
                        {r.met_file, "meteorological file"},
                        {r.single_multi_flag == 1 ? r.complex_file : std::string(), "complex file"},
                        {r.user_soil_file, "user soil file"},
                        {layerprop, "soil-layer property table"},
                        {vegprop, "vegetation property table"},
                        {modis, "MODIS vegetation property table"},
                        {umd, "UMD vegetation property table"},
                        {carry_in_soil_name, "carry-over state input"},
                        {carry_in_times_name, "carry-over times input"}},
                       outputs);
    if (tables) {
        open_output(f.main_out, out[0], " Error opening main output, error = ");
        if (r.NPRINT == 1) open_output(f.node_out, out[1], " Error opening node output, error = ");
        if (r.FLPRINT == 1) {
            open_output(f.flux_out, out[2], " Error opening flux output, error=");
            write_flux_preamble(f.flux_out);
        }
        if (r.veg_print > 2.220446049250313e-16) open_output(f.veg_out, out[3], " Error opening veg output, error = ");
        if (r.SPRINT == 1) open_output(f.snow_out, out[4], " Error opening snow output, error = ");
    }

    open_output(f.inferred, message_file_name, " Error opening message file, error = ");
    if (const int e = f.ro_soil.open(carry_in_soil_name)) open_failed(" Error opening carry-over file, error = ", e, carry_in_soil_name, false);
    if (const int e = f.ro_times.open(carry_in_times_name)) open_failed(" Error opening carry-over file, error = ", e, carry_in_times_name, false);
    open_output(f.temp_soil, carry_out_soil_name, " Error opening carry-over file, error = ");
    open_output(f.temp_times, carry_out_times_name, " Error opening carry-over file, error = ");
}

void drop_carry_output(RunFiles& f) {
    for (OutFile* o : {&f.temp_soil, &f.temp_times}) {
        if (!o->on_disk()) continue;
        o->close();
        std::error_code ec;
        fs::remove(o->name(), ec);
    }
}

bool close_run_files(RunFiles& f) {
    bool ok = f.main_out.close();
    ok = f.node_out.close() && ok;
    f.complex = RecordReader(std::string());
    ok = f.inferred.close() && ok;
    f.ro_soil.close();
    f.ro_times.close();
    ok = f.temp_soil.close() && ok;
    ok = f.temp_times.close() && ok;
    ok = f.flux_out.close() && ok;
    ok = f.veg_out.close() && ok;
    for (RecordReader* t : {&f.layerprop, &f.vegprop, &f.modis_vegprop, &f.umd_vegprop}) *t = RecordReader(std::string());
    ok = f.snow_out.close() && ok;
    f.usersoil = RecordReader(std::string());
    return ok;
}

}  // namespace zirta
