/*
 * Checks --threshold by comparing conversions instead of fixed coordinates. StrokePixels draws one
 * stroke per colour, Reference draws the same layout as a 1-bit bitmap holding only the strokes
 * expected to be ink, and Convert runs the command on either; the coordinate files must then be
 * equal. For auto, the level printed in the result line is fed back as a fixed level and has to
 * give the same text. Both pictures of a comparison need the same size and stroke positions, so
 * the layout helpers are shared.
 */
#include "exit_codes.h"
#include "raster/raster_image.h"
#include "rastrel.h"
#include "support/bitmap_builder.h"
#include "support/picture_files.h"
#include "support/run_command.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace rastrel::test {
namespace {

    // Puts the level into all three colour bytes: Grey(128) is 0x808080.
    constexpr std::int32_t Grey(int level) { return level * 0x010101; }

    // Pictures of one horizontal stroke per value, eight pixels long on every other row of a
    // white field, so that each stroke is traced on its own.
    constexpr std::int32_t Width = 12;
    // Each stroke takes a row of its own with a blank row above it, and one blank row closes the
    // picture: 6 strokes need 13 rows.
    std::int32_t HeightFor(std::size_t strokes)
    {
        return static_cast<std::int32_t>(2 * strokes + 1);
    }

    // Stroke i lies on row 2i + 1 in columns 2 to 9, so stroke 0 fills pixels 14 to 21. The values
    // are whatever the bitmap's depth calls for: palette indices, 16-bit words or 24-bit colours.
    std::vector<std::uint32_t> StrokePixels(
        const std::vector<std::uint32_t>& strokes, std::uint32_t field)
    {
        std::vector<std::uint32_t> pixels(
            static_cast<std::size_t>(Width * HeightFor(strokes.size())), field);
        for (std::size_t i = 0; i < strokes.size(); ++i)
            for (std::int32_t x = 2; x < 10; ++x)
                pixels[(2 * i + 1) * Width + static_cast<std::size_t>(x)] = strokes[i];
        return pixels;
    }

    // The 1-bit bitmap of the strokes that should be ink.
    Bytes Reference(const std::vector<bool>& ink)
    {
        // true becomes 1 and false 0, which serve directly as indices into the palette below,
        // where 1 is black.
        std::vector<std::uint32_t> values(ink.begin(), ink.end());
        return BitmapBuilder(Width, HeightFor(ink.size()), 1)
            .Palette({ White, Black })
            .Pixels(StrokePixels(values, 0))
            .Build();
    }

    struct Converted {
        std::string Text; // the coordinate file
        std::string Line; // the result line after the file name
    };

    Converted Convert(const TempFolder& folder, const std::string& name, const Bytes& file,
        const std::vector<std::string>& options)
    {
        const auto input = folder.Write(name, file);
        std::vector<std::string> args { "-q", "-f", "txt", "-o", (folder / "out.txt").string() };
        args.insert(args.end(), options.begin(), options.end());
        args.push_back(input.string());
        const auto r = Rastrel(args);
        // A fatal ASSERT cannot be used in a function that returns a value, so a failed run is
        // only recorded here and the function goes on to read the output.
        EXPECT_EQ(r.Status, cli::ExitOk) << name << "\n" << r.Err;
        // The conversions being compared write to the same out.txt in one folder, so the text is
        // read before returning.
        return { ReadText(folder / "out.txt"), r.Out.substr(r.Out.find(": ") + 2) };
    }

