/*
 * Checks an icon file's directory and image headers, and keeps the file's bytes without decoding
 * pixels. DecodeIcon proves that an image's range lies inside the file before ReadImageHeader
 * looks at its first bytes; that order must stay, since ReadImageHeader reads at the offset
 * without comparing it with the file size. A failed check ends the reading through BadPicture, so
 * no partly checked Icon is returned.
 */
#include "formats/decode_icon.h"

#include "formats/decode_common.h"
#include "raster/picture_limits.h"

#include <cstring>
#include <string>

namespace rastrel {
namespace {

    constexpr std::string_view Format = "icon";
    constexpr std::size_t DirectoryHeaderBytes = 6;
    constexpr std::size_t EntryBytes = 16;
    constexpr std::uint8_t PngSignature[8] = { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n' };

    [[noreturn]] void Bad(std::string_view why) { BadPicture(Format, why); }

    std::uint32_t Be32(const std::uint8_t* at)
    {
        // Only the top byte needs the cast: as a promoted int, a value of 0x80 or more shifted by
        // 24 would not fit.
        return static_cast<std::uint32_t>(at[0]) << 24 | at[1] << 16 | at[2] << 8 | at[3];
    }

    bool ValidBitCount(unsigned bits)
    {
        return bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
    }

    // Checks what the image's own bytes start with: a PNG stream, or an information header whose
    // height covers the colour and the mask bitmaps.
    void ReadImageHeader(std::span<const std::uint8_t> file, IconImage& image, std::size_t number)
    {
        const std::uint8_t* at = file.data() + image.Offset;
        const std::string which = "image " + std::to_string(number + 1);
        if (image.Size >= sizeof PngSignature
            && std::memcmp(at, PngSignature, sizeof PngSignature) == 0) {
            image.Png = true;
            // The stream's header chunk, when it is there, gives the image's size.
            constexpr std::size_t sizeAt = sizeof PngSignature + 8;
            // Width and height are big-endian at bytes 16 and 20, after the signature and the
            // chunk's length and type, so 24 bytes must be present.
            if (image.Size >= sizeAt + 8)
                CheckPictureSize(Be32(at + sizeAt), Be32(at + sizeAt + 4), Format);
            return;
        }
        if (image.Size < 40)
            Bad(which + " is too short for its header");
        const std::uint32_t headerSize = Le32(at);
        const auto width = static_cast<std::int32_t>(Le32(at + 4));
        const auto height = static_cast<std::int32_t>(Le32(at + 8));
        const unsigned bitCount = Le16(at + 14);
        if (headerSize < 40 || headerSize > image.Size)
            Bad(which + " has no bitmap header");
        // Read as signed, sizes from 0x80000000 up are negative and stop here, before the casts to
        // unsigned below.
        if (width <= 0 || height <= 0 || !ValidBitCount(bitCount))
            Bad(which + " has an unreadable bitmap header");
        // The header's height covers the mask as well as the colour rows.
        CheckPictureSize(
            static_cast<std::uint64_t>(width), static_cast<std::uint64_t>(height) / 2, Format);
        image.BitCount = static_cast<int>(bitCount);
    }

} // namespace

Icon DecodeIcon(std::span<const std::uint8_t> file)
{
    if (file.size() < DirectoryHeaderBytes)
        Bad("the file is too short for the directory");
    const std::uint8_t* data = file.data();
    if (Le16(data) != 0 || Le16(data + 2) != 1)
        Bad("the file does not start as an icon");
    const std::size_t count = Le16(data + 4);
    if (count == 0)
        Bad("the directory lists no image");
    // Two images end the directory at 6 + 2 * 16 = 38; image bytes may not start before that.
    const std::size_t directoryEnd = DirectoryHeaderBytes + count * EntryBytes;
    if (file.size() < directoryEnd)
        Bad("the file ends inside the directory");

    Icon icon;
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t* entry = data + DirectoryHeaderBytes + i * EntryBytes;
        IconImage image;
        image.Width = entry[0] ? entry[0] : 256;
        image.Height = entry[1] ? entry[1] : 256;
        // Provisional for a bitmap, whose own header replaces it; a PNG keeps this value.
        image.BitCount = Le16(entry + 6);
        image.Size = Le32(entry + 8);
        image.Offset = Le32(entry + 12);
        // Testing the offset first keeps the subtraction from wrapping. In a 1000-byte file,
        // offset 900 allows a size of at most 100.
        if (image.Size == 0 || image.Offset < directoryEnd || image.Offset > file.size()
            || image.Size > file.size() - image.Offset)
            Bad("image " + std::to_string(i + 1) + " lies outside the file");
        ReadImageHeader(file, image, i);
        icon.Images.push_back(image);
    }
    // Offsets count from the file's start, so they index this copy unchanged.
    icon.Bytes.assign(file.begin(), file.end());
    return icon;
}

} // namespace rastrel
