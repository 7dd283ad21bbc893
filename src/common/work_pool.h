// A fixed set of worker threads, made once and kept for many jobs, that run the pieces of one job
// beside the thread that asks for it. A job is a count of independent pieces, numbered from 0;
// which thread runs which piece, and in which order, is not fixed, so what a piece writes must
// be its own. Only standard threads, mutexes, condition variables and atomics are used.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <type_traits>
#include <vector>

namespace rastrel {

class WorkPool {
public:
    // `threads` counts the calling thread too: 1 (or 0) starts no worker, and every job then runs
    // on the calling thread alone, piece after piece in order.
    explicit WorkPool(unsigned threads);
    ~WorkPool();
    WorkPool(const WorkPool&) = delete;
    WorkPool& operator=(const WorkPool&) = delete;

    // The threads a job may use, the calling thread included.
    unsigned Threads() const { return static_cast<unsigned>(workers_.size()) + 1; }

    // The cores this process may run on (its affinity), at least 1.
    static unsigned EveryCore();

    // Calls piece(i) once for every i in 0 .. count - 1 on the workers and the calling thread and
    // returns when every call has returned. When a piece throws, the pieces not yet begun are left
    // out and the first exception is thrown here once the others have returned. One job at a time:
    // a piece must not start a job of its own.
    template <class Piece> void ForEach(std::size_t count, Piece&& piece)
    {
        Run(count, Erase(piece), nullptr, {});
    }

    // Runs beside() on the calling thread while the workers run piece(i) for i in 0 .. count - 1;
    // once beside() has returned, the calling thread also takes the pieces no worker has begun
    // (all of them in a pool without workers). Returns when every call has returned, throwing
    // the first exception, beside()'s before a piece's; after either, pieces not yet begun are
    // left out. For work the calling thread must do itself, in order, while the workers prepare
    // it.
    template <class Piece, class Beside>
    void Alongside(std::size_t count, Piece&& piece, Beside&& beside)
    {
        Run(count, Erase(piece), ContextOf(beside),
            [](void* context) { (*static_cast<std::remove_reference_t<Beside>*>(context))(); });
    }

private:
    using Call = void (*)(void* context, std::size_t index);
    using CallBeside = void (*)(void* context);
    struct Erased {
        Call Function;
        void* Context;
    };

    template <class Object> static void* ContextOf(Object& object)
    {
        return const_cast<void*>(static_cast<const void*>(std::addressof(object)));
    }

    template <class Piece> static Erased Erase(Piece& piece)
    {
        using Type = std::remove_reference_t<Piece>;
        return { [](void* context, std::size_t i) { (*static_cast<Type*>(context))(i); },
            ContextOf(piece) };
    }

    void Run(std::size_t count, Erased piece, void* besideContext, CallBeside beside);
    void Work();
    // Takes pieces of the current job until none is left.
    void RunPieces();

    std::mutex job_; // held by the one job that runs
    std::mutex mutex_;
    std::condition_variable wake_; // a job has been published, or the pool ends
    std::condition_variable done_; // a worker has left the job
    // The current job, written under the mutex before its generation is published.
    Call call_ = nullptr;
    void* context_ = nullptr;
    std::size_t count_ = 0;
    std::atomic<std::size_t> next_ { 0 }; // the next piece to take
    std::atomic<bool> failed_ { false };
    std::exception_ptr failure_;
    std::atomic<std::uint64_t> generation_ { 0 }; // changed under the mutex
    unsigned busy_ = 0; // workers that have not yet left the current job
    bool stopping_ = false;
    std::vector<std::jthread> workers_;
};

} // namespace rastrel
