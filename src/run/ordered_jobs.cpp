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
                      const std::function<void(std::size_t)>& emit) {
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
    std::vector<char> done(jobs, 0);
    std::vector<std::exception_ptr> failed(jobs);
    std::size_t next = 0;     // next job to hand out
    std::size_t emitted = 0;  // jobs emitted so far
    bool stop = false;

    auto worker = [&](std::size_t w) {
        for (;;) {
            std::size_t j = 0;
            {
                std::unique_lock lock(mu);
                changed.wait(lock, [&] { return stop || next >= jobs || next < emitted + ahead; });
                if (stop || next >= jobs) return;
                j = next++;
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
