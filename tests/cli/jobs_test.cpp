// Several inputs at once (-j): the same files and the same lines in the same order as one at a
// time, a failing input that fails alone, and Ctrl-C that stops every running conversion; first
// the batch itself with fake jobs that finish when a test lets them, then the command.
#include "exit_codes.h"
#include "jobs.h"
#include "support/bitmap_builder.h"
#include "support/fixtures.h"
#include "support/picture_files.h"
#include "support/pictures.h"
#include "support/run_command.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <future>
#include <mutex>
#include <random>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace rastrel::test {
namespace {

    using Inputs = std::vector<std::size_t>;

    // What the fake jobs and the test share: the inputs in the order they started and finished,
    // and a wait for a state of the two that is woken by every change, not by a clock.
    class JobLog {
    public:
        void Started(std::size_t input)
        {
            Change([&] { started_.push_back(input); });
        }
        void Finished(std::size_t input)
        {
            Change([&] { finished_.push_back(input); });
        }

        // Blocks until `ready(started, finished)` holds. A batch that never gets there fails the
        // test after half a minute instead of hanging it.
        void WaitUntil(const std::function<bool(const Inputs&, const Inputs&)>& ready)
        {
            std::unique_lock lock(mutex_);
            if (!changed_.wait_for(
                    lock, std::chrono::seconds(30), [&] { return ready(started_, finished_); }))
                ADD_FAILURE() << "the jobs never reached the state waited for";
        }

        Inputs StartedInputs() const
        {
            std::lock_guard lock(mutex_);
            return started_;
        }
        Inputs FinishedInputs() const
        {
            std::lock_guard lock(mutex_);
            return finished_;
        }

    private:
        template <class Step> void Change(Step step)
        {
            {
                std::lock_guard lock(mutex_);
                step();
            }
            changed_.notify_all();
        }

        mutable std::mutex mutex_;
        std::condition_variable changed_;
        Inputs started_;
        Inputs finished_;
    };

    Inputs Sorted(Inputs inputs)
    {
        std::sort(inputs.begin(), inputs.end());
        return inputs;
    }

    Inputs AllUpTo(std::size_t count)
    {
        Inputs all(count);
        for (std::size_t i = 0; i < count; ++i)
            all[i] = i;
        return all;
    }

    std::string Line(std::size_t input) { return "line " + std::to_string(input) + "\n"; }
    std::string Complaint(std::size_t input)
    {
        return "input " + std::to_string(input) + " is broken";
    }

    // One batch with no interrupt and no summary, its lines caught in strings.
    struct Batch {
        int Status = -1;
        std::string Out;
        std::string Err;
    };

    Batch RunBatch(std::size_t count, unsigned workers, const cli::JobFunction& job)
    {
        const std::atomic<bool> noInterrupt { false };
        std::ostringstream out;
        std::ostringstream err;
        Batch batch;
        batch.Status = cli::RunJobs(count, workers, job, noInterrupt, out, err, false);
        batch.Out = out.str();
        batch.Err = err.str();
        return batch;
    }

    // Every input runs at once and finishes only after those before it in `FinishOrder`.
    TEST(RunJobs, LinesComeInInputOrderWhateverOrderTheJobsFinishIn)
    {
        struct Case {
            Inputs FinishOrder;
            unsigned Workers;
        };
        const Case cases[] = {
            { { 3, 2, 1, 0 }, 4 },
            { { 1, 3, 0, 2 }, 4 },
            { { 0, 1, 2, 3, 4 }, 5 },
            { { 4, 0, 3, 1, 2 }, 8 },
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(::testing::PrintToString(c.FinishOrder));
            JobLog log;
            const Batch batch = RunBatch(
                c.FinishOrder.size(), c.Workers, [&](std::size_t input, auto& out, auto& err) {
                    log.Started(input);
                    const auto turn = static_cast<std::size_t>(
                        std::find(c.FinishOrder.begin(), c.FinishOrder.end(), input)
                        - c.FinishOrder.begin());
                    log.WaitUntil([&](const Inputs&, const Inputs& finished) {
                        return finished.size() == turn;
                    });
                    out << Line(input);
                    err << "note " << input << "\n";
                    log.Finished(input);
                    return cli::ExitOk;
                });
            EXPECT_EQ(log.FinishedInputs(), c.FinishOrder);
            EXPECT_EQ(batch.Status, cli::ExitOk);
            std::string out;
            std::string err;
            for (std::size_t i = 0; i < c.FinishOrder.size(); ++i) {
                out += Line(i);
                err += "note " + std::to_string(i) + "\n";
            }
            EXPECT_EQ(batch.Out, out);
            EXPECT_EQ(batch.Err, err);
        }
    }

