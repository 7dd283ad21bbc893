/*
 * Judges a picture by its header before anything is decoded, and traces a loaded picture while
 * checking the result. ClaimsTooMuch asks the decoders for the size they read and falls back on
 * the bitmap header, and both roads share one byte estimate. RefusalOf builds the text that
 * NoticedByPieces searches, and PixelsDependOnPieces looks at the extension and a TIFF's
 * compression tag. TracePicture takes over the raster, scans it into a fresh list and aborts on
 * the first segment outside the picture. No state is kept between calls.
 */
#include "fuzz_conversion.h"

#include "common/error.h"
#include "common/host.h"
#include "formats/byte_source.h"
#include "formats/picture_formats.h"
#include "raster/ink_mask.h"
#include "raster/raster_image.h"
#include "trace/scan_line.h"
#include "trace/segment_list.h"

#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>

namespace rastrel::fuzz {
namespace {

    // Rows are padded to 32 bits: 48 pixels at 24 bits are 1152 bits, so 36 words or 144 bytes.
    // Dividing the bound by the height, instead of multiplying, cannot overflow and gives the same
    // answer.
    bool TooManyBytes(std::uint64_t width, std::uint64_t height, int bitCount)
    {
        // A height of zero would divide by zero below.
        if (width == 0 || height == 0 || bitCount <= 0)
            return false;
        const std::uint64_t stride = (width * static_cast<unsigned>(bitCount) + 31) / 32 * 4;
        return stride > MaxClaimedBytes / height;
    }

    // The size a Windows bitmap's information header claims, at the depth the reader gives.
    bool BitmapClaimsTooMuch(std::span<const std::uint8_t> file)
    {
        // The last field read ends at byte 30: two bytes at offset 14 of a header that itself
        // starts at 14.
        if (file.size() < 30 || file[0] != 'B' || file[1] != 'M')
            return false;
        const std::uint8_t* header = file.data() + 14;
        std::int64_t width = 0;
        std::int64_t height = 0;
        int bitCount = 0;
        // The 12-byte header stores its sizes as unsigned 16-bit values, with the depth at offset
        // 10; the longer ones have signed 32-bit sizes and the depth at 14.
        if (Le32(header) == 12) {
            width = Le16(header + 4);
            height = Le16(header + 6);
            bitCount = Le16(header + 10);
        } else {
            width = static_cast<std::int32_t>(Le32(header + 4));
            height = static_cast<std::int32_t>(Le32(header + 8));
            bitCount = Le16(header + 14);
        }
        // Counted as 24 bits, the depth such rows have once read.
        if (bitCount == 16 || bitCount == 32)
            bitCount = 24;
        // A negative height marks rows stored from the top. In 64 bits even the lowest 32-bit
        // value can be negated.
        const std::int64_t rows = height < 0 ? -height : height;
        return width > 0
            && (static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(rows)
                    > MaxBitmapPixels
                || TooManyBytes(width, rows, bitCount));
    }

    // The compression of a classic TIFF's first page, 0 when the header says nothing readable.
    unsigned TiffCompression(std::span<const std::uint8_t> file)
    {
        if (file.size() < 8 || (file[0] != 'I' && file[0] != 'M') || file[0] != file[1])
            return 0;
        const bool little = file[0] == 'I';
        // Reads a number in the file's byte order, the lowest byte first. In a big-endian file the
        // bytes 01 03 give 3 + 256 = 259.
        auto field = [&](std::size_t at, int bytes) {
            std::uint32_t value = 0;
            for (int i = 0; i < bytes; ++i)
                value |= std::uint32_t {
                    file[at + static_cast<std::size_t>(little ? i : bytes - 1 - i)]
                } << (8 * i);
            return value;
        };
        const std::uint32_t ifd = field(4, 4);
        // The two bytes of the entry count must lie in the file; the size is at least 8 here, so
        // the subtraction cannot wrap.
        if (ifd > file.size() - 2)
            return 0;
        const std::uint32_t entries = field(ifd, 2);
        // Entries are 12 bytes each, and one cut off by the end of the file is not read. Tag 259
        // is the compression, a 16-bit value at the start of the entry's value field in either
        // byte order.
        for (std::uint32_t i = 0; i < entries && ifd + 2 + 12 * (i + 1) <= file.size(); ++i)
            if (field(ifd + 2 + 12 * i, 2) == 259)
                return field(ifd + 2 + 12 * i + 8, 2);
        return 0;
    }