    // Each picture with --threshold 128 converts exactly as the 1-bit bitmap of the strokes that
    // are at most 128, on the direct road and on the cleanup road.
    TEST(ThresholdOption, PixelsAroundTheLevelOnBothRoads)
    {
        // Repeats one 5-bit level in all three channels: grey555(16) is 0x4210.
        auto grey555 = [](std::uint32_t c) { return c << 10 | c << 5 | c; };
        // R 3 G 210 B 38 weighs 128 499 (128); R 1 G 205 B 69 weighs 128 500 (129).
        const std::vector<std::uint32_t> colours { static_cast<std::uint32_t>(Grey(127)),
            static_cast<std::uint32_t>(Grey(128)), static_cast<std::uint32_t>(Grey(129)), 0x26D203,
            0x45CD01, static_cast<std::uint32_t>(Red) };
        // At level 128 the weights 127, 128 and 128 are ink and the two of 129 are not. The level
        // itself counts as ink, so both sides of the limit are covered, by greys and by mixed
        // colours.
        const std::vector<bool> colourInk { true, true, false, true, false, true };
        // Entries 0 to 3 colour the strokes and entry 4 is the white field. The indices are all
        // far below 128, so comparing them with the level instead of the colours they stand for
        // would turn the entire picture to ink.
        const std::vector<std::int32_t> palette { Grey(129), Grey(128), 0x45CD01, 0x26D203, White };
        const std::vector<std::uint32_t> indices { 0, 1, 2, 3 };
        const std::vector<bool> paletteInk { false, true, false, true };
        // 5-5-5 greys 15, 16 and 17 read as 120, 128 and 136; pure green 31 as 248, Y 146.
        const std::vector<std::uint32_t> words { grey555(15), grey555(16), grey555(17), 31u << 5 };
        // Of the levels 120, 128, 136 and 146 only the first two are at most 128.
        const std::vector<bool> wordInk { true, true, false, false };
        struct Case {
            std::string Name;
            Bytes File;
            std::vector<bool> Ink;
        };
        const std::int32_t colourHeight = HeightFor(colours.size());
        const std::int32_t indexHeight = HeightFor(indices.size());
        const Case cases[] = {
            { "24.bmp",
                BitmapBuilder(Width, colourHeight, 24).Pixels(StrokePixels(colours, White)).Build(),
                colourInk },
            { "8.bmp",
                BitmapBuilder(Width, indexHeight, 8)
                    .Palette(palette)
                    .Pixels(StrokePixels(indices, 4))
                    .Build(),
                paletteInk },
            { "rle8.bmp",
                BitmapBuilder(Width, indexHeight, 8)
                    .Palette(palette)
                    .Pixels(StrokePixels(indices, 4))
                    .Rle()
                    .Build(),
                paletteInk },
            { "4.bmp",
                BitmapBuilder(Width, indexHeight, 4)
                    .Palette(palette)
                    .Pixels(StrokePixels(indices, 4))
                    .Build(),
                paletteInk },
            { "16.bmp",
                BitmapBuilder(Width, HeightFor(words.size()), 16)
                    .Pixels(StrokePixels(words, 0x7FFF))
                    .Build(),
                wordInk },
        };
        for (const char* passes : { "0", "1" }) {
            for (const auto& c : cases) {
                SCOPED_TRACE(c.Name + " with -p " + passes);
                TempFolder folder;
                const auto expected
                    = Convert(folder, "reference.bmp", Reference(c.Ink), { "-p", passes });
                // Two conversions that both found nothing would agree as well, so the reference
                // has to yield segments.
                EXPECT_NE(expected.Line, "0 segments\n");
                const auto got
                    = Convert(folder, c.Name, c.File, { "-p", passes, "--threshold", "128" });
                EXPECT_EQ(got.Text, expected.Text);
                // The lines must match in full, so a level given as a number adds no note to the
                // result line.
                EXPECT_EQ(got.Line, expected.Line);
            }
        }
    }

    TiffOptions GreyTiff()
    {
        TiffOptions options;
        options.Kind = TiffKind::Grey8;
        return options;
    }

    TEST(ThresholdOption, OtherFormatsOnTheDirectRoad)
    {
        // The red byte is the grey level of a grey PNG.
        RasterImage grey = RasterImage::Blank(Width, 5, 24);
        for (std::int32_t y = 0; y < 5; ++y)
            for (std::int32_t x = 0; x < Width; ++x)
                grey.SetPixels(x, y, White);
        // This repeats the layout of StrokePixels for two strokes: rows 1 and 3, columns 2 to 9,
        // in a picture 5 rows high. At level 100 the first stroke is just ink and the second just
        // not.
        for (std::int32_t x = 2; x < 10; ++x) {
            grey.SetPixels(x, 1, Grey(100));
            grey.SetPixels(x, 3, Grey(101));
        }
        TempFolder folder;
        const auto expected
            = Convert(folder, "reference.bmp", Reference({ true, false }), { "-p", "0" });
        const auto got
            = Convert(folder, "grey.png", PngFile(grey), { "-p", "0", "--threshold", "100" });
        EXPECT_EQ(got.Text, expected.Text);
        const auto tiff = Convert(
            folder, "grey.tif", TiffFile(grey, GreyTiff()), { "-p", "0", "--threshold", "100" });
        EXPECT_EQ(tiff.Text, expected.Text);
    }

