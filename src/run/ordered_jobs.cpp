#include "run/ordered_jobs.hpp"

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <exception>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/fatal.hpp"

namespace zirta {

void run_ordered_jobs(std::size_t jobs, std::size_t workers, std::size_t ahead,
                      const std::function<void(std::size_t, std::size_t)>& work,
                      const std::function<void(std::size_t)>& emit, const std::vector<double>& cost) {
    workers = std::max<std::size_t>(1, std::min(workers, jobs));
    if (workers == 1) {
        for (std::size_t j = 0; j < jobs; ++j) {
            work(j, 0);
            emit(j);
        }
        return;
    }
    ahead = std::max(ahead, workers);

    std::mutex mu;
    std::condition_variable changed;
    std::vector<char> taken(jobs, 0), done(jobs, 0);
    std::vector<std::exception_ptr> failed(jobs);
    std::size_t first_free = 0;  // every job before it is taken
    std::size_t emitted = 0;     // jobs emitted so far
    bool stop = false;

    // The job to take next among the free ones within `ahead` of the next to emit: the costliest
    // (the lowest number among equals), so that long jobs do not start last; jobs.size() if none.
    auto pick = [&]() -> std::size_t {
        while (first_free < jobs && taken[first_free] != 0) ++first_free;
        const std::size_t end = std::min(jobs, emitted + ahead);
        std::size_t best = jobs;
        for (std::size_t j = first_free; j < end; ++j) {
            if (taken[j] != 0) continue;
            if (best == jobs || (!cost.empty() && cost[j] > cost[best])) best = j;
            if (cost.empty()) break;
        }
        return best;
    };

    auto worker = [&](std::size_t w) {
        for (;;) {
            std::size_t j = jobs;
            {
                std::unique_lock lock(mu);
                changed.wait(lock, [&] { return stop || (j = pick()) < jobs || first_free >= jobs; });
                if (stop || j >= jobs) return;
                taken[j] = 1;
            }
            std::exception_ptr e;
            try {
                work(j, w);
            } catch (...) {
                e = std::current_exception();
            }
            std::lock_guard lock(mu);
            failed[j] = e;
            done[j] = 1;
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
                changed.wait(lock, [&] { return done[j] != 0; });
                e = failed[j];
            }
            if (e) std::rethrow_exception(e);
            emit(j);
            {
                std::lock_guard lock(mu);
                emitted = j + 1;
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
    if (v == nullptr) return std::max(1u, std::thread::hardware_concurrency());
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

}  // namespace zirta
