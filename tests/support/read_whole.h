// A picture file read whole for the readers' tests: its bytes behind either source a reader
// meets, the whole-file one over bytes in memory or the tiny-window one that reads as a file does,
// and its rows into a raster; and the cases of a reader's table, a file with what it must read as.
// The "both ways" forms read through each source and expect the two to agree, so that a case
// checked against its truth once holds for both.
#pragma once

#include "formats/byte_source.h"
#include "formats/decode_common.h"
#include "raster/raster_image.h"
#include "support/picture_files.h"
#include "support/tiny_window_source.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace rastrel::test {

// The bytes where they lie, or a source that is not in memory and hands out 7 bytes at a time.
enum class Through { Memory, TinyWindows };

inline constexpr Through BothSources[] = { Through::Memory, Through::TinyWindows };

inline const char* NameOf(Through through)
{
    return through == Through::Memory ? "from memory" : "through tiny windows";
}

// Calls `use` with a source of that kind over `file`, and gives back what it returns.
template <typename Use>
auto WithSource(Through through, std::span<const std::uint8_t> file, Use use)
{
    if (through == Through::Memory) {
        MemorySource source(file);
        return use(static_cast<ByteSource&>(source));
    }
    TinyWindowSource source(file);
    return use(static_cast<ByteSource&>(source));
}

struct WholePicture {
    RasterImage Raster;
    std::optional<Resolution> Dpi;
    bool EveryRowOnce = false; // begun once, every row delivered exactly once
};

inline WholePicture ReadWhole(
    RowReader read, std::span<const std::uint8_t> file, Through through = Through::Memory)
{
    return WithSource(through, file, [read](ByteSource& source) {
        CountingSink sink;
        WholePicture whole;
        whole.Dpi = read(source, sink);
        whole.EveryRowOnce = sink.EveryRowOnce();
        whole.Raster = sink.Take();
        return whole;
    });
}

// Reads the picture through both sources and expects each to deliver every row once and both to
// give the same size, depth, palette, rows and resolution; returns the one read from memory.
inline WholePicture ReadBothWays(RowReader read, std::span<const std::uint8_t> file)
{
    WholePicture fromMemory = ReadWhole(read, file, Through::Memory);
    const WholePicture streamed = ReadWhole(read, file, Through::TinyWindows);
    EXPECT_TRUE(fromMemory.EveryRowOnce) << NameOf(Through::Memory);
    EXPECT_TRUE(streamed.EveryRowOnce) << NameOf(Through::TinyWindows);
    EXPECT_TRUE(SameRows(streamed.Raster, fromMemory.Raster));
    EXPECT_EQ(streamed.Raster.Palette(), fromMemory.Raster.Palette());
    EXPECT_EQ(streamed.Dpi, fromMemory.Dpi);
    return fromMemory;
}

// What a picture must read as.
struct Expected {
    int BitCount = 0;
    std::optional<Resolution> Dpi {};
    std::vector<std::vector<std::int32_t>> Colours {}; // every pixel's colour; empty: not checked
    std::vector<std::string> Ink {}; // the ink map; empty: not checked
    std::vector<std::pair<int, std::int32_t>> Entries {}; // index and colour of palette entries
};

// One case of a reader's table.
struct ReaderCase {
    std::string Name;
    Bytes File;
    Expected Picture;
};

inline void ExpectPicture(const WholePicture& read, const Expected& expected)
{
    EXPECT_EQ(read.Raster.BitCount(), expected.BitCount);
    EXPECT_EQ(read.Dpi, expected.Dpi);
    if (!expected.Colours.empty()) {
        EXPECT_EQ(PixelColours(read.Raster), expected.Colours);
    }
    if (!expected.Ink.empty()) {
        EXPECT_EQ(InkMap(read.Raster), expected.Ink);
    }
    for (const auto& [index, colour] : expected.Entries)
        EXPECT_EQ(read.Raster.GetColors(index), colour) << "palette entry " << index;
}

// The header facts through both sources, expected to be the same; those read from memory.
inline PictureInfo InfoBothWays(InfoReader read, std::span<const std::uint8_t> file)
{
    const PictureInfo fromMemory = WithSource(Through::Memory, file, read);
    EXPECT_EQ(WithSource(Through::TinyWindows, file, read), fromMemory);
    return fromMemory;
}

// Expects the header facts through both sources to be the size, depth and resolution of the
// picture that the rows give.
inline void ExpectHeaderOfThePicture(
    InfoReader info, RowReader rows, std::span<const std::uint8_t> file)
{
    const WholePicture read = ReadWhole(rows, file);
    EXPECT_EQ(InfoBothWays(info, file),
        (PictureInfo {
            read.Raster.Width(), read.Raster.Height(), read.Raster.BitCount(), read.Dpi }));
}

// The text of the Error that `read(through)` ends in, expected to be the same through both
// sources; "no error" when it ends in none.
template <typename Read> std::string SameErrorBothWays(Read read)
{
    const std::string fromMemory = ErrorText([&] { read(Through::Memory); });
    EXPECT_EQ(ErrorText([&] { read(Through::TinyWindows); }), fromMemory);
    return fromMemory;
}

// The error of reading the picture, or its header, through both sources.
inline std::string ErrorBothWays(RowReader read, std::span<const std::uint8_t> file)
{
    return SameErrorBothWays([&](Through through) { ReadWhole(read, file, through); });
}

inline std::string ErrorBothWays(InfoReader read, std::span<const std::uint8_t> file)
{
    return SameErrorBothWays([&](Through through) { WithSource(through, file, read); });
}

// The text of the Error that reading the picture, or its header, ends in from a tiny-window
// source that cannot read anything at or past `failAt`, as a disk that goes away.
inline std::string ErrorFailingAt(
    RowReader read, std::span<const std::uint8_t> file, std::uint64_t failAt)
{
    TinyWindowSource source(file, 7, failAt);
    CountingSink sink;
    return ErrorText([&] { read(source, sink); });
}

inline std::string ErrorFailingAt(
    InfoReader read, std::span<const std::uint8_t> file, std::uint64_t failAt)
{
    TinyWindowSource source(file, 7, failAt);
    return ErrorText([&] { read(source); });
}

} // namespace rastrel::test

namespace rastrel {

// Readable failures for the values the readers give back.
inline void PrintTo(const Resolution& dpi, std::ostream* out)
{
    *out << dpi.X << " x " << dpi.Y << " dpi";
}

inline void PrintTo(const PictureInfo& info, std::ostream* out)
{
    *out << info.Width << " x " << info.Height << " at " << info.BitCount << " bits, ";
    if (info.Dpi)
        PrintTo(*info.Dpi, out);
    else
        *out << "no resolution";
}

} // namespace rastrel