    // The first input is held until every other input its lead allows has finished: exactly those
    // start meanwhile, none beyond, and the rest follow once it has been printed.
    TEST(RunJobs, StartsNoMoreThanTheLeadBeyondTheOldestUnprintedInput)
    {
        for (const unsigned workers : { 2u, 3u, 5u }) {
            SCOPED_TRACE(workers);
            const std::size_t lead = workers * cli::LeadPerWorker;
            const std::size_t count = 3 * lead;
            JobLog log;
            Inputs startedMeanwhile;
            const Batch batch = RunBatch(count, workers, [&](std::size_t input, auto& out, auto&) {
                log.Started(input);
                if (input == 0) {
                    log.WaitUntil([&](const Inputs&, const Inputs& finished) {
                        return finished.size() >= lead - 1;
                    });
                    startedMeanwhile = log.StartedInputs();
                }
                out << Line(input);
                log.Finished(input);
                return cli::ExitOk;
            });
            EXPECT_EQ(Sorted(startedMeanwhile), AllUpTo(lead));
            EXPECT_EQ(Sorted(log.StartedInputs()), AllUpTo(count));
            EXPECT_EQ(batch.Status, cli::ExitOk);
            std::string out;
            for (std::size_t i = 0; i < count; ++i)
                out += Line(i);
            EXPECT_EQ(batch.Out, out);
        }
    }

    // Input 0 finishes at once; the others run until they see the interrupt and then answer
    // `Reply`: as a conversion cancelled at its next turn, or one already past its last turn.
    TEST(RunJobs, CtrlCStartsNoFurtherInputAndKeepsTheLinesOfThoseFinished)
    {
        struct Case {
            const char* Name;
            std::size_t RaiseOnceStarted; // 0: raised before the batch begins
            int Reply;
            Inputs Started;
            std::string Out;
        };
        const Case cases[] = {
            { "before the batch", 0, cli::ExitInterrupted, {}, "" },
            { "the running ones stop", 4, cli::ExitInterrupted, { 0, 1, 2, 3 }, Line(0) },
            { "the running ones finish", 4, cli::ExitOk, { 0, 1, 2, 3 },
                Line(0) + Line(1) + Line(2) + Line(3) },
        };
        constexpr std::size_t count = 10;
        constexpr unsigned workers = 3;
        for (const Case& c : cases) {
            SCOPED_TRACE(c.Name);
            std::atomic<bool> interrupt { c.RaiseOnceStarted == 0 };
            JobLog log;
            const cli::JobFunction job = [&](std::size_t input, auto& out, auto&) {
                log.Started(input);
                int status = cli::ExitOk;
                if (input != 0) {
                    // Looked at every millisecond rather than waited on, as a conversion looks
                    // at its flag at its turns: under wine the test once hung in the atomic's
                    // wait, which a look at the flag cannot do.
                    while (!interrupt.load())
                        std::this_thread::sleep_for(std::chrono::milliseconds(1));
                    status = c.Reply;
                }
                if (status == cli::ExitOk)
                    out << Line(input);
                log.Finished(input);
                return status;
            };
            std::ostringstream out;
            std::ostringstream err;
            auto batch = std::async(std::launch::async,
                [&] { return cli::RunJobs(count, workers, job, interrupt, out, err, false); });
            if (c.RaiseOnceStarted > 0) {
                log.WaitUntil([&](const Inputs& started, const Inputs&) {
                    return started.size() == c.RaiseOnceStarted;
                });
                interrupt.store(true);
            }
            EXPECT_EQ(batch.get(), cli::ExitInterrupted);
            EXPECT_EQ(Sorted(log.StartedInputs()), c.Started);
            // Every job that had started was let run to its end before the batch returned.
            EXPECT_EQ(Sorted(log.FinishedInputs()), c.Started);
            EXPECT_EQ(out.str(), c.Out);
            EXPECT_EQ(err.str(), "");
        }
    }

