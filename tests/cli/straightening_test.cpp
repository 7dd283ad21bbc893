#include "exit_codes.h"
#include "raster/raster_image.h"
#include "rastrel.h"
#include "support/bitmap_builder.h"
#include "support/picture_files.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <regex>
#include <string>
#include <vector>

namespace rastrel::test {
namespace {

    // A 1-bit bitmap of a frame with a cross inside, its lines one pixel thick, turned
    // counter-clockwise by `degrees` about the middle.
    Bytes TurnedFrame(double degrees)
    {
        constexpr std::int32_t W = 900, H = 700;
        const double r = degrees * std::numbers::pi / 180, c = std::cos(r), s = std::sin(r);
        std::vector<std::uint32_t> pixels(static_cast<std::size_t>(W * H), 0);
        const auto onLine = [](double v, double at) { return v >= at && v < at + 1; };
        for (std::int32_t row = 0; row < H; ++row) {
            for (std::int32_t x = 0; x < W; ++x) {
                const double dx = x - W / 2.0, dy = (H - row) - H / 2.0;
                const double u = W / 2.0 + dx * c + dy * s, v = H / 2.0 - dx * s + dy * c;
                const bool inside = u >= 50 && u < 852 && v >= 50 && v < 652;
                const bool line = onLine(u, 50) || onLine(u, 850) || onLine(u, 450) || onLine(v, 50)
                    || onLine(v, 650) || onLine(v, 350);
                pixels[static_cast<std::size_t>(row * W + x)] = inside && line ? 1 : 0;
            }
        }
        return BitmapBuilder(W, H, 1).Palette({ White, Black }).Pixels(pixels).Build();
    }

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
        args.insert(args.end(), options.begin(), options.end());
        args.push_back(input.string());
        const auto r = Rastrel(args);
        const auto colon = r.Out.find(": ");
        return { r.Status, colon == std::string::npos ? r.Out : r.Out.substr(colon + 2), r.Err };
    }

    TEST(StraighteningOptions, TheResultLineTellsTheSkew)
    {
        const TempFolder folder;
        const Outcome r = Convert(folder, TurnedFrame(1), { "--deskew", "--merge-lines" });
        ASSERT_EQ(r.Status, cli::ExitOk) << r.Err;
        std::smatch m;
        ASSERT_TRUE(
            std::regex_search(r.Line, m, std::regex(R"(\(skew (-?\d\.\d\d)° corrected\)\n$)")))
            << r.Line;
        EXPECT_NEAR(std::stod(m[1]), 1.0, 0.02);

        const Outcome small = Convert(folder, TurnedFrame(0), { "--deskew" });
        EXPECT_NE(small.Line.find(" segments (skew 0.00° left as it is)\n"), std::string::npos)
            << small.Line;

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
        const auto count = [](const Outcome& r) { return std::stoi(r.Line); };
        const Outcome plain = Convert(folder, frame, {});
        ASSERT_EQ(plain.Status, cli::ExitOk) << plain.Err;
        EXPECT_EQ(plain.Line.find('('), std::string::npos) << plain.Line;
        // Without a value the flag does not take the input that follows as its tolerance.
        const Outcome merged = Convert(folder, frame, { "--merge-lines" });
        ASSERT_EQ(merged.Status, cli::ExitOk) << merged.Err;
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
