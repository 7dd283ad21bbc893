// Truncated and corrupt files of every registered format: each must end in Error, through the
// decoder itself and through the registry, and the quick look at the header must not crash
// either. Run under the address and undefined-behaviour sanitizers.
#include "common/error.h"
#include "formats/decode_gif.h"
#include "formats/decode_jpeg.h"
#include "formats/decode_netpbm.h"
#include "formats/decode_png.h"
#include "formats/decode_tiff.h"
#include "formats/picture_formats.h"
#include "support/bitmap_builder.h"
#include "support/picture_files.h"
#include "support/pictures.h"
#include "support/read_whole.h"
#include "support/whole_picture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

namespace rastrel {
namespace {

    using test::Bytes;

    // Builds good files from fixtures, damages copies of them, and requires each damaged copy to
    // be refused. The samples come from fixed seeds, so that a failing case can be repeated. Small
    // helpers patch single fields at offsets that follow from each format's layout, and Corpus
    // gathers the patched files together with the truncated ones. The first test picks the direct
    // readers by extension through ReadersFor and then sends the same bytes through the registry.
    // The last test loads undamaged files, without which a refusal would say nothing about the
    // damage.
    RasterImage Sample()
    {
        std::mt19937 rng(11);
        return test::ToOneBit(test::RandomPicture(rng, 203, 151), 1);
    }

    RasterImage ColourSample()
    {
        // 64 by 48 divides evenly into the 16-pixel tiles that TiledRgb asks for, giving 4 by 3
        // whole tiles.
        std::mt19937 rng(12);
        return test::RandomPicture(rng, 64, 48);
    }

    Bytes Cut(Bytes bytes, std::size_t keep)
    {
        // Without the minimum, resize would lengthen a short file with zero bytes instead of
        // leaving it as it is.
        bytes.resize(std::min(keep, bytes.size()));
        return bytes;
    }