    // A failing input either says why and returns ExitFailed, or throws, which the batch reports
    // for it in the same place.
    TEST(RunJobs, AFailedInputFailsAloneAndTheOthersStillRun)
    {
        struct Case {
            const char* Name;
            std::size_t Count;
            std::set<std::size_t> Failing;
            bool Throws;
        };
        const Case cases[] = {
            { "no inputs", 0, {}, false },
            { "none fails", 5, {}, false },
            { "the first", 5, { 0 }, false },
            { "the last, by throwing", 5, { 4 }, true },
            { "two in the middle", 6, { 2, 3 }, false },
            { "every one, by throwing", 4, { 0, 1, 2, 3 }, true },
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.Name);
            JobLog log;
            const Batch batch = RunBatch(c.Count, 3, [&](std::size_t input, auto& out, auto& err) {
                log.Started(input);
                if (!c.Failing.contains(input)) {
                    out << Line(input);
                    return cli::ExitOk;
                }
                if (c.Throws)
                    throw std::runtime_error(Complaint(input));
                err << "rastrel: " << Complaint(input) << "\n";
                return cli::ExitFailed;
            });
            EXPECT_EQ(Sorted(log.StartedInputs()), AllUpTo(c.Count));
            EXPECT_EQ(batch.Status, c.Failing.empty() ? cli::ExitOk : cli::ExitFailed);
            std::string out;
            std::string err;
            for (std::size_t i = 0; i < c.Count; ++i) {
                if (c.Failing.contains(i))
                    err += "rastrel: " + Complaint(i) + "\n";
                else
                    out += Line(i);
            }
            EXPECT_EQ(batch.Out, out);
            EXPECT_EQ(batch.Err, err);
        }
    }

    // Sorted because a directory iterator gives no fixed order, and the callers compare whole
    // lists.
    std::vector<std::string> FilesIn(const std::filesystem::path& folder)
    {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(folder))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    // The lines with the output folder's name taken out, so runs into different folders compare.
    std::string WithoutFolder(std::string text, const std::string& folder)
    {
        // Searches from the start again after each removal until no occurrence is left. The folder
        // must not be empty: an empty text is found at 0 every time and the loop would not end.
        for (std::size_t at; (at = text.find(folder)) != std::string::npos;)
            text.erase(at, folder.size());
        return text;
    }

    TEST(RastrelJobs, SameFilesAndLinesAsOneAtATime)
    {
        std::mt19937 rng(4);
        TempFolder folder;
        // The first input is the largest, so that with several jobs it finishes last and its
        // line must still come first.
        const std::vector<std::filesystem::path> inputs {
            folder.Write("large.bmp", BmpFile(RandomPicture(rng, 1600, 1200), 24)),
            folder.Write("small.png", PngFile(RandomPicture(rng, 200, 150), PngOf(PngKind::Rgb))),
            folder.Write("pair.bmp", PairBitmap()),
            folder.Write(
                "lines.tif", TiffFile(RandomPicture(rng, 300, 200), TiffOf(TiffKind::Rgb8))),
            folder.Write("noise.gif", GifFile(RandomPicture(rng, 250, 250))),
            folder.Write("ink.pbm", NetpbmFile(RandomPicture(rng, 180, 120), 4)),
        };
        for (const std::string passes : { "0", "3" }) {
            SCOPED_TRACE("-p " + passes);
            std::string expectedFiles;
            std::vector<std::string> expectedNames;
            std::string expectedOut;
            // One input and one thread at a time first; then jobs and threads of every kind.
            const std::vector<std::vector<std::string>> settings { { "-j", "1", "-t", "1" },
                { "-j", "1", "-t", "3" }, { "-j", "2" }, { "-j", "4", "-t", "2" }, { "-j", "0" },
                { "--threads", "16" } };
            for (const auto& setting : settings) {
                std::string shown;
                for (const auto& word : setting)
                    shown += word;
                SCOPED_TRACE(shown);
                const auto out = folder / ("out-" + passes + shown);
                std::filesystem::create_directory(out);
                std::vector<std::string> args { "-q", "-p", passes, "-o", out.string() };
                args.insert(args.end(), setting.begin(), setting.end());
                for (const auto& input : inputs)
                    args.push_back(input.string());
                const auto r = RunCommand(RASTREL_CLI, args);
                ASSERT_EQ(r.Status, cli::ExitOk) << r.Err;
                EXPECT_EQ(r.Err, "");
                std::string files;
                for (const auto& name : FilesIn(out))
                    files += name + "\n" + ReadText(out / name);
                if (&setting == &settings.front()) {
                    expectedFiles = files;
                    expectedNames = FilesIn(out);
                    expectedOut = WithoutFolder(r.Out, out.string());
                    // One line per input, in the order given.
                    std::string order;
                    for (const auto& input : inputs)
                        order += std::string(1,
                                     static_cast<char>(std::filesystem::path::preferred_separator))
                            + input.stem().string() + ".dxf\n";
                    std::string lines;
                    for (std::size_t from = 0, at;
                         (at = expectedOut.find(": ", from)) != std::string::npos;
                         from = expectedOut.find('\n', at) + 1)
                        lines += expectedOut.substr(from, at - from) + "\n";
                    EXPECT_EQ(lines, order);
                    continue;
                }
                EXPECT_EQ(FilesIn(out), expectedNames);
                EXPECT_TRUE(files == expectedFiles);
                EXPECT_EQ(WithoutFolder(r.Out, out.string()), expectedOut);
            }
        }
    }

    TEST(RastrelJobs, AFailingInputFailsAloneAndItsLinesKeepTheirPlace)
    {
        TempFolder folder;
        const auto good = folder.Write("good.bmp", PairBitmap());
        const auto broken = folder.Write("broken.bmp", BitmapBuilder(4, 3, 1).Truncate(60).Build());
        const auto other = folder.Write("other.dib", PairBitmap());
        const auto absent = (folder / "absent.png").string();
        const auto out = folder / "out";
        std::filesystem::create_directory(out);
        const auto r = RunCommand(RASTREL_CLI,
            { "-q", "-f", "txt", "-j", "3", "-o", out.string(), broken.string(), good.string(),
                absent, other.string() });
        EXPECT_EQ(r.Status, cli::ExitFailed);
        EXPECT_EQ(r.Out,
            (out / "good.txt").string() + ": 1 segments\n" + (out / "other.txt").string()
                + ": 1 segments\n");
        const auto brokenAt = r.Err.find(broken.string() + ": ");
        const auto absentAt = r.Err.find(absent + ": ");
        EXPECT_NE(brokenAt, std::string::npos) << r.Err;
        EXPECT_NE(absentAt, std::string::npos) << r.Err;
        EXPECT_LT(brokenAt, absentAt) << r.Err;
        EXPECT_EQ(FilesIn(out), (std::vector<std::string> { "good.txt", "other.txt" }));
    }

    TEST(RastrelJobs, JobAndThreadCountsMustBeNumbersFromZero)
    {
        TempFolder folder;
        const auto input = folder.Write("plan.bmp", PairBitmap());
        for (const std::string option : { "-j", "-t" })
            for (const std::string count : { "-1", "two", "" }) {
                SCOPED_TRACE(option + " " + count);
                const auto r = RunCommand(RASTREL_CLI, { "-q", option, count, input.string() });
                EXPECT_EQ(r.Status, cli::ExitUsage) << r.Err;
                EXPECT_EQ(folder.Names(), std::vector<std::string> { "plan.bmp" });
            }
    }

    TEST(ThreadsPerConversion, JobsAndThreadsTogetherStayWithinTheCores)
    {
        struct Case {
            int requested; // -t
            unsigned jobs;
            unsigned cores;
            unsigned expected;
        };
        const Case cases[] = {
            { 0, 1, 15, 15 }, // the default: every core
            { 1, 1, 15, 1 },
            { 8, 1, 15, 8 },
            { 32, 1, 15, 15 }, // never more threads than cores
            { 0, 4, 15, 3 },
            { 8, 4, 15, 3 },
            { 2, 4, 15, 2 },
            { 0, 15, 15, 1 },
            { 0, 20, 15, 1 }, // more jobs than cores: each keeps its own thread
            { 0, 1, 1, 1 },
        };
        for (const Case& c : cases)
            EXPECT_EQ(cli::ThreadsPerConversion(c.requested, c.jobs, c.cores), c.expected)
                << "-t " << c.requested << ", " << c.jobs << " jobs, " << c.cores << " cores";
    }

    // Ctrl-C once the first, small input's line has come, while the large ones run side by side:
    // the command exits with 130, the finished input's file and line stay, and of the others no
    // file is left, neither the output nor a temporary one.
    TEST(RastrelJobs, CtrlCStopsEveryRunningConversion)
    {
        if (!StartedCommand::CanInterrupt())
            GTEST_SKIP() << StartedCommand::NoConsole;
        TempFolder folder;
        // One thread a job, so that the large ones are still running when Ctrl-C comes.
        std::vector<std::string> args { "-q", "-p", "16", "-j", "3", "-t", "1", "-o",
            (folder / "out").string(), folder.Write("first.bmp", PairBitmap()).string() };
        const Bytes bars = BarsBitmap(5000, 5000);
        for (const std::string name : { "bars1.bmp", "bars2.bmp", "bars3.bmp", "bars4.bmp" })
            args.push_back(folder.Write(name, bars).string());
        std::filesystem::create_directory(folder / "out");
        const auto err = folder / "err.log";

        StartedCommand rastrel(RASTREL_CLI, args, err);
        std::string out = rastrel.ReadLine();
        rastrel.Interrupt();
        std::string rest;
        const int code = rastrel.Wait(&rest);
        out += rest;
        EXPECT_EQ(code, cli::ExitInterrupted) << ReadText(err);
        EXPECT_EQ(out, (folder / "out" / "first.dxf").string() + ": 1 segments\n");
        EXPECT_NE(ReadText(err).find("interrupted"), std::string::npos) << ReadText(err);
        EXPECT_EQ(FilesIn(folder / "out"), std::vector<std::string> { "first.dxf" });
    }

} // namespace
} // namespace rastrel::test
