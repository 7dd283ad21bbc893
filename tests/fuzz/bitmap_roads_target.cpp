// A fuzz target for the roads a Windows bitmap takes: the registry's device bitmap, read row by
// row into a raster; the raster image's own reader, which keeps run-length rows encoded until
// they are expanded; and the cleanup's planes, read row by row. The input is not a file but the
// choices a file is built from, so that the search spends its time past the headers' checks: the
// information header's size (12, 40, 52, 56, 64, 108 or 124 bytes), depth and compression (every
// value the header can name and some it cannot), colour masks, the rows' order, a palette shorter
// or longer than the depth needs, lengths and offsets as they should be or not, and the pixels:
// rows of bytes, or run-length instructions (runs, literal runs, ends of line, jumps, the end of
// the picture) built one by one. Every road must give every pixel the same colour (the planes
// the same class of colour), or all must refuse the file with the same text.
#include "fuzz_conversion.h"

#include "cleanup/cleanup_planes.h"
#include "common/error.h"
#include "formats/bitmap_file.h"
#include "formats/byte_source.h"
#include "formats/picture_formats.h"
#include "raster/raster_image.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace {

using namespace rastrel;
using Bytes = std::vector<std::uint8_t>;

// The input read as a series of choices; an input that runs out chooses 0 from then on.
class Choices {
public:
    explicit Choices(std::span<const std::uint8_t> input)
        : input_(input)
    {
    }
    std::uint8_t Byte() { return at_ < input_.size() ? input_[at_++] : 0; }
    std::uint32_t Long()
    {
        std::uint32_t value = 0;
        for (int i = 0; i < 4; ++i)
            value |= std::uint32_t { Byte() } << (8 * i);
        return value;
    }
    template <class T, std::size_t N> T OneOf(const T (&values)[N]) { return values[Byte() % N]; }
    bool Left() const { return at_ < input_.size(); }

private:
    std::span<const std::uint8_t> input_;
    std::size_t at_ = 0;
};

