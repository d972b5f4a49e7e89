// Jobs run on several threads whose results are taken in job order on the calling thread: the
// points of a multi-point run, stepped in parallel, write their tables as a sequential run would.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <istream>
#include <vector>

namespace zirta {

// Runs the jobs 0 .. jobs - 1 on `workers` threads in turns and calls emit(job) on the calling
// thread for every job in increasing order, each once the job is finished and every earlier emit
// is done. A turn, work(job, worker) (worker = 0 .. workers - 1), does a part of the job and returns
// the share of the job done so far: 1 (or more) when it is finished, else less, and the job waits
// for a later turn on any worker. Which job a free worker works on is JobTurns' choice, from the
// time each turn and each emit took on the steady clock. An exception of work(job) finishes the job
// and is thrown again by this call in place of emit(job), after the earlier jobs were emitted; an
// exception of emit is passed on; either way the later jobs are not emitted and the threads are
// joined first.
// With one worker everything runs on the calling thread, each job finished before the next starts.
void run_ordered_jobs(std::size_t jobs, std::size_t workers, std::size_t ahead,
                      const std::function<double(std::size_t job, std::size_t worker)>& work,
                      const std::function<void(std::size_t job)>& emit);

// The choice of the job a free worker gives its next turn to, told when turns begin and end, how long
// each took (in any one measure of time) and which jobs were emitted, so that what it chooses follows
// from what it was told and nothing else. Only jobs fewer than `ahead` beyond the next to emit are
// worked on, so that finished results and jobs in progress do not pile up. The lowest-numbered job
// not yet started within reach comes first; else the job within reach with the most time ahead of it
// (the lowest number among equals), so that the jobs within reach finish nearly together and no long
// job holds the run alone at its end. A job's time ahead is the time its turns took, scaled by the
// share still to do; once the last job is within reach, plus, for each job after it, the time its
// emit is expected to take: the last jobs finish in their order, each about an emit apart, so that
// each is emitted while the later ones still run and few emits are left at the end.
class JobTurns {
public:
    JobTurns(std::size_t jobs, std::size_t ahead);
    // The job to give a turn to, or the number of jobs when no job within reach waits for one.
    std::size_t pick() const;
    void begin(std::size_t job);
    // A turn of `job` ended after `took`, with the share `done` of the job done: finished from 1 on.
    void end(std::size_t job, double took, double done);
    bool finished(std::size_t job) const { return finished_[job] != 0; }
    // Jobs 0 .. emitted - 1 are emitted.
    void set_emitted(std::size_t emitted) { emitted_ = emitted; }
    // The emit of finished `job` took `took`: later jobs' emits are expected to take the least share of
    // their turns' time an emit so far took of its job's, and no more than first_emit_share. An emit
    // that shares the cores with the workers' turns takes longer than the same emit at the run's end,
    // where the spacing counts; a spacing too wide leaves workers idle at the end, one too narrow
    // leaves some emits to the end.
    void emit_took(std::size_t job, double took);
    std::size_t emitted() const { return emitted_; }
    std::size_t jobs() const { return started_.size(); }

private:
    std::size_t ahead_, emitted_ = 0;
    std::vector<char> started_, running_, finished_;
    std::vector<double> took_, done_;  // time of a job's turns, share done
    double emit_share_;  // least time an emit took over its job's turns' time, first_emit_share at most
};

// The share of a job's time its emit is expected to take until an emit was timed: the tables of a
// season of hourly records, the node table among them, take about a three-hundredth of the time
// stepping them took to be written (16 sites of a season, 12 MB of tables each: 0.01-0.02 s of 3-5 s).
inline constexpr double first_emit_share = 0.003;

// Worker count of a parallel run the user asks for: the value of the environment variable
// ZIRTA_THREADS (a whole number from 1; 1 = sequential), 0 when it is not set. Stops the run with a
// message when the variable holds anything else.
std::size_t worker_count();

// Default worker count of a run whose jobs in progress each hold up to `job_bytes` of memory, two per
// worker: the machine's cores, fewer where the jobs in progress would take more than half of the memory
// available at the start (`available_bytes`, 0 when it is not known: the cores), at least one.
std::size_t default_workers(std::size_t cores, std::uint64_t available_bytes, std::uint64_t job_bytes);

// Memory available to a new process (bytes): MemAvailable of /proc/meminfo (Linux), 0 where the
// system does not say.
std::uint64_t available_memory();

// The MemAvailable line of a text laid out as /proc/meminfo, in bytes; 0 when it holds none.
std::uint64_t meminfo_available(std::istream& meminfo);

}  // namespace zirta
