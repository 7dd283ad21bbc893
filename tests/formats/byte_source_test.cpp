// The windowed reader over files and bytes in memory: every view is the bytes at its position,
// whatever the window, and a file that ends early or cannot be opened says so.
#include "common/error.h"
#include "common/file_error.h"
#include "formats/byte_source.h"
#include "support/temp_folder.h"
#include "support/tiny_window_source.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <numeric>
#include <vector>

namespace rastrel {
namespace {

    // Runs one fixed walk of reads over windowed, in-memory and file sources, so that they are
    // held to the same behaviour. Counting gives bytes equal to their own positions for sizes up
    // to 256, after which the values wrap, so with the 250 bytes used here a view taken from the
    // wrong place shows at once. ExpectWalk does the reading and comparing, and the first test
    // hands it one source after another. The later tests cover opening a path that cannot be read
    // and a file cut shorter after it was opened.
    std::vector<std::uint8_t> Counting(std::size_t size)
    {
        std::vector<std::uint8_t> bytes(size);
        std::iota(bytes.begin(), bytes.end(), std::uint8_t { 0 });
        return bytes;
    }

    // Walks the reader with a fixed mix of requests and checks each view against the bytes.
    void ExpectWalk(ByteSource& source, const std::vector<std::uint8_t>& bytes)
    {
        ByteReader reader(source, 3);
        // From 3 the steps lead to 4, 9, 11, 24, 64, 64 and 71. The request for 300 then finds
        // only 179 of the 250 bytes left and must come back short.
        const std::size_t steps[] = { 1, 5, 2, 13, 40, 0, 7, 300 };
        std::uint64_t at = 3;
        for (std::size_t step : steps) {
            // Peek must leave the position alone, because Take is then checked against the bytes
            // at the same place.
            const auto peeked = reader.Peek(step);
            const auto taken = reader.Take(step);
            const std::size_t expected = std::min<std::size_t>(step, bytes.size() - at);
            ASSERT_EQ(taken.size(), expected) << "at " << at;
            ASSERT_EQ(peeked.size(), expected);
            for (std::size_t i = 0; i < expected; ++i)
                ASSERT_EQ(taken[i], bytes[at + i]) << "at " << at + i;
            at += expected;
            EXPECT_EQ(reader.Position(), at);
        }
        reader.Seek(10);
        EXPECT_EQ(reader.Byte(), bytes[10]);
        reader.Skip(4);
        // Byte moves from 10 to 11 and Skip to 15, so this view covers 15 to 17.
        EXPECT_EQ(reader.TakeAll(3)[0], bytes[15]);
        EXPECT_THROW(reader.TakeAll(bytes.size()), Error);
    }

    TEST(ByteReader, ViewsAreTheBytesWhateverTheWindow)
    {
        const std::vector<std::uint8_t> bytes = Counting(250);
        for (std::size_t window : { 1, 2, 7, 64, 1000 }) {
            SCOPED_TRACE(window);
            test::TinyWindowSource source(bytes, window);
            ExpectWalk(source, bytes);
        }
        MemorySource memory(bytes);
        ExpectWalk(memory, bytes);

        const test::TempFolder folder;
        FileSource file(folder.Write("bytes.bin", bytes));
        EXPECT_EQ(file.Size(), bytes.size());
        ExpectWalk(file, bytes);
    }

    TEST(FileSource, OpeningFailuresGiveTheFileErrorTexts)
    {
        const test::TempFolder folder;
        auto message = [](const std::filesystem::path& path) {
            try {
                FileSource source(path);
            } catch (const Error& error) {
                return std::string(error.what());
            }
            // Reached only when nothing was thrown, so a path that opens shows up as a wrong text.
            return std::string("opened");
        };
        EXPECT_EQ(message(folder.Path() / "missing.bmp"), FileNotFoundText);
        EXPECT_EQ(message(folder.Path() / "no folder" / "missing.bmp"), PathNotFoundText);
        EXPECT_EQ(message(folder.Path()), AccessDeniedText);
    }

    TEST(FileSource, AFileThatShrinksWhileReadEndsEarly)
    {
        const test::TempFolder folder;
        const auto path = folder.Write("shrinking.bin", Counting(100));
        FileSource source(path);
        std::filesystem::resize_file(path, 40);
        ByteReader reader(source);
        // These 30 bytes fit in the remaining 40. Only 10 are left afterwards, so the next demand
        // for 30 must throw.
        EXPECT_EQ(reader.Take(30).size(), 30u);
        EXPECT_THROW(reader.TakeAll(30), Error);
    }

} // namespace
} // namespace rastrel
