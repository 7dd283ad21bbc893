/*
 * Recognises a metafile held in memory, checks its record chain and returns its frame, its record
 * count and a copy of the bytes; no record is drawn or interpreted. DecodeMetafile picks one of
 * two readers from the first bytes, and each reader checks its header before stepping from record
 * to record by the stored sizes. Both walks keep the offset at or below the file size, which the
 * unsigned subtractions depend on. Any failed check throws through Bad, so a Metafile is returned
 * only once an end record was reached.
 */
#include "formats/decode_metafile.h"

#include "formats/decode_common.h"
#include "raster/picture_limits.h"

#include <cstdlib>

namespace rastrel {
namespace {

    constexpr std::string_view Format = "metafile";
    constexpr std::uint32_t PlaceableKey = 0x9AC6CDD7;
    constexpr std::size_t PlaceableBytes = 22;
    constexpr std::size_t StandardHeaderBytes = 18;
    constexpr std::uint32_t EnhancedHeaderType = 1;
    constexpr std::uint32_t EnhancedEndType = 14;
    constexpr std::uint32_t EnhancedSignature = 0x464D4520; // " EMF"
    constexpr std::size_t EnhancedHeaderBytes = 88;

    // Being noreturn, this lets the checks below fall through to code that relies on them having
    // passed.
    [[noreturn]] void Bad(std::string_view why) { BadPicture(Format, why); }

    // The cast through a signed type keeps negative coordinates: 0xFFFF becomes -1, not 65535.
    std::int32_t I16(const std::uint8_t* at) { return static_cast<std::int16_t>(Le16(at)); }
    std::int32_t I32(const std::uint8_t* at) { return static_cast<std::int32_t>(Le32(at)); }

    bool IsStandardHeader(std::span<const std::uint8_t> file, std::size_t at)
    {
        // The caller must pass an offset no larger than the file, or this subtraction wraps to a
        // huge number.
        if (file.size() - at < StandardHeaderBytes)
            return false;
        const std::uint8_t* header = file.data() + at;
        const unsigned type = Le16(header);
        const unsigned words = Le16(header + 2);
        const unsigned version = Le16(header + 4);
        // The header gives its own length in 16-bit words, and 9 words are the 18 bytes the caller
        // skips to reach the first record.
        return (type == 1 || type == 2) && words == 9 && (version == 0x0100 || version == 0x0300);
    }

    // 16-bit records: a size in 16-bit words (at least 3) and a function number; function 0
    // ends the metafile.
    std::uint32_t WalkRecords(std::span<const std::uint8_t> file, std::size_t at)
    {
        std::uint32_t count = 0;
        for (;;) {
            if (file.size() - at < 6)
                Bad("the records end before the end-of-file record");
            // Doubled in 64 bits, because 0x80000003 words would wrap to 6 bytes in 32 bits and
            // pass as the smallest record.
            const std::uint64_t bytes = std::uint64_t { Le32(file.data() + at) } * 2;
            const unsigned function = Le16(file.data() + at + 4);
            if (bytes < 6 || bytes > file.size() - at)
                Bad("record " + std::to_string(count + 1) + " has an impossible size");
            ++count;
            // The end record has passed the size check and is counted; bytes after it are ignored.
            if (function == 0)
                return count;
            at += static_cast<std::size_t>(bytes);
        }
    }

    Metafile ReadWindowsMetafile(std::span<const std::uint8_t> file)
    {
        Metafile metafile;
        std::size_t at = 0;
        if (file.size() >= 4 && Le32(file.data()) == PlaceableKey) {
            // The key needs only 4 bytes, so the other header fields need this check before they
            // are read.
            if (file.size() < PlaceableBytes)
                Bad("the file ends inside the placeable header");
            const std::uint8_t* header = file.data();
            metafile.Left = I16(header + 6);
            metafile.Top = I16(header + 8);
            metafile.Right = I16(header + 10);
            metafile.Bottom = I16(header + 12);
            metafile.UnitsPerInch = Le16(header + 14);
            at = PlaceableBytes;
        }
        if (!IsStandardHeader(file, at))
            Bad("the file does not start as a metafile");
        metafile.RecordCount = WalkRecords(file, at + StandardHeaderBytes);
        return metafile;
    }

    // Enhanced records: a type and a size in bytes (at least 8, a multiple of 4); the header
    // record comes first and the end-of-file record last.
    Metafile ReadEnhancedMetafile(std::span<const std::uint8_t> file)
    {
        const std::uint8_t* header = file.data();
        // DecodeMetafile has already made sure of 88 bytes, which covers each fixed offset read
        // here.
        const std::uint32_t headerSize = Le32(header + 4);
        if (headerSize < EnhancedHeaderBytes || headerSize % 4 != 0 || headerSize > file.size())
            Bad("the enhanced metafile header has an impossible size");
        Metafile metafile;
        metafile.Enhanced = true;
        // Edges may use the full 32-bit range, so a difference can overflow it; DecodeMetafile
        // widens to 64 bits before subtracting.
        metafile.Left = I32(header + 24);
        metafile.Top = I32(header + 28);
        metafile.Right = I32(header + 32);
        metafile.Bottom = I32(header + 36);
        // The walk starts at the header itself, so that counts as record 1.
        std::size_t at = 0;
        for (;;) {
            if (file.size() - at < 8)
                Bad("the records end before the end-of-file record");
            const std::uint32_t type = Le32(file.data() + at);
            const std::uint32_t bytes = Le32(file.data() + at + 4);
            if (bytes < 8 || bytes % 4 != 0 || bytes > file.size() - at)
                Bad("record " + std::to_string(metafile.RecordCount + 1)
                    + " has an impossible size");
            ++metafile.RecordCount;
            if (type == EnhancedEndType)
                return metafile;
            at += bytes;
        }
    }

} // namespace

Metafile DecodeMetafile(std::span<const std::uint8_t> file)
{
    // The size test comes first because the signature is read at offset 40. A 16-bit header cannot
    // match: its type 1 and 9 words read together as 0x00090001, not 1.
    const bool enhanced = file.size() >= EnhancedHeaderBytes
        && Le32(file.data()) == EnhancedHeaderType && Le32(file.data() + 40) == EnhancedSignature;
    Metafile metafile = enhanced ? ReadEnhancedMetafile(file) : ReadWindowsMetafile(file);
    // The frame is the size the picture reports; it counts hundredths of a millimetre or logical
    // units, not pixels, so only its sides are held to the picture limit.
    CheckPictureSides(
        static_cast<std::uint64_t>(std::abs(std::int64_t { metafile.Right } - metafile.Left)),
        static_cast<std::uint64_t>(std::abs(std::int64_t { metafile.Bottom } - metafile.Top)),
        Format);
    // Copied last, so a refused file costs no allocation here.
    metafile.Bytes.assign(file.begin(), file.end());
    return metafile;
}

} // namespace rastrel
