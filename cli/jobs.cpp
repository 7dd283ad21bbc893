/*
 * Runs a batch of conversions on worker threads while the calling thread prints their text in
 * input order. Workers claim inputs from a shared counter, convert without holding the lock and
 * leave each result in a ring of slots; the caller empties the slots in order, and that frees room
 * for further inputs. One mutex guards the counters and slots, and one condition variable wakes
 * both sides. Workers are joined before the batch's exit status is returned.
 */
#include "jobs.h"

#include "common/work_pool.h"
#include "exit_codes.h"
#include "terminal_host.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace rastrel::cli {
namespace {

    // One ring slot; Done tells a result waiting to be printed from an empty slot.
    struct JobResult {
        bool Done = false;
        int Status = ExitOk;
        std::string Out;
        std::string Err;
    };

} // namespace

unsigned JobCount(int requested)
{
    if (requested > 0)
        return static_cast<unsigned>(requested);
    return WorkPool::EveryCore();
}

// On 16 cores with 4 jobs, a request of 0 gives min(16, 16 / 4) = 4 threads and a request of 2
// stays 2. With 32 jobs the division gives 0, which the outer max lifts to 1.
unsigned ThreadsPerConversion(int requested, unsigned jobs, unsigned cores)
{
    const unsigned wanted = requested > 0 ? static_cast<unsigned>(requested) : cores;
    return std::max(1u, std::min(wanted, cores / std::max(jobs, 1u)));
}

int RunJobs(std::size_t count, unsigned workers, const JobFunction& convert,
    const std::atomic<bool>& interrupt, std::ostream& out, std::ostream& err, bool showSummary)
{
    if (count == 0)
        return ExitOk;
    // Needs the early return above: std::clamp requires its upper bound to be no less than the
    // lower one, and a count of 0 would break that.
    const std::size_t threadCount = std::clamp<std::size_t>(workers, 1, count);
    const std::size_t window = threadCount * LeadPerWorker;
    std::vector<JobResult> slots(window);
    std::mutex mutex;
    std::condition_variable changed;
    std::size_t next = 0; // the next input to start
    std::size_t printed = 0; // inputs whose lines have been printed
    std::size_t finished = 0;
    std::size_t exited = 0; // workers that have stopped taking inputs
    bool stop = false; // an input was interrupted: start no other

    auto work = [&] {
        std::unique_lock lock(mutex);
        for (;;) {
            // The window keeps a slot from being reused before it is printed. With 3 workers there
            // are 24 slots, so input 24, which shares slot 0 with input 0, waits until input 0 is
            // printed.
            changed.wait(lock, [&] { return stop || next >= count || next < printed + window; });
            // Ctrl-C between two inputs is seen here even when no running conversion sees it.
            if (stop || next >= count || interrupt.load())
                break;
            const std::size_t input = next++;
            lock.unlock();
            std::ostringstream jobOut;
            std::ostringstream jobErr;
            // Stays in force when convert throws, so the exception counts as a failed input and
            // the worker goes on to the next.
            int status = ExitFailed;
            try {
                status = convert(input, jobOut, jobErr);
            } catch (const std::exception& e) {
                jobErr << "rastrel: " << e.what() << "\n";
            }
            lock.lock();
            slots[input % window] = { true, status, jobOut.str(), jobErr.str() };
            ++finished;
            if (status == ExitInterrupted)
                stop = true;
            changed.notify_all();
        }
        ++exited;
        changed.notify_all();
    };

    std::vector<std::thread> threads;
    threads.reserve(threadCount);
    for (std::size_t i = 0; i < threadCount; ++i)
        threads.emplace_back(work);

    bool failed = false;
    bool interrupted = false;
    bool summaryDrawn = false;
    std::unique_lock lock(mutex);
    for (;;) {
        while (printed < count && slots[printed % window].Done) {
            // Emptying the slot clears Done, so the old result is not taken for that of the input
            // one window later.
            JobResult result = std::exchange(slots[printed % window], {});
            // Copied while the lock is held, since workers go on raising finished during the
            // printing below.
            const std::size_t done = finished;
            lock.unlock();
            if (summaryDrawn)
                err << EraseLine() << std::flush;
            summaryDrawn = false;
            out << result.Out << std::flush;
            err << result.Err << std::flush;
            failed = failed || result.Status == ExitFailed;
            interrupted = interrupted || result.Status == ExitInterrupted;
            if (showSummary && done < count) {
                err << std::to_string(done) << " of " << std::to_string(count) << " done"
                    << std::flush;
                summaryDrawn = true;
            }
            lock.lock();
            ++printed;
            changed.notify_all();
        }
        // The second condition ends a batch that was stopped early, where printed never reaches
        // count. Inputs start in order and each started one fills its slot, so nothing is left
        // unprinted by then.
        if (printed == count || exited == threadCount)
            break;
        changed.wait(lock, [&] { return slots[printed % window].Done || exited == threadCount; });
    }
    // Inputs left unstarted after Ctrl-C make the batch interrupted as well.
    const bool unstarted = next < count;
    lock.unlock();
    for (auto& thread : threads)
        thread.join();
    if (summaryDrawn)
        err << EraseLine() << std::flush;
    // Interruption outranks failure: a batch with both returns ExitInterrupted.
    if (interrupted || unstarted)
        return ExitInterrupted;
    return failed ? ExitFailed : ExitOk;
}

} // namespace rastrel::cli
