// The command's cleanup road on every picture format: a picture that is not a Windows bitmap is
// cleaned exactly as the same picture saved as a 24-bit bitmap, and bitmaps still go through the
// cleanup's own reader, which refuses malformed ones.
#include "exit_codes.h"
#include "support/bitmap_builder.h"
#include "support/picture_files.h"
#include "support/pictures.h"
#include "support/run_command.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>

namespace rastrel::test {
namespace {

    // The picture with every pixel that `keep` refuses made white.
    RasterImage KeepOnly(RasterImage picture, const std::function<bool(const std::uint8_t*)>& keep)
    {
        for (std::int32_t y = 0; y < picture.Height(); ++y)
            for (std::int32_t x = 0; x < picture.Width(); ++x)
                if (std::uint8_t* px = picture.Row(y) + 3 * x; !keep(px))
                    px[0] = px[1] = px[2] = 0xFF;
        return picture;
    }

    TEST(RastrelCleanupFormats, EveryFormatIsCleanedAsItsTwentyFourBitBitmap)
    {
        std::mt19937 rng(11);
        // Line work with noise, dark greys and red: the cleanup has work in every part of it.
        const RasterImage colour = RandomPicture(rng, 240, 180);
        const RasterImage grey = KeepOnly(
            colour, [](const std::uint8_t* px) { return px[0] == px[1] && px[1] == px[2]; });
        const RasterImage blackAndWhite = KeepOnly(
            colour, [](const std::uint8_t* px) { return px[0] == 0 && px[1] == 0 && px[2] == 0; });
        struct Case {
            std::string Name;
            Bytes File;
            const RasterImage& Same; // the picture the file holds
        };
        const Case cases[] = {
            { "rgb.png", PngFile(colour, PngOf(PngKind::Rgb)), colour },
            { "palette.png", PngFile(colour, PngOf(PngKind::Palette)), colour },
            { "grey.png", PngFile(grey), grey },
            { "rgb.tif", TiffFile(colour, TiffOf(TiffKind::Rgb8, TiffCompression::Lzw)), colour },
            { "grey.tif", TiffFile(grey, TiffOf(TiffKind::Grey8)), grey },
            { "g4.tif",
                TiffFile(blackAndWhite, TiffOf(TiffKind::MinIsWhite1, TiffCompression::Group4)),
                blackAndWhite },
            { "colour.gif", GifFile(colour), colour },
            { "colour.ppm", NetpbmFile(colour, 6), colour },
            { "ink.pbm", NetpbmFile(blackAndWhite, 4), blackAndWhite },
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.Name);
            TempFolder folder;
            const auto file = folder.Write(c.Name, c.File);
            const auto bitmap = folder.Write("same.bmp", BmpFile(c.Same, 24));
            const auto fromFile = RunCommand(RASTREL_CLI,
                { "-q", "-p", "3", "-o", (folder / "file.dxf").string(), file.string() });
            ASSERT_EQ(fromFile.Status, cli::ExitOk) << fromFile.Err;
            const auto fromBitmap = RunCommand(RASTREL_CLI,
                { "-q", "-p", "3", "-o", (folder / "bitmap.dxf").string(), bitmap.string() });
            ASSERT_EQ(fromBitmap.Status, cli::ExitOk) << fromBitmap.Err;
            EXPECT_EQ(ReadText(folder / "file.dxf"), ReadText(folder / "bitmap.dxf"));
            // The default is three iterations too.
            const auto byDefault = RunCommand(
                RASTREL_CLI, { "-q", "-o", (folder / "default.dxf").string(), file.string() });
            ASSERT_EQ(byDefault.Status, cli::ExitOk) << byDefault.Err;
            EXPECT_EQ(ReadText(folder / "default.dxf"), ReadText(folder / "bitmap.dxf"));
            // Without the cleanup the result differs, so the comparison above saw it at work.
            const auto raw = RunCommand(RASTREL_CLI,
                { "-q", "-p", "0", "-o", (folder / "raw.dxf").string(), file.string() });
            ASSERT_EQ(raw.Status, cli::ExitOk) << raw.Err;
            EXPECT_NE(ReadText(folder / "raw.dxf"), ReadText(folder / "file.dxf"));
        }
    }

    // Whatever the name says, the signature decides the reader: a malformed bitmap is refused by
    // the cleanup's reader as before, a damaged other picture by the picture formats; a bitmap
    // named .png is still cleaned.
    TEST(RastrelCleanupFormats, TheSignatureChoosesTheReader)
    {
        struct Case {
            std::string Name;
            Bytes File;
            std::string Error; // empty: converted
        };
        const RasterImage drawing = Picture({ "......", ".####.", "......" });
        Bytes shortPng = PngFile(drawing);
        shortPng.resize(60);
        const Case cases[] = {
            { "short.bmp", BitmapBuilder(6, 3, 1).Truncate(60).Build(),
                "Windows ビットマップとして読めません（" },
            { "bitmap.png", BmpFile(drawing, 1), "" },
            { "short.png", shortPng, "PNG 画像として読めません（" },
            { "text.tif", { 'h', 'e', 'l', 'l', 'o' }, "認識できない画像形式です" },
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.Name);
            TempFolder folder;
            const auto file = folder.Write(c.Name, c.File);
            const auto r = RunCommand(RASTREL_CLI, { "-q", "-f", "txt", file.string() });
            if (c.Error.empty()) {
                EXPECT_EQ(r.Status, cli::ExitOk) << r.Err;
                EXPECT_EQ(r.Out, (folder / "bitmap.txt").string() + ": 1 segments\n");
            } else {
                EXPECT_EQ(r.Status, cli::ExitFailed);
                EXPECT_NE(r.Err.find(file.string() + ": "), std::string::npos) << r.Err;
                EXPECT_NE(r.Err.find(c.Error), std::string::npos) << r.Err;
                EXPECT_EQ(folder.Names(), std::vector<std::string> { c.Name });
            }
        }
    }

} // namespace
} // namespace rastrel::test
