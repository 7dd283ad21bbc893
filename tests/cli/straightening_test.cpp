/*
 * Runs the command on small bitmaps and reads its result line to check --deskew and --merge-lines.
 * A test hands Convert a picture and extra options; Convert writes the file, runs the command with
 * -p 0 and returns status, result text and error text. The skew is read out of the printed line,
 * while line merging is judged by comparing segment counts of the same frame under different
 * options.
 */
#include "exit_codes.h"
#include "raster/raster_image.h"
#include "rastrel.h"
#include "support/bitmap_builder.h"
#include "support/fixtures.h"
#include "support/picture_files.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

namespace rastrel::test {
namespace {

    struct Outcome {
        int Status;
        std::string Line; // the result line after the file name
        std::string Err;
    };

    Outcome Convert(
        const TempFolder& folder, const Bytes& file, const std::vector<std::string>& options)
    {
        const auto input = folder.Write("in.bmp", file);
        std::vector<std::string> args { "-q", "-p", "0", "-f", "txt", "-o",
            (folder / "out.txt").string() };
        // The input path goes last, so a flag passed without a value stands directly in front of
        // it.
        args.insert(args.end(), options.begin(), options.end());
        args.push_back(input.string());
        const auto r = Rastrel(args);
        const auto colon = r.Out.find(": ");
        // Without a ": " the whole output is kept, so a failed check still shows what was printed.
        return { r.Status, colon == std::string::npos ? r.Out : r.Out.substr(colon + 2), r.Err };
    }

    TEST(StraighteningOptions, TheResultLineTellsTheSkew)
    {
        const TempFolder folder;
        const Outcome r = Convert(folder, TurnedFrame(1), { "--deskew", "--merge-lines" });
        ASSERT_EQ(r.Status, cli::ExitOk) << r.Err;
        std::smatch m;
        // m holds iterators into r.Line, not copies, so r has to outlive it.
        ASSERT_TRUE(
            std::regex_search(r.Line, m, std::regex(R"(\(skew (-?\d\.\d\d)° corrected\)\n$)")))
            << r.Line;
        EXPECT_NEAR(std::stod(m[1]), 1.0, 0.02);

        const Outcome small = Convert(folder, TurnedFrame(0), { "--deskew" });
        EXPECT_NE(small.Line.find(" segments (skew 0.00° left as it is)\n"), std::string::npos)
            << small.Line;

        // Index 0 is white in this palette, so all 200 pixels of the 20 x 10 picture are blank.
        const Bytes dot = BitmapBuilder(20, 10, 1)
                              .Palette({ White, Black })
                              .Pixels(std::vector<std::uint32_t>(200, 0))
                              .Build();
        const Outcome empty = Convert(folder, dot, { "--deskew" });
        EXPECT_EQ(empty.Line, "0 segments (too little ink to tell the skew)\n");
    }

    TEST(StraighteningOptions, MergeLinesTakesAnOptionalTolerance)
    {
        const TempFolder folder;
        const Bytes frame = TurnedFrame(1);
        // stoi stops after the leading number, so "12 segments" gives 12. It throws when the line
        // starts with anything else, which is why the status is asserted before counting.
        const auto count = [](const Outcome& r) { return std::stoi(r.Line); };
        const Outcome plain = Convert(folder, frame, {});
        ASSERT_EQ(plain.Status, cli::ExitOk) << plain.Err;
        EXPECT_EQ(plain.Line.find('('), std::string::npos) << plain.Line;
        // Without a value the flag does not take the input that follows as its tolerance.
        const Outcome merged = Convert(folder, frame, { "--merge-lines" });
        ASSERT_EQ(merged.Status, cli::ExitOk) << merged.Err;
        // The division drops the remainder: 100 plain segments demand fewer than 33 merged ones.
        EXPECT_LT(count(merged), count(plain) / 3);
        EXPECT_EQ(merged.Line.find('('), std::string::npos) << merged.Line;
        const Outcome wider = Convert(folder, frame, { "--merge-lines=2" });
        ASSERT_EQ(wider.Status, cli::ExitOk) << wider.Err;
        EXPECT_LE(count(wider), count(merged));

        for (const std::string bad : { "--merge-lines=0", "--merge-lines=-1", "--merge-lines=x" }) {
            const Outcome r = Convert(folder, frame, { bad });
            EXPECT_EQ(r.Status, cli::ExitUsage) << bad;
            EXPECT_NE(r.Err.find("--merge-lines"), std::string::npos) << r.Err;
        }
    }

} // namespace
} // namespace rastrel::test
