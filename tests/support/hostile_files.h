// Files of a few hundred bytes that claim far larger pictures than their data can fill, built in
// code as the hostile files a fuzzing campaign once found were, with the refusal every road must
// end in; and files whose few bytes really describe a sheet of billions of pixels. The size-limit
// tests read the first under an address-space limit; the reading benchmark runs the command on
// both. Also the little builders they are made with: bytes in either order, a TIFF directory
// around some data, a JPEG stream's frame size.
#pragma once

#include "support/picture_files.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace rastrel::test {

enum class Order { Little, Big };

// Writes `width` bytes of `value` at `at`, in the byte order given; the bytes grow when they end
// before.
void Put(Bytes& bytes, std::size_t at, std::uint32_t value, int width, Order order);
void Append(Bytes& bytes, std::uint32_t value, int width, Order order);

struct TiffTag {
    std::uint16_t tag;
    std::uint32_t value; // written as one LONG
};

// A classic little-endian TIFF: `data` at offset 8, then one directory of these tags.
Bytes TiffAround(const Bytes& data, const std::vector<TiffTag>& tags);

struct TiffPage {
    std::uint32_t width;
    std::uint32_t height;
    std::uint32_t bitsPerSample = 1;
    std::uint32_t samplesPerPixel = 1;
    std::uint32_t photometric = 0; // 0 white is zero, 1 black is zero, 2 RGB, 6 YCbCr
};

// A page of one strip: `data`, compressed as `compression` says (1 none, 4 fax group 4, 7 JPEG,
// 8 deflate).
Bytes OneStripTiff(const TiffPage& page, std::uint32_t compression, const Bytes& data);

// `bytes` bytes of `value`, deflated by zlib.
Bytes Deflated(std::size_t bytes, std::uint8_t value);

// The height and width of a JPEG stream's start of frame, Huffman or arithmetic.
Bytes WithJpegSize(Bytes jpeg, std::uint16_t width, std::uint16_t height);

struct HostileFile {
    std::string Name;
    std::string Extension;
    Bytes File;
    std::string Refusal; // what every reader into every sink ends in; empty: read
};

// The files that once reserved gigabytes before they were refused, or were read as pictures the
// decoders had made up; each now refused, with the reader's text.
std::vector<HostileFile> HostileFiles();

// Files of about a kilobyte whose run-length instructions really describe a picture of about
// 2^32 pixels, which costs that picture's own planes.
std::vector<HostileFile> BigSheetFiles();

} // namespace rastrel::test
