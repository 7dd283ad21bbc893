#include "common/work_pool.h"

#include "support/os_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

namespace rastrel {
namespace {

    // "Every core" is the cores the process may run on: held to one (as taskset or a job object
    // would), it is one, and the whole machine again once the hold is lifted.
    TEST(WorkPool, EveryCoreCountsTheCoresTheProcessMayRunOn)
    {
        {
            const test::HeldToOneCore held;
            EXPECT_EQ(WorkPool::EveryCore(), 1u);
        }
        EXPECT_GE(WorkPool::EveryCore(), 1u);
    }

    TEST(WorkPool, RunsEveryPieceOnceForAnyCountAndThreads)
    {
        for (unsigned threads : { 0u, 1u, 2u, 3u, 7u, 16u }) {
            WorkPool pool(threads);
            EXPECT_EQ(pool.Threads(), std::max(threads, 1u));
            // Many jobs on the same workers, some with fewer pieces than threads.
            for (std::size_t count : { 0u, 1u, 2u, 5u, 100u, 1000u, 3u }) {
                std::vector<std::atomic<int>> runs(count);
                pool.ForEach(count, [&](std::size_t i) { runs[i].fetch_add(1); });
                for (std::size_t i = 0; i < count; ++i)
                    ASSERT_EQ(runs[i].load(), 1) << threads << " threads, piece " << i;
            }
        }
    }

    TEST(WorkPool, OneThreadRunsThePiecesInOrderOnTheCallingThread)
    {
        WorkPool pool(1);
        std::vector<std::size_t> order;
        const auto caller = std::this_thread::get_id();
        pool.ForEach(5, [&](std::size_t i) {
            EXPECT_EQ(std::this_thread::get_id(), caller);
            order.push_back(i);
        });
        EXPECT_EQ(order, (std::vector<std::size_t> { 0, 1, 2, 3, 4 }));
    }

    TEST(WorkPool, AThrownPieceLeavesTheRestOutAndReachesTheCaller)
    {
        for (unsigned threads : { 1u, 4u }) {
            WorkPool pool(threads);
            std::atomic<int> after { 0 };
            EXPECT_THROW(pool.ForEach(10'000,
                             [&](std::size_t i) {
                                 if (i == 3)
                                     throw std::runtime_error("piece 3");
                                 if (i > 5000)
                                     after.fetch_add(1);
                             }),
                std::runtime_error);
            // With one thread nothing after the failing piece runs; with several, what had begun.
            if (threads == 1) {
                EXPECT_EQ(after.load(), 0);
            }
            // The pool goes on working.
            std::atomic<int> runs { 0 };
            pool.ForEach(50, [&](std::size_t) { runs.fetch_add(1); });
            EXPECT_EQ(runs.load(), 50);
        }
    }

    TEST(WorkPool, UsesItsWorkers)
    {
        WorkPool pool(4);
        // Four pieces that wait for one another can only finish on four threads.
        std::atomic<int> arrived { 0 };
        pool.ForEach(4, [&](std::size_t) {
            arrived.fetch_add(1);
            while (arrived.load() < 4)
                std::this_thread::yield();
        });
        EXPECT_EQ(arrived.load(), 4);
    }

    TEST(WorkPool, AlongsideRunsTheCallersWorkBesideThePieces)
    {
        for (unsigned threads : { 1u, 2u, 5u }) {
            WorkPool pool(threads);
            const auto caller = std::this_thread::get_id();
            std::atomic<int> pieces { 0 };
            bool besideRan = false;
            pool.Alongside(
                7, [&](std::size_t) { pieces.fetch_add(1); },
                [&] {
                    EXPECT_EQ(std::this_thread::get_id(), caller);
                    besideRan = true;
                });
            EXPECT_TRUE(besideRan);
            // Without workers the calling thread takes every piece once its own work is done.
            EXPECT_EQ(pieces.load(), 7) << threads << " threads";
            // The caller's failure comes out once the pieces that had begun have returned.
            std::atomic<int> running { 0 };
            EXPECT_THROW(pool.Alongside(
                             3,
                             [&](std::size_t) {
                                 running.fetch_add(1);
                                 std::this_thread::sleep_for(std::chrono::milliseconds(5));
                                 running.fetch_sub(1);
                             },
                             [] { throw std::runtime_error("beside"); }),
                std::runtime_error);
            EXPECT_EQ(running.load(), 0);
        }
    }

} // namespace
} // namespace rastrel
