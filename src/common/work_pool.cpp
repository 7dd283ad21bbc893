#include "common/work_pool.h"

#include "common/os_cores.h"

#include <algorithm>
#include <utility>

namespace rastrel {
namespace {

    // About a few hundred microseconds of yielding.
    constexpr int SpinsBeforeSleep = 2000;

} // namespace

WorkPool::WorkPool(unsigned threads)
{
    const unsigned workers = std::max(threads, 1u) - 1;
    workers_.reserve(workers);
    for (unsigned i = 0; i < workers; ++i)
        workers_.emplace_back([this] { Work(); });
}

WorkPool::~WorkPool()
{
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    workers_.clear(); // joins them
}

unsigned WorkPool::EveryCore()
{
    // The cores this process may run on, not those the machine has: under taskset, a container's
    // CPU set or a job's affinity, more threads than cores would only take turns.
    if (const unsigned allowed = AllowedCores(); allowed > 0)
        return allowed;
    return std::max(std::thread::hardware_concurrency(), 1u);
}

void WorkPool::Run(std::size_t count, Erased piece, void* besideContext, CallBeside beside)
{
    if (workers_.empty() || count == 0 || (count == 1 && beside == nullptr)) {
        if (beside != nullptr)
            beside(besideContext);
        for (std::size_t i = 0; i < count; ++i)
            piece.Function(piece.Context, i);
        return;
    }
    const std::lock_guard job(job_);
    {
        const std::lock_guard lock(mutex_);
        call_ = piece.Function;
        context_ = piece.Context;
        count_ = count;
        next_.store(0, std::memory_order_relaxed);
        failed_.store(false, std::memory_order_relaxed);
        failure_ = nullptr;
        // Every worker takes part in every job, even one that finds no piece left: so none can
        // still be on its way into a job after it has ended.
        busy_ = static_cast<unsigned>(workers_.size());
        generation_.fetch_add(1, std::memory_order_release);
    }
    wake_.notify_all();
    std::exception_ptr besideFailure;
    if (beside != nullptr) {
        try {
            beside(besideContext);
        } catch (...) {
            besideFailure = std::current_exception();
            failed_.store(true, std::memory_order_relaxed);
        }
    }
    RunPieces();
    std::exception_ptr failure;
    {
        std::unique_lock lock(mutex_);
        done_.wait(lock, [&] { return busy_ == 0; });
        failure = std::exchange(failure_, nullptr);
        call_ = nullptr;
        context_ = nullptr;
    }
    if (besideFailure)
        std::rethrow_exception(besideFailure);
    if (failure)
        std::rethrow_exception(failure);
}

void WorkPool::Work()
{
    std::uint64_t seen = 0;
    std::unique_lock lock(mutex_);
    for (;;) {
        // Jobs often follow one another closely (the cleanup's passes, the rounds of a pass): a
        // worker looks for the next one for a short while before it sleeps, since waking a
        // sleeping thread takes longer than many a piece.
        lock.unlock();
        for (int i = 0; i < SpinsBeforeSleep && generation_.load(std::memory_order_acquire) == seen;
             ++i)
            std::this_thread::yield();
        lock.lock();
        wake_.wait(lock, [&] { return stopping_ || generation_.load() != seen; });
        if (stopping_)
            return;
        seen = generation_.load();
        lock.unlock();
        RunPieces();
        lock.lock();
        if (--busy_ == 0)
            done_.notify_one();
    }
}

void WorkPool::RunPieces()
{
    for (;;) {
        const std::size_t i = next_.fetch_add(1, std::memory_order_relaxed);
        if (i >= count_ || failed_.load(std::memory_order_relaxed))
            return;
        try {
            call_(context_, i);
        } catch (...) {
            const std::lock_guard lock(mutex_);
            if (!failure_)
                failure_ = std::current_exception();
            failed_.store(true, std::memory_order_relaxed);
        }
    }
}

} // namespace rastrel
