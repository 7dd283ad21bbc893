// Several inputs at once (-j): the same files and the same lines in the same order as one at a
// time, a failing input that fails alone, and Ctrl-C that stops every running conversion.
#include "exit_codes.h"
#include "support/bitmap_builder.h"
#include "support/fixtures.h"
#include "support/picture_files.h"
#include "support/pictures.h"
#include "support/run_command.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>

namespace rastrel::test {
namespace {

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
            for (const std::string jobs : { "1", "2", "4", "0" }) {
                SCOPED_TRACE("-j " + jobs);
                const auto out = folder / ("out-" + passes + "-" + jobs);
                std::filesystem::create_directory(out);
                std::vector<std::string> args { "-q", "-p", passes, "-j", jobs, "-o",
                    out.string() };
                for (const auto& input : inputs)
                    args.push_back(input.string());
                const auto r = RunCommand(RASTREL_CLI, args);
                ASSERT_EQ(r.Status, cli::ExitOk) << r.Err;
                EXPECT_EQ(r.Err, "");
                std::string files;
                for (const auto& name : FilesIn(out))
                    files += name + "\n" + ReadText(out / name);
                if (jobs == "1") {
                    expectedFiles = files;
                    expectedNames = FilesIn(out);
                    expectedOut = WithoutFolder(r.Out, out.string());
                    // One line per input, in the order given.
                    std::string order;
                    for (const auto& input : inputs)
                        order += "/" + input.stem().string() + ".dxf\n";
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

    TEST(RastrelJobs, JobCountMustBeANumberFromZero)
    {
        TempFolder folder;
        const auto input = folder.Write("plan.bmp", PairBitmap());
        for (const std::string jobs : { "-1", "two", "" }) {
            SCOPED_TRACE(jobs);
            const auto r = RunCommand(RASTREL_CLI, { "-q", "-j", jobs, input.string() });
            EXPECT_EQ(r.Status, cli::ExitUsage) << r.Err;
            EXPECT_EQ(folder.Names(), std::vector<std::string> { "plan.bmp" });
        }
    }

    // Ctrl-C once the first, small input's line has come, while the large ones run side by side:
    // the command exits with 130, the finished input's file and line stay, and of the others no
    // file is left, neither the output nor a temporary one.
    TEST(RastrelJobs, CtrlCStopsEveryRunningConversion)
    {
        TempFolder folder;
        std::vector<std::string> args { "-q", "-p", "16", "-j", "3", "-o",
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