    // Ends the process, which the fuzzer records as a finding with its input.
    void Abort(const char* why, const Segment& segment)
    {
        std::fprintf(stderr, "fuzz: %s: (%g, %g) - (%g, %g)\n", why, segment.x1, segment.y1,
            segment.x2, segment.y2);
        std::abort();
    }

} // namespace

std::string RefusalOf(const Error& error)
{
    std::string text = error.what();
    // The pointer cast gives null for other errors, whose text is then returned alone.
    if (const auto* unread = dynamic_cast<const UnrecognisedPictureError*>(&error))
        for (const std::string& reason : unread->Reasons())
            text += "\n" + reason;
    return text;
}

bool NoticedByPieces(const std::string& refusal)
{
    return refusal.find("bad Huffman code") != std::string::npos;
}

bool PixelsDependOnPieces(std::string_view extension, std::span<const std::uint8_t> file)
{
    // An unreadable TIFF header gives compression 0, which does not match.
    return extension == "jpg" || (extension == "tif" && TiffCompression(file) == 50001);
}

bool SameInk(const InkMask& a, const InkMask& b)
{
    // The sizes must agree first, since the loops below use the first mask's height and words for
    // both.
    if (a.Width() != b.Width() || a.Height() != b.Height())
        return false;
    for (std::int32_t y = 0; y < a.Height(); ++y)
        for (std::size_t w = 0; w < a.WordsPerRow(); ++w)
            if (a.Row(y)[w] != b.Row(y)[w])
                return false;
    return true;
}

bool ClaimsTooMuch(
    const PictureFormats& formats, std::string_view extension, std::span<const std::uint8_t> file)
{
    // The built-in entries read the file with their own reader only.
    const PictureFormat* entry = formats.Find(extension);
    // An extension without an entry ends here too, with the bitmap header as the one check.
    if (!entry || !entry->Filter)
        return BitmapClaimsTooMuch(file);
    // Several formats may share one filter; the set has each asked once.
    std::set<const ImportFilter*> asked;
    for (const PictureFormat& format : formats.Formats()) {
        const ImportFilter* filter = format.Filter.get();
        if (!filter || !asked.insert(filter).second)
            continue;
        // A filter without a signature test is asked about every file.
        if (filter->IsSupported && !filter->IsSupported(file))
            continue;
        try {
            MemorySource source(file);
            const PictureInfo info = filter->GetPictureInfo(source);
            // The sizes are signed, and a negative one would become huge in the cast.
            if (info.Width > 0 && info.Height > 0
                && TooManyBytes(static_cast<std::uint64_t>(info.Width),
                    static_cast<std::uint64_t>(info.Height), info.BitCount))
                return true;
        } catch (const Error&) {
            // The decoder refuses the header; its decoding will refuse the file the same way.
        }
    }
    return BitmapClaimsTooMuch(file);
}

void TracePicture(std::unique_ptr<RasterImage> workDIB, int passCount)
{
    // Both sizes are read now because the raster is moved into the scan below, while the bounds
    // check still needs them.
    const auto width = static_cast<std::uint64_t>(workDIB->Width());
    const auto height = static_cast<std::uint64_t>(workDIB->Height());
    if (width * height > MaxTracedPixels)
        return;
    SilentHost host;
    SegmentList list;
    if (!list.ResetSegments())
        return;
    try {
        if (ScanLine(std::move(workDIB), passCount, list, host) != ConversionResult::Completed)
            return;
    } catch (const Error&) {
        return; // a picture still run-length encoded, which the scan cannot read
    }
    // The far edges count as inside: in a picture 48 pixels wide, x may be 48 but not more.
    const float right = static_cast<float>(width);
    const float top = static_cast<float>(height);
    for (const Segment& segment : list.Segments()) {
        if (segment.x1 < 0 || segment.x2 < 0 || segment.x1 > right || segment.x2 > right)
            Abort("a segment left of or right of the picture", segment);
        if (segment.y1 < 0 || segment.y2 < 0 || segment.y1 > top || segment.y2 > top)
            Abort("a segment below or above the picture", segment);
    }
}

} // namespace rastrel::fuzz
