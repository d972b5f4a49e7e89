// Jobs on several threads, their results taken in job order: every job emitted once and in order
// whatever the order they finish in, also when done in turns; a job that throws stops the run after
// the jobs before it; the job with the most time ahead of it takes a free worker (the choice alone,
// on workers and a clock of the test's own, so that its verdict never depends on the machine's load).
#include "run/ordered_jobs.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <vector>

using namespace zirta;

TEST(OrderedJobs, EmitsEveryJobOnceInOrderWhateverOrderTheyFinishIn) {
    for (std::size_t workers : {1, 2, 5}) {
        SCOPED_TRACE(workers);
        const std::size_t n = 23;
        std::vector<int> result(n, -1);
        std::vector<std::size_t> emitted, finished;
        // On several workers an even job waits for the job after it to finish, so that later jobs
        // finish first. (The job after it has started by then: jobs start in order, and an odd job
        // waits for none.)
        std::mutex mu;
        std::condition_variable done;
        run_ordered_jobs(
            n, workers, 3,
            [&](std::size_t j, std::size_t w) {
                EXPECT_LT(w, workers);
                std::unique_lock lock(mu);
                if (workers > 1 && j % 2 == 0 && j + 1 < n)
                    done.wait(lock, [&] { return std::find(finished.begin(), finished.end(), j + 1) != finished.end(); });
                result[j] = static_cast<int>(j * j);
                finished.push_back(j);
                done.notify_all();
                return 1.0;
            },
            [&](std::size_t j) {
                std::lock_guard lock(mu);
                EXPECT_EQ(result[j], static_cast<int>(j * j));
                emitted.push_back(j);
            });
        ASSERT_EQ(emitted.size(), n);
        for (std::size_t j = 0; j < n; ++j) EXPECT_EQ(emitted[j], j);
        if (workers > 1) EXPECT_EQ(finished[0], 1u);  // job 1 finished before job 0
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

namespace {

// Jobs of turns_of[j] turns, each turn of job j taking cost[j] on a clock of the test's own, done on
// `workers` workers of the test's own as JobTurns chooses: at each instant the finished job at the head
// is emitted (one at a time, job j's emit taking emit_cost[j], none when it is empty), then the free
// workers (the lowest first) begin the turn it gives them, then the turn or emit that ends first ends
// (a turn before an emit, the lowest worker among equals). Returns when the last emit ended, when each
// job finished and how long jobs were worked on while no other job was left (all on that clock).
struct Schedule {
    double end = 0.0, alone = 0.0;
    std::vector<double> finished;  // when each job finished
};
Schedule schedule(const std::vector<int>& turns_of, const std::vector<double>& cost, std::size_t workers,
                  std::size_t ahead, const std::vector<double>& emit_cost = {}) {
    const std::size_t n = turns_of.size();
    JobTurns turns(n, ahead);
    std::vector<int> taken(n, 0);
    struct Turn {
        std::size_t job;
        double ends;
    };
    std::vector<std::vector<Turn>> busy(workers);  // the turn a worker is on, if any
    Schedule s;
    s.finished.assign(n, 0.0);
    double now = 0.0, emit_ends = 0.0;
    bool emitting = false;
    std::size_t unfinished = n;
    for (;;) {
        for (;;) {
            const std::size_t e = turns.emitted();
            const double takes = emit_cost.empty() || e >= n ? 0.0 : emit_cost[e];
            if (emitting && emit_ends <= now) {
                emitting = false;
                turns.emit_took(e, takes);
                turns.set_emitted(e + 1);
            } else if (!emitting && e < n && turns.finished(e)) {
                emitting = true;
                emit_ends = now + takes;
            } else {
                break;
            }
        }
        for (auto& w : busy) {
            if (!w.empty()) continue;
            const std::size_t j = turns.pick();
            if (j >= n) break;
            turns.begin(j);
            w.push_back({j, now + cost[j]});
        }
        std::size_t first = workers;
        for (std::size_t w = 0; w < workers; ++w)
            if (!busy[w].empty() && (first == workers || busy[w][0].ends < busy[first][0].ends)) first = w;
        if (first == workers && !emitting) break;
        if (first == workers || (emitting && emit_ends < busy[first][0].ends)) {
            if (unfinished == 1 && first < workers) s.alone += emit_ends - now;
            now = emit_ends;
            continue;
        }
        const Turn t = busy[first][0];
        busy[first].clear();
        if (unfinished == 1) s.alone += t.ends - now;
        now = t.ends;
        turns.end(t.job, cost[t.job], static_cast<double>(++taken[t.job]) / turns_of[t.job]);
        if (turns.finished(t.job)) {
            --unfinished;
            s.finished[t.job] = now;
        }
    }
    EXPECT_EQ(unfinished, 0u);
    EXPECT_EQ(turns.emitted(), n);
    for (std::size_t j = 0; j < n; ++j) EXPECT_EQ(taken[j], turns_of[j]) << j;
    s.end = now;
    return s;
}

}  // namespace

TEST(OrderedJobs, TheJobWithTheMostTimeAheadTakesTheTurnSoThatNoneFinishesAlone) {
    // Jobs whose turns all take their time: the work ends within a turn of the bound the jobs set (their
    // time shared by the workers, or the longest job) and no job is worked on alone for more than a
    // turn. Were the free workers to go on with the lowest-numbered job, two workers on jobs of 6, 6
    // and 8 turns would end at 13 where 10 is the bound, the last job 6 turns alone.
    struct Case {
        std::vector<int> turns_of;
        std::vector<double> cost;
        std::size_t workers;
    };
    const std::vector<Case> cases = {
        {{6, 6, 8}, {1, 1, 1}, 2},
        {{8, 6, 6}, {1, 1, 1}, 2},
        {{4, 12, 10, 3}, {3, 1, 1, 2}, 2},          // short turns of the long jobs, long turns of short ones
        {{5, 9, 7, 11, 6, 8}, {1, 1, 1, 1, 1, 1}, 3},
    };
    for (const Case& c : cases) {
        double sum = 0.0, longest = 0.0, turn = 0.0;
        for (std::size_t j = 0; j < c.turns_of.size(); ++j) {
            sum += c.turns_of[j] * c.cost[j];
            longest = std::max(longest, c.turns_of[j] * c.cost[j]);
            turn = std::max(turn, c.cost[j]);
        }
        const double bound = std::max(sum / static_cast<double>(c.workers), longest);
        const Schedule s = schedule(c.turns_of, c.cost, c.workers, c.turns_of.size());
        SCOPED_TRACE(testing::Message() << c.turns_of.size() << " jobs on " << c.workers << " workers: end " << s.end
                                        << ", bound " << bound << ", alone " << s.alone);
        EXPECT_LE(s.end, bound + turn);
        EXPECT_LE(s.alone, turn);
    }
}

TEST(OrderedJobs, TheDefaultWorkersKeepTheJobsInProgressWithinHalfTheMemoryAvailable) {
    constexpr std::uint64_t MB = 1024 * 1024, GB = 1024 * MB;
    struct Case {
        std::size_t cores;
        std::uint64_t available, job;
        std::size_t want;
    };
    for (const Case& c : {Case{8, 20 * GB, 80 * MB, 8},      // memory to spare: the cores
                          Case{64, 4 * GB, 80 * MB, 12},     // 2 GB for the jobs, two of 80 MB a worker
                          Case{8, 1 * GB, 80 * MB, 3},
                          Case{8, 100 * MB, 80 * MB, 1},     // too little even for one: one worker
                          Case{8, 0, 80 * MB, 8},            // memory not known: the cores
                          Case{0, 20 * GB, 80 * MB, 1}}) {   // cores not known: one
        EXPECT_EQ(default_workers(c.cores, c.available, c.job), c.want) << c.cores << " cores, " << c.available / MB
                                                                        << " MB available";
    }
}

TEST(OrderedJobs, TheMemoryAvailableIsReadFromItsLineOfTheSystemsMemoryReport) {
    std::istringstream meminfo("MemTotal:       24502916 kB\nMemFree:        21034508 kB\n"
                               "MemAvailable:   21470532 kB\nBuffers:          102400 kB\n");
    EXPECT_EQ(meminfo_available(meminfo), 21470532ull * 1024);
    for (const char* text : {"MemTotal:       24502916 kB\nMemFree:        21034508 kB\n", "", "MemAvailable: lots\n"}) {
        std::istringstream in(text);
        EXPECT_EQ(meminfo_available(in), 0u) << text;
    }
}

TEST(OrderedJobs, TheLastJobsFinishInTheirOrderAnEmitApartSoThatFewEmitsAreLeftAtTheEnd) {
    // Jobs of 200 turns on 8 workers, up to 16 in progress, each emit taking `emit` turns' time on the
    // calling thread. Finishing together, the last 16 jobs would leave all their emits to the end: the end
    // would be 5, 11.7 and 17.7 emits past the bound below (16 jobs, emits of 0.2 and 0.6; 64 jobs, 0.6),
    // with a turn. Finishing in their order about an emit apart, each is emitted while the later ones
    // run. The first guess of an emit is a three-hundredth of its job (0.6 turns); smaller emits are
    // learnt from the first ones emitted. Before the last jobs come within reach, the jobs finish as
    // they would without emits (64 jobs, emits of 0.2: 1723.6 were the spacing applied all along).
    struct Case {
        std::size_t jobs;
        double emit;
        double emits_beyond;  // the end is at most a turn and this many emits' time beyond the bound
    };
    for (const Case c : {Case{16, 0.6, 4.0}, Case{16, 0.2, 2.0}, Case{16, 0.0, 0.0}, Case{64, 0.6, 10.0},
                         Case{64, 0.2, 2.0}}) {
        const std::vector<int> turns_of(c.jobs, 200);
        const Schedule s =
            schedule(turns_of, std::vector<double>(c.jobs, 1.0), 8, 16, std::vector<double>(c.jobs, c.emit));
        const double bound = static_cast<double>(c.jobs) * 200.0 / 8.0 + c.emit;
        SCOPED_TRACE(testing::Message() << c.jobs << " jobs, emits of " << c.emit << ": end " << s.end << ", bound "
                                        << bound);
        EXPECT_LE(s.end, bound + 1.0 + c.emits_beyond * c.emit + 1e-9);
        const std::size_t last = c.jobs - 16;  // the last jobs within reach: in their order
        for (std::size_t j = last + 1; j < c.jobs; ++j) EXPECT_LE(s.finished[j - 1], s.finished[j]) << j;
    }
}
