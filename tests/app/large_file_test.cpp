// Files above 4 GB: the byte source's offsets and length are 64-bit on every system (Windows'
// long is 32 bits), shown on a sparse file that holds a few bytes past the 4 GB mark and nothing
// else, so it costs no disk space where the file system keeps holes.
#include "formats/byte_source.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <string_view>

namespace rastrel {
namespace {

    constexpr std::uint64_t FourGiB = std::uint64_t { 1 } << 32;
    constexpr std::string_view Mark = "RASTREL";

    std::string Text(std::span<const std::uint8_t> bytes)
    {
        return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    }

    TEST(LargeFile, BytesPastFourGigabytesAreReadWhereTheyLie)
    {
        test::TempFolder folder;
        const auto path = folder / "sheet.bin";
        const std::uint64_t at = FourGiB + 123;
        const std::uint64_t size = FourGiB + FourGiB / 4;
        {
            std::ofstream out(path, std::ios::binary);
            out.seekp(static_cast<std::streamoff>(at));
            out.write(Mark.data(), static_cast<std::streamsize>(Mark.size()));
            out.seekp(static_cast<std::streamoff>(size - Mark.size()));
            out.write(Mark.data(), static_cast<std::streamsize>(Mark.size()));
            if (!out)
                GTEST_SKIP() << "the temporary folder's file system holds no file of 5 GB";
        }

        FileSource source(path);
        EXPECT_EQ(source.Size(), size);
        std::uint8_t bytes[16] {};
        ASSERT_EQ(source.ReadAt(at, { bytes, Mark.size() }), Mark.size());
        EXPECT_EQ(Text({ bytes, Mark.size() }), Mark);
        // Beyond the end fewer bytes come, and none past it.
        EXPECT_EQ(source.ReadAt(size - 3, bytes), 3u);
        EXPECT_EQ(source.ReadAt(size, bytes), 0u);

        // The reader walks there by its own windows; before the mark lies the hole, zeros.
        ByteReader reader(source);
        reader.Seek(at - 3);
        EXPECT_EQ(reader.Position(), at - 3);
        EXPECT_EQ(Text(reader.TakeAll(3 + Mark.size())), std::string(3, '\0') + std::string(Mark));
        reader.Seek(size - Mark.size());
        EXPECT_EQ(Text(reader.TakeAll(Mark.size())), Mark);
        EXPECT_EQ(reader.Remaining(), 0u);
        // A position past the end is the end.
        reader.Seek(size + FourGiB);
        EXPECT_EQ(reader.Position(), size);
    }

} // namespace
} // namespace rastrel
