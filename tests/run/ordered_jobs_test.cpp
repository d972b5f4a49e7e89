// Jobs on several threads, their results taken in job order: every job emitted once and in order
// whatever the order they finish in; a job that throws stops the run after the jobs before it.
#include "run/ordered_jobs.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <latch>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

using namespace zirta;

TEST(OrderedJobs, EmitsEveryJobOnceInOrderWhateverOrderTheyFinishIn) {
    for (std::size_t workers : {1, 2, 5}) {
        SCOPED_TRACE(workers);
        const std::size_t n = 23;
        std::vector<int> result(n, -1);
        std::vector<std::size_t> emitted;
        run_ordered_jobs(
            n, workers, 3,
            [&](std::size_t j, std::size_t w) {
                EXPECT_LT(w, workers);
                // Early jobs take longest, so later ones finish first.
                std::this_thread::sleep_for(std::chrono::microseconds(200 * ((n - j) % 4)));
                result[j] = static_cast<int>(j * j);
            },
            [&](std::size_t j) {
                EXPECT_EQ(result[j], static_cast<int>(j * j));
                emitted.push_back(j);
            });
        ASSERT_EQ(emitted.size(), n);
        for (std::size_t j = 0; j < n; ++j) EXPECT_EQ(emitted[j], j);
    }
}

TEST(OrderedJobs, AFailedJobStopsAfterTheJobsBeforeIt) {
    for (std::size_t workers : {1, 4}) {
        SCOPED_TRACE(workers);
        std::vector<std::size_t> emitted;
        EXPECT_THROW(run_ordered_jobs(
                         12, workers, 4,
                         [&](std::size_t j, std::size_t) {
                             if (j == 5) throw std::runtime_error("job 5");
                         },
                         [&](std::size_t j) { emitted.push_back(j); }),
                     std::runtime_error);
        EXPECT_EQ(emitted, (std::vector<std::size_t>{0, 1, 2, 3, 4}));
        // A failure while emitting stops too.
        emitted.clear();
        EXPECT_THROW(run_ordered_jobs(
                         12, workers, 4, [](std::size_t, std::size_t) {},
                         [&](std::size_t j) {
                             if (j == 2) throw std::runtime_error("emit 2");
                             emitted.push_back(j);
                         }),
                     std::runtime_error);
        EXPECT_EQ(emitted, (std::vector<std::size_t>{0, 1}));
    }
}

TEST(OrderedJobs, TheCostliestFreeJobsWithinReachStartFirst) {
    // Two worker threads; the first two jobs taken wait for each other, so they are the first two
    // recorded. Within reach at the start (4 beyond the next to emit: jobs 0-3) the costliest are
    // 2 and 3; job 4, the costliest of all, lies beyond reach.
    const std::vector<double> cost{1, 1, 5, 2, 9, 3, 7, 1};
    std::mutex mu;
    std::latch first_two(2);
    std::vector<std::size_t> started;
    std::vector<std::size_t> emitted;
    run_ordered_jobs(
        cost.size(), 2, 4,
        [&](std::size_t j, std::size_t) {
            bool first = false;
            {
                std::lock_guard lock(mu);
                started.push_back(j);
                first = started.size() <= 2;
            }
            if (first) first_two.arrive_and_wait();
        },
        [&](std::size_t j) { emitted.push_back(j); }, cost);
    ASSERT_EQ(started.size(), cost.size());
    EXPECT_EQ(std::min(started[0], started[1]), 2u);
    EXPECT_EQ(std::max(started[0], started[1]), 3u);
    for (std::size_t j = 0; j < cost.size(); ++j) EXPECT_EQ(emitted[j], j);
    std::vector<std::size_t> sorted = started;  // every job starts once
    std::sort(sorted.begin(), sorted.end());
    for (std::size_t j = 0; j < cost.size(); ++j) EXPECT_EQ(sorted[j], j);
}
