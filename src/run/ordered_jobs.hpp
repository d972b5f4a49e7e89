// Jobs run on several threads whose results are taken in job order on the calling thread: the
// points of a multi-point run, stepped in parallel, write their tables as a sequential run would.
#pragma once

#include <cstddef>
#include <functional>
#include <vector>

namespace zirta {

// Runs work(job, worker) for job = 0 .. jobs - 1 on `workers` threads (worker = 0 .. workers - 1;
// one job at a time) and calls emit(job) on the calling thread for every job in increasing order,
// each once its work and every earlier emit are done. Workers take jobs at most `ahead` jobs beyond
// the next job to emit, so finished results do not pile up; among those a free worker takes the
// one of the largest cost (cost[job], an estimate in any unit), the lowest number among equals, so
// that a long job does not start last and keep the others waiting; without costs, in increasing
// order. An exception of work(job) is thrown again by this call in place of emit(job), after the
// earlier jobs were emitted; an exception of emit is passed on; either way the later jobs are not
// emitted and the threads are joined first. With one worker everything runs on the calling thread.
void run_ordered_jobs(std::size_t jobs, std::size_t workers, std::size_t ahead,
                      const std::function<void(std::size_t job, std::size_t worker)>& work,
                      const std::function<void(std::size_t job)>& emit, const std::vector<double>& cost = {});

// Worker count of a parallel run: the value of the environment variable ZIRTA_THREADS when it is
// set (a whole number from 1; 1 = sequential), else the machine's cores. Stops the run with a
// message when the variable holds anything else.
std::size_t worker_count();

}  // namespace zirta
