#include "run/run_files.hpp"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "common/fatal.hpp"
#include "common/line_writer.hpp"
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
    if (fp_ != nullptr) return std::fread(p, 1, n, fp_);
    const std::size_t k = std::min(n, mem_.size() - pos_);
    std::memcpy(p, mem_.data() + pos_, k);
    pos_ += k;
    return k;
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

std::string property_table_path(const std::string& name) {
    std::error_code ec;
    if (fs::exists(name, ec)) return name;
    const fs::path shipped = fs::path(ZIRTA_DATA_DIR) / name;
    if (fs::exists(shipped, ec)) return shipped.string();
    return name;
}

// ---- opening and closing ----

namespace {

[[noreturn]] void open_failed(const std::string& message, int code, const std::string& name) {
    fatal({message + fmt_i(code, 3), "", name});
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
    if (const int e = table_open_error(path)) open_failed(message, e, path);
    reader = RecordReader(path);
}

void open_output(OutFile& f, const std::string& path, const std::string& message) {
    if (const int e = f.open(path)) open_failed(message, e, path);
}

}  // namespace

void open_run_files(RunFiles& f, const RunFileRequest& r) {
    open_table(f.layerprop, property_table_path("ZIRTA_defaultlayerprop.inp"),
               " Error opening default layerprop file, error = ");
    open_table(f.vegprop, property_table_path("ZIRTA_defaultvegprop.inp"), " Error opening default vegprop file, error=");
    open_table(f.modis_vegprop, property_table_path("MODIS_IGBP_vegprop.inp"), "Error opening MODIS vegprop file, error = ");
    open_table(f.umd_vegprop, property_table_path("UMD_LDAS_vegprop.inp"), "Error opening UMD vegprop file, error = ");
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
    if (const int e = f.ro_soil.open(carry_in_soil_name)) open_failed(" Error opening carry-over file, error = ", e, carry_in_soil_name);
    if (const int e = f.ro_times.open(carry_in_times_name)) open_failed(" Error opening carry-over file, error = ", e, carry_in_times_name);
    open_output(f.temp_soil, carry_out_soil_name, " Error opening carry-over file, error = ");
    open_output(f.temp_times, carry_out_times_name, " Error opening carry-over file, error = ");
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
