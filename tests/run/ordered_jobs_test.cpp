// Jobs on several threads, their results taken in job order: every job emitted once and in order
// whatever the order they finish in, also when done in turns; a job that throws stops the run after
// the jobs before it; the job with the most time ahead of it takes a free worker.
#include "run/ordered_jobs.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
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
                return 1.0;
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
                             return 1.0;
                         },
                         [&](std::size_t j) { emitted.push_back(j); }),
                     std::runtime_error);
        EXPECT_EQ(emitted, (std::vector<std::size_t>{0, 1, 2, 3, 4}));
        // A failure while emitting stops too.
        emitted.clear();
        EXPECT_THROW(run_ordered_jobs(
                         12, workers, 4, [](std::size_t, std::size_t) { return 1.0; },
                         [&](std::size_t j) {
                             if (j == 2) throw std::runtime_error("emit 2");
                             emitted.push_back(j);
                         }),
                     std::runtime_error);
        EXPECT_EQ(emitted, (std::vector<std::size_t>{0, 1}));
    }
}


TEST(OrderedJobs, JobsDoneInTurnsGoOnFromTheirLastTurnAndAreEmittedOnceFinished) {
    for (std::size_t workers : {1, 2, 5}) {
        SCOPED_TRACE(workers);
        const std::size_t n = 17;
        auto turns_of = [](std::size_t j) { return static_cast<int>(j % 4) + 1; };
        std::vector<int> turns(n, 0);
        std::vector<std::atomic<int>> busy(n);
        std::vector<std::size_t> emitted;
        run_ordered_jobs(
            n, workers, 6,
            [&](std::size_t j, std::size_t w) {
                EXPECT_LT(w, workers);
                EXPECT_EQ(busy[j]++, 0) << "two turns of job " << j << " at once";
                std::this_thread::sleep_for(std::chrono::microseconds(100 * (j % 3)));
                const int done = ++turns[j];
                --busy[j];
                return static_cast<double>(done) / turns_of(j);
            },
            [&](std::size_t j) {
                EXPECT_EQ(turns[j], turns_of(j)) << j;
                emitted.push_back(j);
            });
        ASSERT_EQ(emitted.size(), n);
        for (std::size_t j = 0; j < n; ++j) EXPECT_EQ(emitted[j], j);
    }
}

TEST(OrderedJobs, TheJobWithTheMostTimeAheadTakesTheTurnSoThatNoneFinishesAlone) {
    // Two workers and three jobs of 6, 6 and 8 turns of equal length: 20 turns, 10 on each worker
    // at best. Were the free workers to go on with the lowest-numbered jobs, job 2 would wait
    // until jobs 0 and 1 were done and then take some 7 turns alone.
    const std::vector<int> turns_of{6, 6, 8};
    std::mutex mu;
    std::vector<int> turns(turns_of.size(), 0);
    int unfinished = static_cast<int>(turns_of.size());
    int alone = 0;  // turns taken while no other job was left
    run_ordered_jobs(
        turns_of.size(), 2, turns_of.size(),
        [&](std::size_t j, std::size_t) {
            {
                std::lock_guard lock(mu);
                if (unfinished == 1) ++alone;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            std::lock_guard lock(mu);
            const int done = ++turns[j];
            if (done == turns_of[j]) --unfinished;
            return static_cast<double>(done) / turns_of[j];
        },
        [](std::size_t) {});
    EXPECT_LE(alone, 2);
}
