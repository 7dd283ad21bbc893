// The writers' records formatted in blocks on the host's pool while the calling thread writes
// them out in list order: the calling thread sees record after record exactly as if it had
// formatted each one itself, so the bytes, the writes, the progress steps and a failure's point
// are those of one thread; only the formatting moves to the workers, never a write or a host call.
#pragma once

#include "common/work_pool.h"

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <mutex>
#include <string_view>
#include <vector>

namespace rastrel {

class OrderedRecords {
public:
    static constexpr std::int32_t BlockRecords = 1024;

    // `count` records of at most `maxRecordBytes` bytes each; `pool` null or of one thread: the
    // calling thread formats every block itself, just before writing it.
    OrderedRecords(WorkPool* pool, std::int32_t count, std::size_t maxRecordBytes)
        : pool_(pool)
        , count_(std::max(count, 0))
        , maxRecordBytes_(maxRecordBytes)
        , blocks_((count_ + BlockRecords - 1) / BlockRecords)
    {
        // Two blocks a thread in flight: the workers stay ahead of the writing, while what waits
        // to be written stays a few megabytes however long the list is.
        const unsigned threads = pool_ != nullptr ? pool_->Threads() : 1;
        slots_.resize(threads == 1 ? 1 : 2 * std::size_t { threads });
    }

    // format(i, out) writes record i at `out` and returns the end of its bytes; it runs on any
    // thread. write(i, bytes) gets the records 0, 1, … in order on the calling thread, and
    // returns false to stop there. An exception of format is thrown out of here when the records
    // before the failing one have been written; one of write stops everything at once.
    template <class Format, class Write> void Run(Format&& format, Write&& write)
    {
        auto formatBlock = [&](std::int32_t block, Slot& slot) {
            const std::int32_t first = block * BlockRecords;
            const std::int32_t n = std::min(BlockRecords, count_ - first);
            slot.Bytes.resize(static_cast<std::size_t>(n) * maxRecordBytes_);
            slot.Ends.resize(static_cast<std::size_t>(n));
            slot.Failure = nullptr;
            slot.Formatted = n;
            char* const start = slot.Bytes.data();
            char* out = start;
            for (std::int32_t k = 0; k < n; ++k) {
                try {
                    out = format(first + k, out);
                } catch (...) {
                    slot.Failure = std::current_exception();
                    slot.Formatted = k;
                    return;
                }
                slot.Ends[static_cast<std::size_t>(k)] = static_cast<std::size_t>(out - start);
            }
        };
        // Takes the next block no one has taken and formats it with the lock let go.
        auto formatNext = [&](std::unique_lock<std::mutex>& lock) {
            const std::int32_t block = next_++;
            Slot& slot = SlotOf(block);
            lock.unlock();
            formatBlock(block, slot);
            lock.lock();
            slot.Done = true;
        };
        auto worker = [&](std::size_t) {
            for (;;) {
                std::unique_lock lock(mutex_);
                room_.wait(lock,
                    [&] { return stop_ || next_ >= blocks_ || next_ < consumed_ + SlotCount(); });
                if (stop_ || next_ >= blocks_)
                    return;
                formatNext(lock);
                ready_.notify_one();
            }
        };
        auto writer = [&] {
            try {
                for (std::int32_t block = 0; block < blocks_; ++block) {
                    Slot& slot = SlotOf(block);
                    {
                        std::unique_lock lock(mutex_);
                        // While the block to write is not ready, the writing thread formats the
                        // next one no worker has taken (this one first, when none has).
                        while (!slot.Done) {
                            if (next_ >= blocks_ || next_ >= consumed_ + SlotCount()) {
                                ready_.wait(lock, [&] { return slot.Done; });
                                break;
                            }
                            formatNext(lock);
                        }
                        slot.Done = false;
                    }
                    if (!WriteBlock(block, slot, write))
                        break;
                    {
                        const std::lock_guard lock(mutex_);
                        consumed_ = block + 1;
                    }
                    // The written block frees one slot, so one waiting worker can go on. Waking
                    // every sleeping worker at every block cost the writing thread more than the
                    // writing itself with eight threads, and all but one went back to sleep.
                    room_.notify_one();
                }
            } catch (...) {
                Stop();
                throw;
            }
            Stop();
        };
        const std::size_t workers
            = pool_ != nullptr && slots_.size() > 1 ? pool_->Threads() - 1 : 0;
        if (workers == 0)
            writer();
        else
            pool_->Alongside(workers, worker, writer);
    }

private:
    struct Slot {
        std::vector<char> Bytes;
        std::vector<std::size_t> Ends; // of each record's bytes
        std::int32_t Formatted = 0; // records before the failure, if any
        std::exception_ptr Failure;
        bool Done = false; // formatted and not yet written
    };

    std::int32_t SlotCount() const { return static_cast<std::int32_t>(slots_.size()); }

    Slot& SlotOf(std::int32_t block)
    {
        return slots_[static_cast<std::size_t>(block) % slots_.size()];
    }

    template <class Write> bool WriteBlock(std::int32_t block, const Slot& slot, Write& write)
    {
        std::size_t from = 0;
        for (std::int32_t k = 0; k < slot.Formatted; ++k) {
            const std::size_t to = slot.Ends[static_cast<std::size_t>(k)];
            if (!write(block * BlockRecords + k,
                    std::string_view(slot.Bytes.data() + from, to - from)))
                return false;
            from = to;
        }
        if (slot.Failure)
            std::rethrow_exception(slot.Failure);
        return true;
    }

    void Stop()
    {
        {
            const std::lock_guard lock(mutex_);
            stop_ = true;
        }
        room_.notify_all();
    }

    WorkPool* pool_;
    std::int32_t count_;
    std::size_t maxRecordBytes_;
    std::int32_t blocks_;
    std::vector<Slot> slots_;
    std::mutex mutex_;
    std::condition_variable ready_; // a block has been formatted
    std::condition_variable room_; // a block has been written, or the writing has stopped
    std::int32_t next_ = 0; // the next block to format
    std::int32_t consumed_ = 0; // blocks written
    bool stop_ = false;
};

} // namespace rastrel