    // Writes the low byte first: 0x0213 with width 2 becomes 13 02. The width may be at most 4,
    // the size of the value, and the bytes must already exist, since nothing here makes the file
    // longer.
    void PutLe(Bytes& bytes, std::size_t at, std::uint32_t value, int width)
    {
        for (int i = 0; i < width; ++i)
            bytes[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
    }

    // The counterpart of PutLe for PNG and JPEG, with the high byte first: 999 with width 4
    // becomes 00 00 03 E7. The same limits on width and position hold.
    void PutBe(Bytes& bytes, std::size_t at, std::uint32_t value, int width)
    {
        for (int i = 0; i < width; ++i)
            bytes[at + static_cast<std::size_t>(i)]
                = static_cast<std::uint8_t>(value >> (8 * (width - 1 - i)));
    }

    // ---- TIFF: a classic little-endian file as our fixture writes it ---------------------

    // Replaces the value of a tag of the first directory with a LONG of `value`.
    Bytes WithTiffTag(Bytes bytes, std::uint16_t tag, std::uint32_t value)
    {
        // Bytes 4 to 7 of the header hold the offset of the first directory. The directory starts
        // with a two-byte count, followed by entries of 12 bytes: tag 2, type 2, value count 4,
        // value 4.
        const std::size_t directory = bytes[4] | bytes[5] << 8 | bytes[6] << 16 | bytes[7] << 24;
        const std::size_t count = bytes[directory] | bytes[directory + 1] << 8;
        for (std::size_t i = 0; i < count; ++i) {
            const std::size_t entry = directory + 2 + 12 * i;
            if ((bytes[entry] | bytes[entry + 1] << 8) != tag)
                continue;
            // Type and count are rewritten along with the value, so that it is read from the entry
            // itself whatever the tag held before. One LONG fills the four value bytes exactly; a
            // leftover larger count would turn them into an offset.
            PutLe(bytes, entry + 2, 4, 2); // LONG
            PutLe(bytes, entry + 4, 1, 4);
            PutLe(bytes, entry + 8, value, 4);
            return bytes;
        }
        // Returning the file unchanged would put a good file among the damaged ones, so a missing
        // tag is reported as a broken fixture.
        throw std::runtime_error("the fixture has no tag " + std::to_string(tag));
    }

    Bytes Group4()
    {
        test::TiffOptions options;
        options.Compression = test::TiffCompression::Group4;
        return test::TiffFile(Sample(), options);
    }

    Bytes TiledRgb()
    {
        test::TiffOptions options;
        options.Compression = test::TiffCompression::Lzw;
        options.Kind = test::TiffKind::Rgb8;
        options.TileSize = 16;
        return test::TiffFile(ColourSample(), options);
    }

    Bytes TiffStrip(std::uint8_t fill)
    {
        // Uncompressed data is written right after the 8-byte header.
        Bytes bytes = Group4();
        // Overwrites the first 100 bytes of data, at 8 to 107, and leaves header and directory
        // intact. The file therefore opens normally and fails only when its pixels are decoded; a
        // long run of zero bits is no Group 4 code.
        std::fill(bytes.begin() + 8, bytes.begin() + 108, fill);
        return bytes;
    }

    // ---- PNG -----------------------------------------------------------------------------

    std::uint32_t Crc(const std::uint8_t* data, std::size_t size)
    {
        // The CRC-32 that PNG uses, computed bit by bit without a table. It starts with all bits
        // set and is inverted at the end; both are part of the definition, and a decoder would
        // reject the chunk if either were left out.
        std::uint32_t crc = 0xFFFFFFFF;
        for (std::size_t i = 0; i < size; ++i) {
            crc ^= data[i];
            for (int k = 0; k < 8; ++k)
                crc = crc & 1 ? 0xEDB88320 ^ (crc >> 1) : crc >> 1;
        }
        return ~crc;
    }

    // Returns the position of the chunk's length field, not of its type or data: the type is at +4
    // and the data at +8. The first chunk of that type wins.
    std::size_t FindChunk(const Bytes& bytes, const char* type)
    {
        // Chunks start after the 8-byte signature. The condition keeps the length and type fields
        // inside the file before they are read.
        for (std::size_t at = 8; at + 8 <= bytes.size();) {
            const std::size_t length = static_cast<std::size_t>(bytes[at]) << 24
                | bytes[at + 1] << 16 | bytes[at + 2] << 8 | bytes[at + 3];
            if (std::memcmp(bytes.data() + at + 4, type, 4) == 0)
                return at;
            // Besides its data, a chunk has 4 bytes each for length, type and checksum, 12 in all.
            at += 12 + length;
        }
        throw std::runtime_error(std::string("the fixture has no chunk ") + type);
    }

    // Changes bytes inside a chunk's data and writes the matching checksum.
    Bytes WithChunkData(Bytes bytes, const char* type, std::size_t offset, std::uint32_t value,
        int width, bool fixCrc = true)
    {
        const std::size_t at = FindChunk(bytes, type);
        const std::size_t length = static_cast<std::size_t>(bytes[at]) << 24 | bytes[at + 1] << 16
            | bytes[at + 2] << 8 | bytes[at + 3];
        // The offset counts from the start of the chunk's data. In IHDR the width is at 0, the
        // height at 4, the bit depth at 8 and the colour type at 9.
        PutBe(bytes, at + 8 + offset, value, width);
        // The checksum covers type and data but not the length. For the 13 bytes of IHDR that is
        // 17 bytes from at + 4, stored at at + 21. With a matching checksum the decoder has to
        // judge the changed value itself; with fixCrc off, the mismatch is the damage.
        if (fixCrc)
            PutBe(bytes, at + 8 + length, Crc(bytes.data() + at + 4, length + 4), 4);
        return bytes;
    }

    Bytes WithoutChunk(Bytes bytes, const char* type)
    {
        const std::size_t at = FindChunk(bytes, type);
        const std::size_t length = static_cast<std::size_t>(bytes[at]) << 24 | bytes[at + 1] << 16
            | bytes[at + 2] << 8 | bytes[at + 3];
        // Removes the chunk with its length, type and checksum. Each PNG chunk has its own
        // checksum, so the chunks around the gap stay valid and the absence is the only damage.
        bytes.erase(bytes.begin() + static_cast<std::ptrdiff_t>(at),
            bytes.begin() + static_cast<std::ptrdiff_t>(at + 12 + length));
        return bytes;
    }

    Bytes Png1()
    {
        test::PngOptions options;
        options.BitDepth = 1;
        return test::PngFile(Sample(), options);
    }

    Bytes PngPalette()
    {
        test::PngOptions options;
        options.Kind = test::PngKind::Palette;
        options.Interlaced = true;
        return test::PngFile(ColourSample(), options);
    }

    // ---- JPEG ----------------------------------------------------------------------------

    Bytes Jpeg() { return test::JpegFile(ColourSample()); }

    // Progressive files mark their frame with 0xC2 instead of 0xC0, so the frame patches, which
    // look for 0xC0, work on the file from Jpeg.
    Bytes ProgressiveJpeg()
    {
        test::JpegOptions options;
        options.Progressive = true;
        return test::JpegFile(ColourSample(), options);
    }

    std::size_t FindMarker(const Bytes& bytes, std::uint8_t marker)
    {
        // Starts behind the two-byte start marker and compares byte pairs without following
        // segment lengths. The result is the position of the 0xFF, so the marker code itself is
        // one further on.
        for (std::size_t at = 2; at + 1 < bytes.size(); ++at)
            if (bytes[at] == 0xFF && bytes[at + 1] == marker)
                return at;
        throw std::runtime_error("the fixture has no such marker");
    }

    // The start-of-frame fields: precision at 4, height at 5, width at 7 from the marker.
    Bytes WithFrameField(std::size_t offset, std::uint32_t value, int width)
    {
        Bytes bytes = Jpeg();
        // A width of 4 at offset 5 covers height and width together: 0xFFFFFFFF makes the picture
        // 65535 by 65535.
        PutBe(bytes, FindMarker(bytes, 0xC0) + offset, value, width);
        return bytes;
    }

    // ---- GIF: header 6, screen 7, table, then the image descriptor of 10 bytes -----------

    Bytes Gif() { return test::GifFile(Sample()); }
    // Position 19, where the image descriptor starts. It counts on a table of two colours with 3
    // bytes each, which the one-bit sample gives; a fixture with more colours would move it.
    constexpr std::size_t GifImage = 6 + 7 + 2 * 3;

    Bytes WithGifByte(std::size_t at, std::uint8_t value)
    {
        Bytes bytes = Gif();
        bytes[at] = value;
        return bytes;
    }

    Bytes WithGifFrameSize(std::uint16_t width, std::uint16_t height)
    {
        Bytes bytes = Gif();
        // In the descriptor one separator byte and two 2-byte coordinates come first, so the width
        // is at +5 and the height at +7, bytes 24 and 26 of the file. The code size follows the 10
        // descriptor bytes, at +10.
        PutLe(bytes, GifImage + 5, width, 2);
        PutLe(bytes, GifImage + 7, height, 2);
        return bytes;
    }

    // ---- Netpbm, icons and metafiles ------------------------------------------------------

    Bytes Text(const std::string& text) { return Bytes(text.begin(), text.end()); }

    // Offsets in the icon cases are built from a 6-byte header and 16-byte directory entries. An
    // entry holds its image's length at +8 and position at +12, and two entries put the first
    // image at 6 + 32 = 38.
    Bytes IconWith(std::size_t at, std::uint32_t value, int width)
    {
        Bytes bytes = test::IconFile(2);
        PutLe(bytes, at, value, width);
        return bytes;
    }

    // Offsets in the metafile cases start with the 22 bytes of the placeable header, then the 18
    // bytes of the standard one, so the first record is at 40. A record opens with a 4-byte size,
    // followed by its function at +4.
    Bytes WmfWith(std::size_t at, std::uint32_t value, int width)
    {
        Bytes bytes = test::WindowsMetafile(true);
        PutLe(bytes, at, value, width);
        return bytes;
    }

    // Here the header takes 88 bytes and the first record follows it, with its type at +0 and its
    // size at +4. Record sizes must be multiples of 4, which is why a size of 18 makes a case.
    Bytes EmfWith(std::size_t at, std::uint32_t value)
    {
        Bytes bytes = test::EnhancedMetafile();
        PutLe(bytes, at, value, 4);
        return bytes;
    }

    // The extension chooses both the direct readers and the format asked of the registry, while
    // the name serves only to identify a case in failure messages.
    struct MalformedCase {
        std::string name;
        std::string extension;
        Bytes bytes;
    };

    // Every good file cut at several lengths, from nothing to all but the end.
    void AddTruncations(std::vector<MalformedCase>& cases, const std::string& name,
        const std::string& extension, const Bytes& good, bool lastByteMatters = true)
    {
        const std::size_t size = good.size();
        // Fixed lengths end inside the signature or header, and the fractions mostly inside the
        // data: a file of 1000 bytes is also cut at 250, 500 and 750.
        std::vector<std::size_t> keeps = { 0, 1, 2, 7, 20, size / 4, size / 2, 3 * size / 4 };
        // Left out for files that may still be readable without their last byte, since the corpus
        // may hold only files that must fail.
        if (lastByteMatters)
            keeps.push_back(size - 1);
        for (std::size_t keep : keeps)
            cases.push_back({ name + "Cut" + std::to_string(keep), extension, Cut(good, keep) });
    }

    std::vector<MalformedCase> Corpus()
    {
        std::vector<MalformedCase> cases;
        // libtiff writes the directory last, so every cut loses it; a GIF without its trailer
        // still holds a whole first frame.
        AddTruncations(cases, "TiffGroup4", "tif", Group4(), false);
        AddTruncations(cases, "TiffRgbTiled", "tif", TiledRgb(), false);
        AddTruncations(cases, "Png", "png", Png1());
        AddTruncations(cases, "PngInterlaced", "png", PngPalette());
        AddTruncations(cases, "Jpeg", "jpg", Jpeg());
        AddTruncations(cases, "JpegProgressive", "jpg", ProgressiveJpeg());
        AddTruncations(cases, "Gif", "gif", Gif(), false);
        AddTruncations(cases, "PbmRaw", "pbm", test::NetpbmFile(Sample(), 4));
        AddTruncations(cases, "PbmPlain", "pbm", test::NetpbmFile(Sample(), 1), false);
        AddTruncations(cases, "PgmRaw16", "pgm", test::NetpbmFile(ColourSample(), 5, 65535));
        AddTruncations(cases, "PpmPlain", "ppm", test::NetpbmFile(ColourSample(), 3), false);
        AddTruncations(cases, "Icon", "ico", test::IconFile(2));
        AddTruncations(cases, "Wmf", "wmf", test::WindowsMetafile(true));
        AddTruncations(cases, "Emf", "emf", test::EnhancedMetafile());
        AddTruncations(cases, "Bmp", "bmp", test::BmpFile(Sample(), 1));
        AddTruncations(cases, "Dib", "dib", test::BmpFile(ColourSample(), 24));

        const std::vector<MalformedCase> corrupt = {
            { "TiffBadMagic", "tif",
                [] {
                    Bytes b = Group4();
                    // A TIFF file has 42 here, after the two byte-order letters.
                    b[2] = 41;
                    return b;
                }() },
            { "TiffDirectoryOutside", "tif",
                [] {
                    Bytes b = Group4();
                    // Sends the directory offset almost 4 GiB into the file, far past its end.
                    PutLe(b, 4, 0xFFFFFF00, 4);
                    return b;
                }() },
            { "TiffWidthZero", "tif", WithTiffTag(Group4(), 256, 0) },
            { "TiffHugeSize", "tif", WithTiffTag(Group4(), 256, 0x7FFFFFFF) },
            { "TiffThreeBitSamples", "tif", WithTiffTag(Group4(), 258, 3) },
            { "TiffUnknownCompression", "tif", WithTiffTag(Group4(), 259, 12345) },
            { "TiffUnknownPhotometric", "tif", WithTiffTag(Group4(), 262, 99) },
            { "TiffPaletteWithoutMap", "tif", WithTiffTag(Group4(), 262, 3) },
            { "TiffStripOutside", "tif", WithTiffTag(Group4(), 273, 0x7FFFFFF0) },
            { "TiffStripLongerThanFile", "tif", WithTiffTag(Group4(), 279, 0x00FFFFFF) },
            { "TiffGroup4Noise", "tif", TiffStrip(0x00) },
            { "PngBadSignature", "png",
                [] {
                    Bytes b = Png1();
                    b[1] = 'Q';
                    return b;
                }() },
            { "PngHeaderChecksum", "png", WithChunkData(Png1(), "IHDR", 0, 999, 4, false) },
            { "PngHugeWidth", "png", WithChunkData(Png1(), "IHDR", 0, 0x7FFFFFFF, 4) },
            { "PngHugeAndShort", "png",
                WithChunkData(WithChunkData(Png1(), "IHDR", 0, 60000, 4), "IHDR", 4, 60000, 4) },
            { "PngBitDepthThree", "png", WithChunkData(Png1(), "IHDR", 8, 3, 1) },
            { "PngBadColourType", "png", WithChunkData(Png1(), "IHDR", 9, 5, 1) },
            { "PngNoImageData", "png", WithoutChunk(Png1(), "IDAT") },
            { "PngNoPalette", "png", WithoutChunk(PngPalette(), "PLTE") },
            { "PngImageDataChecksum", "png", WithChunkData(Png1(), "IDAT", 10, 0x5A5A, 2, false) },
            { "PngDeflateDamage", "png", WithChunkData(Png1(), "IDAT", 0, 0xFFFF, 2) },
            { "JpegNoStart", "jpg",
                [] {
                    Bytes b = Jpeg();
                    // Spoils the second byte of the start marker, FF D8, and nothing else.
                    b[1] = 0;
                    return b;
                }() },
            { "JpegZeroHeight", "jpg", WithFrameField(5, 0, 2) },
            { "JpegTwelveBits", "jpg", WithFrameField(4, 12, 1) },
            { "JpegHugeSize", "jpg", WithFrameField(5, 0xFFFFFFFF, 4) },
            { "JpegNoFrame", "jpg",
                [] {
                    Bytes b = Jpeg();
                    // Changes only the marker code, one byte after the position found. The segment
                    // keeps its length, so the rest of the file still lines up.
                    b[FindMarker(b, 0xC0) + 1] = 0xCF;
                    return b;
                }() },
            { "GifNotGif", "gif", WithGifByte(0, 'J') },
            { "GifNoImage", "gif",
                [] {
                    Bytes b = Gif();
                    // Keeps header, screen and colour table, then closes the file with the
                    // trailer. It ends properly but holds no frame.
                    b.resize(GifImage);
                    b.push_back(';');
                    return b;
                }() },
            { "GifZeroWidthFrame", "gif", WithGifFrameSize(0, 151) },
            { "GifHugeFrame", "gif", WithGifFrameSize(65535, 65535) },
            { "GifCodeSizeTwelve", "gif", WithGifByte(GifImage + 10, 12) },
            { "GifNoColourTable", "gif", WithGifByte(10, 0) },
            { "PbmZeroWidth", "pbm", Text("P4 0 3\n") },
            { "PbmWidthNotANumber", "pbm", Text("P1 w 3\n") },
            { "PbmHugeSize", "pbm", Text("P4 2147483647 2147483647\n") },
            { "PbmSizeOverflow", "pbm", Text("P1 99999999999 1\n1") },
            { "PbmPlainBadPixel", "pbm", Text("P1 2 1\n1 2") },
            { "PbmNoBlankAfterMagic", "pbm", Text("P12 1\n1") },
            { "PbmRawNoBlankAfterHeader", "pbm", Text("P4 8 1") },
            { "PgmMaxValueZero", "pgm", Text("P2 1 1 0\n0") },
            { "PgmMaxValueTooLarge", "pgm", Text("P5 1 1 65536\n\1\1") },
            { "PgmSampleAboveMaximum", "pgm", Text("P2 2 1 15\n3 16") },
            { "PgmRawSampleAboveMaximum", "pgm", Text("P5 2 1 15\n\3\20") },
            { "PpmShortOfSamples", "ppm", Text("P3 1 1 255\n1 2") },
            { "PnmNotNetpbm", "pnm", Text("P7 1 1 255\n") },
            { "IconIsCursor", "ico", IconWith(2, 2, 2) },
            { "IconNoImages", "ico", IconWith(4, 0, 2) },
            { "IconImageOutside", "ico", IconWith(6 + 12, 0x7FFFFFFF, 4) },
            { "IconImageTooLong", "ico", IconWith(6 + 8, 0x7FFFFFFF, 4) },
            { "IconImageEmpty", "ico", IconWith(6 + 8, 0, 4) },
            { "IconImageInDirectory", "ico", IconWith(6 + 12, 6, 4) },
            { "IconImageHeaderSize", "ico", IconWith(6 + 32, 12, 4) },
            { "IconImageBitCount", "ico", IconWith(6 + 32 + 14, 3, 2) },
            { "WmfHeaderWords", "wmf", WmfWith(22 + 2, 10, 2) },
            { "WmfVersion", "wmf", WmfWith(22 + 4, 0x0200, 2) },
            { "WmfRecordOfNoSize", "wmf", WmfWith(22 + 18, 0, 4) },
            { "WmfRecordPastTheEnd", "wmf", WmfWith(22 + 18, 0x7FFFFFFF, 4) },
            { "WmfNoEndRecord", "wmf", WmfWith(22 + 18 + 10 + 10 + 4, 0x0213, 2) },
            { "EmfNotEmf", "emf", EmfWith(40, 0x464D4521) },
            { "EmfHeaderTooSmall", "emf", EmfWith(4, 20) },
            { "EmfRecordOfNoSize", "emf", EmfWith(88 + 4, 0) },
            { "EmfRecordNotAligned", "emf", EmfWith(88 + 4, 18) },
            { "EmfRecordPastTheEnd", "emf", EmfWith(88 + 4, 0x7FFFFFF0) },
            { "EmfNoEndRecord", "emf", EmfWith(88 + 32, 54) },
        };
        cases.insert(cases.end(), corrupt.begin(), corrupt.end());
        return cases;
    }

    // The row reader and header reader of a plug-in extension, called directly; none for the
    // built-in formats.
    std::pair<RowReader, InfoReader> ReadersFor(const std::string& extension)
    {
        if (extension == "tif")
            return { ReadTiffRows, ReadTiffInfo };
        if (extension == "png")
            return { ReadPngRows, ReadPngInfo };
        if (extension == "jpg")
            return { ReadJpegRows, ReadJpegInfo };
        if (extension == "gif")
            return { ReadGifRows, ReadGifInfo };
        if (extension == "pbm" || extension == "pgm" || extension == "ppm" || extension == "pnm")
            return { ReadNetpbmRows, ReadNetpbmInfo };
        // The null row reader makes the caller skip the direct calls; such files are tested
        // through the registry alone.
        return { nullptr, nullptr };
    }

    TEST(MalformedPictures, EveryCaseFailsWithAnError)
    {
        const test::TempFolder folder;
        for (const MalformedCase& c : Corpus()) {
            SCOPED_TRACE(c.name);
            if (const auto [rows, info] = ReadersFor(c.extension); rows) {
                // Through both sources, so that the readers' window boundaries are crossed on
                // every damaged file too.
                for (const test::Through through : test::BothSources) {
                    SCOPED_TRACE(test::NameOf(through));
                    // Only Error counts. Another type of exception, or a normal return, fails the
                    // case.
                    EXPECT_THROW(test::ReadWhole(rows, c.bytes, through), Error);
                    try {
                        // Success and Error are both accepted here, but any other exception
                        // escapes the handler and fails the test.
                        test::WithSource(through, c.bytes, info);
                    } catch (const Error&) {
                        // A header may well be whole where the pixels are not.
                    }
                }
            }
            // Stands outside the condition above, so the formats without direct readers are
            // covered too.
            EXPECT_THROW(test::ReadWholePicture(c.extension, c.bytes), Error);
            const auto path = folder.Write("picture." + c.extension, c.bytes);
            try {
                ReadPictureInfo(path);
            } catch (const Error&) {
                // A header may well be whole where the pixels are not.
            }
        }
    }

    // The fixtures the corpus damages must themselves be good, or the cases prove nothing.
    TEST(MalformedPictures, TheUndamagedFilesLoad)
    {
        // The two texts at the end differ from their corrupt partners in the last number alone: 1
        // 0 against 1 2 for the plain bitmap, and 3 15 against 3 16 for grey with a maximum of 15.
        const std::vector<std::pair<std::string, Bytes>> good = {
            { "tif", Group4() },
            { "png", Png1() },
            { "png", PngPalette() },
            { "jpg", Jpeg() },
            { "gif", Gif() },
            { "ico", test::IconFile(2) },
            { "wmf", test::WindowsMetafile(true) },
            { "emf", test::EnhancedMetafile() },
            { "pbm", Text("P1 2 1\n1 0") },
            { "pgm", Text("P2 2 1 15\n3 15") },
        };
        for (const auto& [extension, bytes] : good)
            EXPECT_NO_THROW(test::ReadWholePicture(extension, bytes)) << extension;
        Bytes withoutTrailer = Gif();
        // Dropping the single trailer byte shows why the GIF truncations leave out the cut at size
        // - 1: such a file must still load.
        withoutTrailer.pop_back();
        EXPECT_NO_THROW(test::ReadBothWays(ReadGifRows, withoutTrailer));
    }

} // namespace
} // namespace rastrel
