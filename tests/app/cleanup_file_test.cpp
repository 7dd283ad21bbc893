// The cleanup of a picture file read by the cleanup's own bitmap reader, against the plain road
// (the whole bitmap loaded, then the plain cleanup rules).
#include "app/conversion_input.h"
#include "common/error.h"
#include "common/work_pool.h"
#include "formats/bitmap_file.h"
#include "raster/ink_mask.h"
#include "raster/raster_image.h"
#include "support/bitmap_builder.h"
#include "support/cleanup_pictures.h"
#include "support/fixtures.h"
#include "support/pictures.h"
#include "support/recording_host.h"
#include "support/reference_cleanup.h"
#include "support/temp_folder.h"
#include "support/thread_counts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace rastrel {
namespace {

    using test::Classes;
    using test::Ink;
    using test::Picture;
    using test::RecordingHost;
    using test::Scribble;
    using test::Show;

    constexpr std::int32_t Grey = test::ScribbleGrey;

    // A folder of this test program's own: test programs running side by side (another build's
    // among them) write files of the same names.
    std::filesystem::path TempPath(const std::string& name)
    {
        static const test::TempFolder folder;
        return folder / name;
    }

    // The same random drawing as palette indices (or colours at 24 bits) of a bitmap file.
    std::vector<std::uint32_t> FileValues(const RasterImage& picture,
        const std::vector<std::int32_t>& palette, std::uint32_t missingIndex)
    {
        std::vector<std::uint32_t> values;
        for (std::int32_t y = 0; y < picture.Height(); ++y)
            for (std::int32_t x = 0; x < picture.Width(); ++x) {
                const std::int32_t colour = picture.GetPixels(x, y);
                if (palette.empty()) {
                    values.push_back(static_cast<std::uint32_t>(colour));
                    continue;
                }
                const auto at = std::find(palette.begin(), palette.end(), colour);
                values.push_back(at == palette.end()
                        ? missingIndex
                        : static_cast<std::uint32_t>(at - palette.begin()));
            }
        return values;
    }

    TEST(CleanupFile, ConvertsBitmapsOfEveryDepthLikeThePlainRoad)
    {
        struct Case {
            const char* name;
            int bitCount;
            std::vector<std::int32_t> palette; // empty at 24 bits
            std::uint32_t missingIndex; // for colours the palette lacks
            bool rle;
            bool topDown;
        };
        const Case cases[] = {
            { "1 bit, white 0 and black 1", 1, { White, Black }, 1, false, false },
            { "1 bit, black 0 and white 1", 1, { Black, White }, 0, false, true },
            { "1 bit, grey and black", 1, { Grey, Black }, 0, false, false },
            // Index 7 lies past the short palette: after the conversion to 24 bits it is black.
            { "4 bits with marks and a short palette", 4, { White, Red, Blue, Grey, Black }, 7,
                false, false },
            { "4 bits run-length encoded", 4, { Black, White, Red, Blue }, 0, true, false },
            { "8 bits run-length encoded", 8, { White, Grey, Black, Red, Blue, 0xFEFFFF }, 2, true,
                true },
            { "24 bits", 24, {}, 0, false, false },
        };
        std::mt19937 rng(5);
        std::vector<std::unique_ptr<WorkPool>> pools;
        for (const unsigned threads : test::ThreadCounts)
            pools.push_back(std::make_unique<WorkPool>(threads));
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            // Tall enough for several bands of rows on every thread count.
            const RasterImage drawing = Scribble(rng, 70, 90);
            test::BitmapBuilder builder(drawing.Width(), drawing.Height(), c.bitCount);
            builder.Pixels(FileValues(drawing, c.palette, c.missingIndex)).TopDown(c.topDown);
            if (!c.palette.empty())
                builder.Palette(c.palette);
            if (c.rle)
                builder.Rle();
            // The raster reader takes a Windows bitmap whatever the extension says.
            const auto path = TempPath(std::to_string(c.bitCount) + "bits.png");
            test::WriteBytes(path, builder.Build());
            for (int n : { 1, 3, 16 }) {
                RecordingHost plainHost;
                RasterImage plain;
                RasterImage loaded;
                LoadFromFile(loaded, path);
                ASSERT_EQ(test::reference::CleanPicture(loaded, n, plainHost, plain), 0);
                for (const auto& pool : pools) {
                    RecordingHost fastHost;
                    fastHost.Pool = pool.get();
                    InkMask fast;
                    ASSERT_EQ(
                        ConvertImageFile(path, n, fastHost, fast), ConversionResult::Completed);
                    EXPECT_EQ(fastHost.Events, plainHost.Events);
                    EXPECT_EQ(Show(Classes(InkRaster(fast))), Show(Ink(Classes(plain))))
                        << n << " passes on " << pool->Threads() << " threads";
                }
            }
        }
    }

    TEST(CleanupFile, RefusedFileFailsBeforeAnyPass)
    {
        const auto v5Header = TempPath("os2v2.bmp");
        test::WriteBytes(v5Header, test::BitmapBuilder(8, 8, 1).HeaderSize(64).Build());
        const auto notABitmap = TempPath("text.bmp");
        const std::string text = "not a picture";
        test::WriteBytes(notABitmap, std::vector<std::uint8_t>(text.begin(), text.end()));
        for (const auto& path : { v5Header, notABitmap, TempPath("missing.bmp") }) {
            SCOPED_TRACE(path.string());
            RecordingHost host;
            InkMask cleaned = InkMask::FromRaster(Picture({ "#." }));
            EXPECT_THROW(static_cast<void>(ConvertImageFile(path, 3, host, cleaned)), Error);
            EXPECT_TRUE(host.Events.empty());
            EXPECT_EQ(Show(Classes(InkRaster(cleaned))), Show({ "#." }));
        }
    }

} // namespace
} // namespace rastrel
