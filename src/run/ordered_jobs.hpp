// Jobs run on several threads whose results are taken in job order on the calling thread: the
// points of a multi-point run, stepped in parallel, write their tables as a sequential run would.
#pragma once

#include <cstddef>
#include <functional>

namespace zirta {

// Runs the jobs 0 .. jobs - 1 on `workers` threads in turns and calls emit(job) on the calling
// thread for every job in increasing order, each once the job is finished and every earlier emit
// is done. A turn, work(job, worker) (worker = 0 .. workers - 1), does a part of the job and returns
// the share of the job done so far: 1 (or more) when it is finished, else less, and the job waits
// for a later turn on any worker. Only jobs fewer than `ahead` beyond the next to emit are worked
// on, so that finished results and jobs in progress do not pile up. A free worker starts the
// lowest-numbered job not yet started within reach, else it gives a turn to the job within reach
// with the most time ahead of it (the time its turns took, scaled by the share still to do), so
// that the jobs within reach finish together and no long job holds the run alone at its end. An
// exception of work(job) finishes the job and is thrown again by this call in place of emit(job),
// after the earlier jobs were emitted; an exception of emit is passed on; either way the later
// jobs are not emitted and the threads are joined first. With one worker everything runs on the
// calling thread, each job finished before the next starts.
void run_ordered_jobs(std::size_t jobs, std::size_t workers, std::size_t ahead,
                      const std::function<double(std::size_t job, std::size_t worker)>& work,
                      const std::function<void(std::size_t job)>& emit);

// Worker count of a parallel run: the value of the environment variable ZIRTA_THREADS when it is
// set (a whole number from 1; 1 = sequential), else the machine's cores. Stops the run with a
// message when the variable holds anything else.
std::size_t worker_count();

}  // namespace zirta