    // Without the option only exact black is ink, whatever grey lies next to it.
    TEST(ThresholdOption, WithoutItOnlyExactBlackIsInk)
    {
        // 0x010000 has only blue at 1. With the weights used above that is 114 thousandths, which
        // rounds to 0, so it tells exact black apart from a colour whose weight merely rounds to
        // black.
        const std::vector<std::uint32_t> colours { static_cast<std::uint32_t>(Black),
            static_cast<std::uint32_t>(Grey(1)), 0x010000 };
        const Bytes file = BitmapBuilder(Width, HeightFor(colours.size()), 24)
                               .Pixels(StrokePixels(colours, White))
                               .Build();
        for (const char* passes : { "0", "1" }) {
            SCOPED_TRACE(passes);
            TempFolder folder;
            const auto expected = Convert(
                folder, "reference.bmp", Reference({ true, false, false }), { "-p", passes });
            const auto got = Convert(folder, "grey.bmp", file, { "-p", passes });
            EXPECT_EQ(got.Text, expected.Text);
            EXPECT_EQ(got.Line, expected.Line);
        }
    }

    TEST(ThresholdOption, AutoPrintsTheLevelChosenBetweenTheModes)
    {
        // Dark strokes at 40 to 70 on paper at 180 to 230.
        const std::vector<std::uint32_t> strokes { static_cast<std::uint32_t>(Grey(40)),
            static_cast<std::uint32_t>(Grey(70)), static_cast<std::uint32_t>(Grey(55)) };
        std::vector<std::uint32_t> pixels
            = StrokePixels(strokes, static_cast<std::uint32_t>(Grey(230)));
        // Every third pixel of the paper is darkened and stroke pixels are left alone. Width is a
        // multiple of 3, so these are columns 0, 3, 6 and 9 on blank rows, but only column 0 on
        // stroke rows.
        for (std::size_t i = 0; i < pixels.size(); i += 3)
            if (pixels[i] == static_cast<std::uint32_t>(Grey(230)))
                pixels[i] = static_cast<std::uint32_t>(Grey(180));
        const Bytes file
            = BitmapBuilder(Width, HeightFor(strokes.size()), 24).Pixels(pixels).Build();
        for (const char* passes : { "0", "1" }) {
            SCOPED_TRACE(passes);
            TempFolder folder;
            const auto chosen
                = Convert(folder, "scan.bmp", file, { "-p", passes, "--threshold", "auto" });
            const auto at = chosen.Line.find("(threshold ");
            ASSERT_NE(at, std::string::npos) << chosen.Line;
            // "(threshold " is 11 characters long, so the number starts at at + 11, and stoi stops
            // at the closing parenthesis.
            const int level = std::stoi(chosen.Line.substr(at + 11));
            // The lightest stroke, 70, must still be ink and the darkest paper, 180, must not. As
            // the level itself is ink, 70 is allowed and 180 is excluded.
            EXPECT_GE(level, 70);
            EXPECT_LT(level, 180);
            EXPECT_EQ(chosen.Line.substr(chosen.Line.find(')', at) + 1), "\n");
            const auto fixed = Convert(
                folder, "scan.bmp", file, { "-p", passes, "--threshold", std::to_string(level) });
            EXPECT_EQ(fixed.Text, chosen.Text);
            // at - 1 also cuts the space before the parenthesis: "3 segments (threshold 120)"
            // becomes "3 segments", to which the line end is added again.
            EXPECT_EQ(fixed.Line, chosen.Line.substr(0, at - 1) + "\n");
        }
    }

    TEST(ThresholdOption, ValuesOutsideTheRangeAreUsageErrors)
    {
        TempFolder folder;
        const auto input = folder.Write("plan.bmp", Reference({ true }));
        // The whole text has to be a decimal number, so a valid start such as that of "12.5",
        // "0x10" or "128 " is not enough.
        for (const std::string value : { "256", "-1", "abc", "12.5", "", "0x10", "128 " }) {
            SCOPED_TRACE(value);
            const auto r
                = Rastrel({ "-q", "-p", "0", "-f", "txt", "--threshold", value, input.string() });
            EXPECT_EQ(r.Status, cli::ExitUsage);
            EXPECT_EQ(r.Err.substr(0, r.Err.find('\n')),
                "--threshold: Value " + value
                    + " is neither auto nor a whole number from 0 to 255");
            // Only the input is in the folder, so a usage error leaves no output file behind.
            EXPECT_EQ(folder.Names(), std::vector<std::string> { "plan.bmp" });
        }
        // Both ends of the range are valid, and auto is accepted in capitals too.
        for (const std::string value : { "0", "255", "AUTO" }) {
            SCOPED_TRACE(value);
            const auto r
                = Rastrel({ "-q", "-p", "0", "-f", "txt", "--threshold", value, input.string() });
            EXPECT_EQ(r.Status, cli::ExitOk) << r.Err;
        }
    }

} // namespace
} // namespace rastrel::test