void Put(Bytes& bytes, std::uint32_t value, int width)
{
    for (int i = 0; i < width; ++i)
        bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

void PutAt(Bytes& bytes, std::size_t at, std::uint32_t value)
{
    for (std::size_t i = 0; i < 4; ++i)
        bytes[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// A run-length stream built instruction by instruction: runs, literal runs padded to a word,
// ends of line, jumps and, perhaps, the end of the picture; now and then two bytes as they come.
Bytes RunLengthStream(Choices& choose, bool fourBits)
{
    Bytes stream;
    for (int instruction = 0; instruction < 512 && choose.Left(); ++instruction) {
        switch (choose.Byte() % 8) {
        case 0:
        case 1:
        case 2:
            stream.push_back(choose.Byte()); // a run of count pixels
            stream.push_back(choose.Byte());
            break;
        case 3: {
            const std::uint8_t count = static_cast<std::uint8_t>(3 + choose.Byte() % 60);
            stream.insert(stream.end(), { 0, count });
            const std::size_t bytes = fourBits ? (count + 1u) / 2 : count;
            for (std::size_t i = 0; i < bytes; ++i)
                stream.push_back(choose.Byte());
            if (bytes % 2)
                stream.push_back(0);
            break;
        }
        case 4:
            stream.insert(stream.end(), { 0, 0 }); // end of line
            break;
        case 5:
            stream.insert(stream.end(), { 0, 2, choose.Byte(), choose.Byte() }); // jump
            break;
        case 6:
            stream.insert(stream.end(), { 0, 1 }); // end of picture
            return stream;
        default:
            stream.push_back(choose.Byte());
            stream.push_back(choose.Byte());
        }
    }
    return stream;
}

Bytes BuildBitmap(Choices& choose)
{
    static constexpr std::uint32_t headerSizes[] = { 12, 40, 52, 56, 64, 108, 124 };
    static constexpr std::uint16_t depths[] = { 1, 4, 8, 16, 24, 32, 1, 4, 8, 24, 0, 2, 48 };
    static constexpr std::uint32_t compressions[] = { 0, 0, 1, 2, 3, 0, 1, 2, 3, 4, 5, 6 };
    const std::uint32_t headerSize = choose.OneOf(headerSizes);
    const std::uint16_t depth = choose.OneOf(depths);
    const std::uint32_t compression = headerSize == 12 ? 0 : choose.OneOf(compressions);
    const std::int32_t width = choose.Byte() % 48;
    const std::int32_t rows = choose.Byte() % 48;
    const bool topDown = choose.Byte() % 4 == 0;
    const std::uint16_t planes = choose.Byte() % 16 == 0 ? 2 : 1;

    // Colour masks: the usual ones or any.
    std::uint32_t masks[4] = { 0xFF0000, 0x00FF00, 0x0000FF, 0 };
    if (depth == 16)
        masks[0] = 0x7C00, masks[1] = 0x03E0, masks[2] = 0x001F;
    if (choose.Byte() % 2)
        for (std::uint32_t& mask : masks)
            mask = choose.Long();

    // A palette of the depth's size, shorter, longer, or none.
    const std::uint32_t full = depth <= 8 ? 1u << depth : 0;
    std::uint32_t colours = 0;
    switch (choose.Byte() % 5) {
    case 0:
        colours = full;
        break;
    case 1:
        colours = full ? 1 + choose.Byte() % full : choose.Byte();
        break;
    case 2:
        colours = 257 + choose.Byte();
        break;
    case 3:
        colours = choose.Long();
        break;
    default:
        break; // 0: as many as the depth has
    }
    // The entries the file holds: as many as it says (the core header says nothing: the depth's
    // number), at most 300, and now and then fewer.
    std::uint32_t written
        = headerSize == 12 ? full : std::min<std::uint32_t>(colours ? colours : full, 300);
    if (choose.Byte() % 8 == 0)
        written = choose.Byte() % (written + 1);

    Bytes file = { 'B', 'M' };
    Put(file, 0, 4); // the file's size, below
    Put(file, 0, 4);
    Put(file, 0, 4); // the pixels' offset, below
    Put(file, headerSize, 4);
    if (headerSize == 12) {
        Put(file, static_cast<std::uint32_t>(width), 2);
        Put(file, static_cast<std::uint32_t>(rows), 2);
        Put(file, planes, 2);
        Put(file, depth, 2);
    } else {
        Put(file, static_cast<std::uint32_t>(width), 4);
        Put(file, static_cast<std::uint32_t>(topDown ? -rows : rows), 4);
        Put(file, planes, 2);
        Put(file, depth, 2);
        Put(file, compression, 4);
        Put(file, 0, 4); // the pixels' size, below
        Put(file, 2835, 4);
        Put(file, 2835, 4);
        Put(file, colours, 4);
        Put(file, 0, 4);
        // The masks of the 52- and 56-byte headers and the later ones, then their other fields.
        for (int i = 0; i < 4 && file.size() < 14 + headerSize; ++i)
            Put(file, masks[i], 4);
        while (file.size() < 14 + headerSize)
            file.push_back(choose.Byte());
        if (headerSize == 40 && (compression == 3 || compression == 6))
            for (int i = 0; i < (compression == 6 ? 4 : 3); ++i)
                Put(file, masks[i], 4);
    }
    for (std::uint32_t i = 0; i < written; ++i) {
        for (int c = 0; c < 3; ++c)
            file.push_back(choose.Byte() % 2 ? 0xFF : choose.Byte());
        if (headerSize != 12)
            file.push_back(0);
    }

    const std::size_t pixelsAt = file.size();
    Bytes pixels;
    if (compression == 1 || compression == 2) {
        pixels = RunLengthStream(choose, compression == 2);
    } else {
        const std::size_t stride = (static_cast<std::size_t>(width) * depth + 31) / 32 * 4;
        pixels.resize(stride * static_cast<std::size_t>(rows));
        for (std::uint8_t& byte : pixels)
            byte = choose.Byte() % 3 == 0 ? 0 : choose.Byte();
    }
    // Now and then the pixels cut short.
    if (choose.Byte() % 8 == 0 && !pixels.empty())
        pixels.resize(choose.Byte() % pixels.size());
    file.insert(file.end(), pixels.begin(), pixels.end());

    PutAt(file, 2, static_cast<std::uint32_t>(file.size()));
    PutAt(file, 10, choose.Byte() % 16 == 0 ? choose.Long() : static_cast<std::uint32_t>(pixelsAt));
    if (headerSize != 12)
        PutAt(file, 34,
            choose.Byte() % 4 == 0 ? choose.Long() : static_cast<std::uint32_t>(pixels.size()));
    return file;
}

[[noreturn]] void Differs(const std::string& what)
{
    std::fprintf(stderr, "fuzz_bitmap_roads: %s\n", what.c_str());
    std::abort();
}

std::int32_t ColourAt(const RasterImage& picture, std::int32_t x, std::int32_t y)
{
    const std::int32_t pixel = picture.GetPixels(x, y);
    return picture.BitCount() <= 8 ? picture.GetColors(pixel) : pixel;
}

template <class Read> std::string RefusalOf(Read read)
{
    try {
        read();
    } catch (const Error& error) {
        return error.what();
    }
    return {};
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Choices choose({ data, size });
    const Bytes file = BuildBitmap(choose);

    RasterImage device;
    const std::string deviceRefusal = RefusalOf([&] {
        MemorySource source(file);
        RasterSink sink;
        static_cast<void>(StandardPictureFormats().Read("bmp", source, sink, EncodedRows::Deliver));
        device = sink.Take();
    });
    RasterImage raster;
    const std::string rasterRefusal = RefusalOf([&] {
        raster = ParseBitmap(file, BitmapFlavour::RasterImage);
        raster.Decode();
    });
    std::optional<CleanupPlanes> planes;
    const std::string planesRefusal = RefusalOf([&] {
        MemorySource source(file);
        CleanupPlanesSink sink;
        static_cast<void>(ReadBitmapRows(source, sink, EncodedRows::Deliver));
        planes = sink.Finish();
    });

    if (rasterRefusal != deviceRefusal)
        Differs("the raster image's reader says \"" + rasterRefusal + "\", the device bitmap's \""
            + deviceRefusal + "\"");
    if (planesRefusal != deviceRefusal)
        Differs("the planes' reading says \"" + planesRefusal + "\", the device bitmap's \""
            + deviceRefusal + "\"");
    if (!deviceRefusal.empty())
        return 0;
    if (raster.Width() != device.Width() || raster.Height() != device.Height()
        || planes->Width() != device.Width() || planes->Height() != device.Height())
        Differs("the roads give pictures of other sizes");
    for (std::int32_t y = 0; y < device.Height(); ++y)
        for (std::int32_t x = 0; x < device.Width(); ++x) {
            const std::int32_t colour = ColourAt(device, x, y);
            if (ColourAt(raster, x, y) != colour)
                Differs("pixel " + std::to_string(x) + ", " + std::to_string(y)
                    + " has another colour on the raster image's road");
            if (planes->ClassAt(x, y) != ClassOf(colour))
                Differs("pixel " + std::to_string(x) + ", " + std::to_string(y)
                    + " has another class in the planes");
        }
    return 0;
}
