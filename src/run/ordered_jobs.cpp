#include "run/ordered_jobs.hpp"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <limits>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "common/fatal.hpp"

namespace zirta {

JobTurns::JobTurns(std::size_t jobs, std::size_t ahead)
    : ahead_(ahead),
      started_(jobs, 0),
      running_(jobs, 0),
      finished_(jobs, 0),
      took_(jobs, 0.0),
      done_(jobs, 0.0),
      emit_share_(first_emit_share) {}

std::size_t JobTurns::pick() const {
    const std::size_t n = jobs(), end = std::min(n, emitted_ + ahead_);
    std::size_t best = n;
    double most = -1.0;
    for (std::size_t j = emitted_; j < end; ++j) {
        if (running_[j] != 0 || finished_[j] != 0) continue;
        if (started_[j] == 0) return j;
        // The job's whole time (took / done) times the share still to do and, among the last jobs, one
        // emit per later job.
        const double later_emits = end == n ? emit_share_ * static_cast<double>(end - 1 - j) : 0.0;
        const double left = done_[j] > 0.0 ? took_[j] * ((1.0 - done_[j]) + later_emits) / done_[j]
                                           : std::numeric_limits<double>::infinity();
        if (left > most) {
            most = left;
            best = j;
        }
    }
    return best;
}

void JobTurns::begin(std::size_t job) { started_[job] = running_[job] = 1; }

void JobTurns::emit_took(std::size_t job, double took) {
    if (took_[job] > 0.0) emit_share_ = std::min(emit_share_, took / took_[job]);
}

void JobTurns::end(std::size_t job, double took, double done) {
    running_[job] = 0;
    took_[job] += took;
    done_[job] = done;
    if (!(done < 1.0)) finished_[job] = 1;
}

void run_ordered_jobs(std::size_t jobs, std::size_t workers, std::size_t ahead,
                      const std::function<double(std::size_t, std::size_t)>& work,
                      const std::function<void(std::size_t)>& emit) {
    workers = std::max<std::size_t>(1, std::min(workers, jobs));
    if (workers == 1) {
        for (std::size_t j = 0; j < jobs; ++j) {
            while (work(j, 0) < 1.0) {
            }
            emit(j);
        }
        return;
    }

    std::mutex mu;
    std::condition_variable changed;
    JobTurns turns(jobs, std::max(ahead, workers));
    std::vector<std::exception_ptr> failed(jobs);
    bool stop = false;

    auto worker = [&](std::size_t w) {
        for (;;) {
            std::size_t j = jobs;
            {
                std::unique_lock lock(mu);
                changed.wait(lock, [&] { return stop || (j = turns.pick()) < jobs || turns.emitted() >= jobs; });
                if (stop || j >= jobs) return;
                turns.begin(j);
            }
            const auto start = std::chrono::steady_clock::now();
            double done = 0.0;
            std::exception_ptr e;
            try {
                done = work(j, w);
            } catch (...) {
                e = std::current_exception();
                done = 1.0;
            }
            const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            std::lock_guard lock(mu);
            turns.end(j, took, done);
            if (turns.finished(j)) failed[j] = e;
            changed.notify_all();
        }
    };

    std::vector<std::thread> threads;
    auto finish = [&] {
        {
            std::lock_guard lock(mu);
            stop = true;
        }
        changed.notify_all();
        for (std::thread& t : threads) t.join();
    };
    try {
        for (std::size_t w = 0; w < workers; ++w) threads.emplace_back(worker, w);
        for (std::size_t j = 0; j < jobs; ++j) {
            std::exception_ptr e;
            {
                std::unique_lock lock(mu);
                changed.wait(lock, [&] { return turns.finished(j); });
                e = failed[j];
            }
            if (e) std::rethrow_exception(e);
            const auto start = std::chrono::steady_clock::now();
            emit(j);
            const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            {
                std::lock_guard lock(mu);
                turns.emit_took(j, took);
                turns.set_emitted(j + 1);
            }
            changed.notify_all();
        }
    } catch (...) {
        finish();
        throw;
    }
    finish();
}

std::size_t worker_count() {
    const char* v = std::getenv("ZIRTA_THREADS");
    if (v == nullptr) return 0;
    const std::string s(v);
    std::size_t n = 0;
    bool ok = !s.empty() && s.size() <= 6;
    for (char c : s) {
        if (c < '0' || c > '9') ok = false;
        else n = n * 10 + static_cast<std::size_t>(c - '0');
    }
    if (!ok || n < 1)
        fatal({"", "!!! ZIRTA_THREADS must be a whole number of workers from 1 to 999999, not \"" + s.substr(0, 40) +
                       "\", stopping. !!!",
               ""});
    return n;
}

std::size_t default_workers(std::size_t cores, std::uint64_t available_bytes, std::uint64_t job_bytes) {
    cores = std::max<std::size_t>(cores, 1);
    if (available_bytes == 0 || job_bytes == 0) return cores;
    constexpr std::uint64_t jobs_per_worker = 2;
    const std::uint64_t fit = available_bytes / 2 / (jobs_per_worker * job_bytes);
    return static_cast<std::size_t>(std::clamp<std::uint64_t>(fit, 1, cores));
}

std::uint64_t meminfo_available(std::istream& meminfo) {
    for (std::string line; std::getline(meminfo, line);) {
        std::istringstream in(line);
        std::string key, unit;
        std::uint64_t amount = 0;
        if (!(in >> key >> amount) || key != "MemAvailable:") continue;
        in >> unit;
        return unit == "kB" ? amount * 1024 : amount;
    }
    return 0;
}

std::uint64_t available_memory() {
    std::ifstream meminfo("/proc/meminfo");
    return meminfo_available(meminfo);
}

}  // namespace zirta
