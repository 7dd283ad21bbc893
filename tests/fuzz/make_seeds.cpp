// Writes the seed files of the fuzz targets into the folder given on the command line: a folder
// per target, named as the target without its "fuzz_" prefix, holding a small file of every
// format, depth and compression that the target's reader accepts. The files come from the tests'
// own picture writers; the few kinds those do not write (2-bit TIFF, CIE L*a*b*, grey with
// alpha, the codecs beyond the usual four) are written here through libtiff.
//   make_seeds FOLDER
#include "support/bitmap_builder.h"
#include "support/picture_files.h"
#include "support/pictures.h"

#include <tiffio.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <map>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace {

using namespace rastrel;
using test::BitmapBuilder;
using test::Bytes;

// Writes seeds to disk and keeps the bytes of most of them in memory, so that later steps can put
// control bytes before the same files without reading them back. Whatever builds on ReaderFiles
// must therefore run after the files it wants were added.
class SeedFolder {
public:
    explicit SeedFolder(std::filesystem::path root)
        : root_(std::move(root))
    {
    }

    // The folder of one target, made on first use.
    std::filesystem::path Folder(const std::string& target) const
    {
        // Asking for a folder creates it on disk, although the method is const; a folder that is
        // already there is no error.
        const std::filesystem::path folder = root_ / target;
        std::filesystem::create_directories(folder);
        return folder;
    }

    void Add(const std::string& target, const std::string& name, const Bytes& bytes)
    {
        // Written before it is counted, so a write that throws leaves the count and the list as
        // they were.
        test::WriteBytes(Folder(target) / name, bytes);
        ++count_;
        // These two targets get the same bitmaps as the "bitmap" target, so keeping theirs would
        // list each bitmap three times.
        if (target != "raster_image" && target != "cleanup")
            files_.push_back({ target, name, bytes });
    }
    // For a file written straight to its path, without Add: it enters the total but not the list
    // behind ReaderFiles.
    void Counted() { ++count_; }
    int Count() const { return count_; }

    struct File {
        std::string target;
        std::string name;
        Bytes bytes;
    };
    // The files of the registry's readers added so far, once each.
    const std::vector<File>& ReaderFiles() const { return files_; }

private:
    std::filesystem::path root_;
    // Files written through Add and those reported through Counted.
    int count_ = 0;
    // Whole files held in memory, which is affordable because each is small.
    std::vector<File> files_;
};

// All three channels are equal, so the grey reads the same in either channel order. Its low byte
// is exactly 0x80, which Reduced counts as light and turns white.
constexpr std::int32_t MidGrey = 0x808080;

// Random line work in black, dark grey and red, with a blue row and a mid-grey column so that
// palettes and grey levels hold more than two values.
RasterImage SeedPicture()
{
    // A fixed seed gives the same picture, and so the same seed files, on every run.
    std::mt19937 rng(20240612);
    RasterImage picture = test::RandomPicture(rng, 48, 32);
    for (std::int32_t x = 0; x < picture.Width(); ++x)
        picture.SetPixels(x, 29, Blue);
    // Drawn after the blue row, so the pixel where they cross, (21, 29), is grey. Colours added
    // here also enter the 4-bit palettes, which hold at most 16.
    for (std::int32_t y = 0; y < picture.Height(); ++y)
        picture.SetPixels(21, y, MidGrey);
    return picture;
}

// The same picture in fewer colours: every colour not in `kept` becomes black if it is dark and
// white otherwise.
RasterImage Reduced(const RasterImage& picture, const std::vector<std::int32_t>& kept)
{
    // The copy is written while the original is read, and colours in `kept` simply stay as copied.
    RasterImage reduced = picture;
    for (std::int32_t y = 0; y < picture.Height(); ++y)
        for (std::int32_t x = 0; x < picture.Width(); ++x) {
            const std::int32_t colour = picture.GetPixels(x, y);
            // Darkness is judged by the low byte, the red channel, alone. With only black and
            // white kept, a pure red (low byte 255) turns white and a pure blue (low byte 0) turns
            // black.
            if (std::find(kept.begin(), kept.end(), colour) == kept.end())
                reduced.SetPixels(x, y, (colour & 0xFF) < 0x80 ? Black : White);
        }
    return reduced;
}

// ---- Windows bitmaps -------------------------------------------------------------------------

struct Indexed {
    // Position i holds the colour that index i in Indices stands for.
    std::vector<std::int32_t> Palette;
    std::vector<std::uint32_t> Indices; // row by row from the top
};

// The picture's colours in order of appearance and every pixel's index among them.
Indexed IndexedPixels(const RasterImage& picture)
{
    Indexed indexed;
    std::map<std::int32_t, std::uint32_t> index;
    for (std::int32_t y = 0; y < picture.Height(); ++y)
        for (std::int32_t x = 0; x < picture.Width(); ++x) {
            const std::int32_t colour = picture.GetPixels(x, y);
            // The palette's size before the insertion is the position the new colour will take;
            // for a known colour try_emplace changes nothing and hands back the old index. Pixels
            // white, black, white give the palette { white, black } and the indices 0, 1, 0.
            auto [at, added] = index.try_emplace(colour, indexed.Palette.size());
            if (added)
                indexed.Palette.push_back(colour);
            indexed.Indices.push_back(at->second);
        }
    // The palette is as long as the picture has colours; nothing here limits it to what a depth
    // can index.
    return indexed;
}

// Every pixel's colour turned into the stored value by `value`.
template <class Value> std::vector<std::uint32_t> Values(const RasterImage& picture, Value value)
{
    // The values come out row by row from the top, the same order as Indexed::Indices, so the
    // builder can take either.
    std::vector<std::uint32_t> values;
    for (std::int32_t y = 0; y < picture.Height(); ++y)
        for (std::int32_t x = 0; x < picture.Width(); ++x) {
            const auto colour = static_cast<std::uint32_t>(picture.GetPixels(x, y));
            // `value` receives red, green and blue, each 0 to 255, split from a colour that has
            // red in its lowest byte.
            values.push_back(value(colour & 0xFF, colour >> 8 & 0xFF, colour >> 16 & 0xFF));
        }
    return values;
}

// A builder holding the picture at 1, 4, 8 or 24 bits.
BitmapBuilder BitmapOf(const RasterImage& picture, int bitCount)
{
    BitmapBuilder builder(picture.Width(), picture.Height(), bitCount);
    // At 1 bit only pure black becomes index 1; dark grey, red and blue all become white.
    if (bitCount == 1) {
        builder.Palette({ White, Black });
        builder.Pixels(Values(picture, [](std::uint32_t r, std::uint32_t g, std::uint32_t b) {
            return r == 0 && g == 0 && b == 0 ? 1u : 0u;
        }));
    } else if (bitCount <= 8) {
        // At 4 and 8 bits the palette is the picture's own colours, so at 4 bits the picture may
        // have no more than 16 of them.
        Indexed indexed = IndexedPixels(picture);
        builder.Palette(indexed.Palette);
        builder.Pixels(std::move(indexed.Indices));
    } else {
        // Puts the three channels back with red in the lowest byte, the layout that GetPixels
        // returns.
        builder.Pixels(Values(picture, [](std::uint32_t r, std::uint32_t g, std::uint32_t b) {
            return r | g << 8 | b << 16;
        }));
    }
    return builder;
}

// Every header form, depth, row order and compression that the bitmap readers take.
std::vector<std::pair<std::string, Bytes>> BitmapSeeds(const RasterImage& picture)
{
    std::vector<std::pair<std::string, Bytes>> seeds;
    // Four depths with four header sizes and one top-down file each make 20 files. CommandSeeds
    // looks some of them up by these names.
    for (int bitCount : { 1, 4, 8, 24 }) {
        const std::string depth = "bmp-" + std::to_string(bitCount);
        // The core header of 12 bytes, the information header of 40 and the version 4 and 5
        // headers of 108 and 124.
        for (std::uint32_t header : { 12u, 40u, 108u, 124u })
            seeds.emplace_back(depth + "-header" + std::to_string(header) + ".bmp",
                BitmapOf(picture, bitCount).HeaderSize(header).Build());
        seeds.emplace_back(depth + "-top-down.bmp", BitmapOf(picture, bitCount).TopDown().Build());
    }
    seeds.emplace_back("bmp-1-black-first.bmp", test::BmpFile(picture, 1, 0));

    // 16 and 32 bits, with the default masks and with bit fields: the stored word of a colour.
    struct WordForm {
        // One way to store a colour in a 16- or 32-bit word. Without masks the file relies on the
        // default layout of its depth; with them the header has to say where red, green and blue
        // lie, and Word must place the bits accordingly.
        const char* Name;
        int BitCount;
        std::optional<std::array<std::uint32_t, 3>> Masks;
        // A plain function pointer, so the lambdas in the table cannot capture anything.
        std::uint32_t (*Word)(std::uint32_t r, std::uint32_t g, std::uint32_t b);
    };
    const WordForm wordForms[] = {
        { "bmp-16-rgb555.bmp", 16, std::nullopt,
            [](std::uint32_t r, std::uint32_t g, std::uint32_t b) {
                // Five bits a channel with the top bit unused: red 255, green 128, blue 0 give 31
                // << 10 | 16 << 5 = 0x7E00.
                return (r >> 3) << 10 | (g >> 3) << 5 | b >> 3;
            } },
        { "bmp-16-bitfields565.bmp", 16, std::array<std::uint32_t, 3> { 0xF800, 0x07E0, 0x001F },
            [](std::uint32_t r, std::uint32_t g, std::uint32_t b) {
                // Green keeps six bits here, as its mask 0x07E0 says: red 255, green 128, blue 0
                // give 31 << 11 | 32 << 5 = 0xFC00.
                return (r >> 3) << 11 | (g >> 2) << 5 | b >> 3;
            } },
        { "bmp-32-bgrx.bmp", 32, std::nullopt,
            [](std::uint32_t r, std::uint32_t g, std::uint32_t b) {
                // The default layout has blue in the lowest byte.
                return b | g << 8 | r << 16;
            } },
        { "bmp-32-bitfields-rgbx.bmp", 32,
            std::array<std::uint32_t, 3> { 0x000000FF, 0x0000FF00, 0x00FF0000 },
            [](std::uint32_t r, std::uint32_t g, std::uint32_t b) {
                // Red and blue change places against the default layout, so a reader that ignored
                // the masks would swap the two colours.
                return r | g << 8 | b << 16;
            } },
    };
    for (const WordForm& form : wordForms) {
        BitmapBuilder builder(picture.Width(), picture.Height(), form.BitCount);
        // Bit fields are declared only for the forms that carry masks; the others must go through
        // the default layout.
        if (form.Masks)
            builder.Bitfields((*form.Masks)[0], (*form.Masks)[1], (*form.Masks)[2]);
        seeds.emplace_back(form.Name, builder.Pixels(Values(picture, form.Word)).Build());
    }

    // Run-length encoded as an encoder writes it, and by hand with a delta and absolute runs.
    for (int bitCount : { 4, 8 }) {
        const std::string rle = "bmp-rle" + std::to_string(bitCount);
        seeds.emplace_back(rle + ".bmp", BitmapOf(picture, bitCount).Rle().Build());
        seeds.emplace_back(
            rle + "-header108.bmp", BitmapOf(picture, bitCount).Rle().HeaderSize(108).Build());
        // Runs of black, of white and, at 4 bits, of the two alternating.
        const std::uint8_t black = bitCount == 4 ? 0x11 : 1;
        // At 4 bits the byte of a run holds two indices used in turn, the high half first: nine
        // pixels of 0x10 are 1 0 1 0 1 0 1 0 1. At 8 bits the byte is a single index, so the same
        // call makes a white run.
        const std::uint8_t alternating = bitCount == 4 ? 0x10 : 0;
        // The steps must stay inside the 24 by 8 picture below. Row 0 reaches x = 6 + 5 = 11, the
        // delta moves to x = 14 in row 1, and nine more pixels end at 23. The end of line leads to
        // row 2, where 20 pixels are followed by a delta to row 4 and three more, again up to 23.
        // The bitmap then ends early, leaving rows 5 to 7 without data.
        test::RleWriter stream(bitCount);
        stream.Run(6, black)
            .Absolute({ 1, 0, 1, 1, 0 })
            .Delta(3, 1)
            .Run(9, alternating)
            .EndOfLine()
            .Run(20, black)
            .Delta(0, 2)
            .Absolute({ 1, 1, 1 })
            .EndOfBitmap();
        // The finished stream goes in as raw pixel data, so the builder does not encode it again
        // and the deltas survive.
        seeds.emplace_back(rle + "-delta.bmp",
            BitmapBuilder(24, 8, bitCount)
                .Palette({ White, Black })
                .Rle()
                .PixelData(stream.Bytes())
                .Build());
    }

    // The smallest pictures, where rows are shorter than their padding.
    const RasterImage dot = test::Picture({ "#" });
    const RasterImage line = test::Picture({ "#.#..##...###....####....#####" });
    // Rows are padded to four bytes. The dot uses one bit of its row at 1 bit and three of four
    // bytes at 24; the line of 30 pixels takes 90 bytes at 24 bits, padded to 92.
    for (int bitCount : { 1, 24 }) {
        seeds.emplace_back(
            "bmp-" + std::to_string(bitCount) + "-1x1.bmp", BitmapOf(dot, bitCount).Build());
        seeds.emplace_back(
            "bmp-" + std::to_string(bitCount) + "-one-row.bmp", BitmapOf(line, bitCount).Build());
    }
    return seeds;
}

// ---- TIFF ------------------------------------------------------------------------------------

const std::vector<std::pair<std::string, test::TiffCompression>> TiffCompressions = {
    { "none", test::TiffCompression::None },
    { "packbits", test::TiffCompression::PackBits },
    { "lzw", test::TiffCompression::Lzw },
    { "deflate", test::TiffCompression::Deflate },
    { "group3", test::TiffCompression::Group3 },
    { "group4", test::TiffCompression::Group4 },
};

// Crosses every page kind with the compressions it can take, then varies one layout option at a
// time on a few pages instead of crossing those as well, which keeps the number of files small.
void TiffSeeds(SeedFolder& seeds, const RasterImage& picture)
{
    using test::TiffKind;
    using test::TiffOptions;
    const std::vector<std::pair<std::string, TiffKind>> kinds = {
        { "min-is-white1", TiffKind::MinIsWhite1 },
        { "min-is-black1", TiffKind::MinIsBlack1 },
        { "grey4", TiffKind::Grey4 },
        { "grey8", TiffKind::Grey8 },
        { "grey16", TiffKind::Grey16 },
        { "min-is-white8", TiffKind::MinIsWhite8 },
        { "palette4", TiffKind::Palette4 },
        { "palette8", TiffKind::Palette8 },
        { "rgb8", TiffKind::Rgb8 },
        { "rgba8", TiffKind::Rgba8 },
        { "rgb16", TiffKind::Rgb16 },
        { "cmyk8", TiffKind::Cmyk8 },
    };
    // Going through SeedFolder::Add keeps these pages available to the later steps; CommandSeeds
    // picks two of them by the names put together here.
    auto add = [&](const std::string& name, const TiffOptions& options) {
        seeds.Add("tiff", "tiff-" + name + ".tif", test::TiffFile(picture, options));
    };
    // Twelve kinds with four general compressions, and the two bilevel kinds with both fax codes
    // as well: 48 + 4 = 52 files.
    for (const auto& [kindName, kind] : kinds) {
        const bool bilevel = kind == TiffKind::MinIsWhite1 || kind == TiffKind::MinIsBlack1;
        for (const auto& [compressionName, compression] : TiffCompressions) {
            const bool fax = compression == test::TiffCompression::Group3
                || compression == test::TiffCompression::Group4;
            // The fax codes describe runs of black and white only, so pages with more than one bit
            // a sample cannot use them.
            if (fax && !bilevel)
                continue;
            TiffOptions options;
            options.Kind = kind;
            options.Compression = compression;
            add(kindName + "-" + compressionName, options);
        }
    }
    // One options object is reused for the four JPEG pages. Each setting is put back to 0 before
    // the next one is tried, so that strips and tiles are never asked for together.
    TiffOptions jpeg;
    jpeg.Kind = TiffKind::YCbCrJpeg;
    add("ycbcr-jpeg", jpeg);
    // The RGBA road in strips of JPEG data, in tiles, and upside down.
    jpeg.RowsPerStrip = 8;
    add("ycbcr-jpeg-strips", jpeg);
    jpeg.RowsPerStrip = 0;
    // TIFF tiles must measure a multiple of 16; the 48 by 32 picture divides into 3 by 2 whole
    // tiles.
    jpeg.TileSize = 16;
    add("ycbcr-jpeg-tiles", jpeg);
    jpeg.TileSize = 0;
    // Orientation 4 says that the first stored row is the bottom one.
    jpeg.Orientation = 4;
    add("ycbcr-jpeg-bottom-up", jpeg);

    // Strips, tiles, fill order, pages, resolution and alpha, on a bilevel and a colour page.
    for (const auto& [kindName, kind, compression] :
        std::vector<std::tuple<std::string, TiffKind, test::TiffCompression>> {
            { "min-is-white1", TiffKind::MinIsWhite1, test::TiffCompression::Group4 },
            { "rgb8", TiffKind::Rgb8, test::TiffCompression::Lzw },
        }) {
        // Every variant below starts from a fresh copy of this base, so each file differs from it
        // in its one feature.
        TiffOptions base;
        base.Kind = kind;
        base.Compression = compression;
        TiffOptions strips = base;
        // One row a strip, which makes 32 strips, each compressed on its own.
        strips.RowsPerStrip = 1;
        add(kindName + "-row-strips", strips);
        TiffOptions tiles = base;
        tiles.TileSize = 16;
        add(kindName + "-tiles", tiles);
        TiffOptions pages = base;
        pages.Pages = 3;
        add(kindName + "-three-pages", pages);
        TiffOptions reversed = base;
        reversed.LeastSignificantBitFirst = true;
        add(kindName + "-lsb-first", reversed);
        for (std::uint16_t unit : std::initializer_list<std::uint16_t> { 1, 2, 3 }) {
            TiffOptions resolution = base;
            // Unit 1 names no unit, 2 is the inch and 3 the centimetre. 118.11 per centimetre is
            // 300 per inch, so units 2 and 3 describe the same density.
            resolution.Resolution = unit == 3 ? 118.11f : 300.0f;
            resolution.ResolutionUnit = unit;
            add(kindName + "-resolution-unit" + std::to_string(unit), resolution);
        }
    }
    TiffOptions alpha;
    alpha.Kind = TiffKind::Rgba8;
    // One alpha value for each pixel, row by row. As 37 is odd, any 256 pixels in a row run
    // through all 256 values; pixel 7 gets 259 - 256 = 3.
    for (std::int32_t i = 0; i < picture.Width() * picture.Height(); ++i)
        alpha.Alpha.push_back(static_cast<std::uint8_t>(i * 37));
    add("rgba8-alpha", alpha);
}

// A TIFF page that the tests' writer does not make, written with libtiff straight to `path`.
struct DirectTiff {
    // The pages in DirectTiffSeeds are filled in by position, so a field added or moved here
    // shifts the values of those lists. Fields left out there keep the defaults below.
    std::string Name;
    std::uint16_t BitsPerSample = 8;
    std::uint16_t SamplesPerPixel = 1;
    std::uint16_t Photometric = PHOTOMETRIC_MINISBLACK;
    std::uint16_t Compression = COMPRESSION_NONE;
    // 1 is no prediction; 2 stores each sample as the difference from its neighbour on the left.
    std::uint16_t Predictor = 1;
    bool Alpha = false; // the last sample is unassociated alpha
};

// The samples of one pixel for the page: its grey level (or palette index) first, then a or b
// at 0 and alpha opaque.
std::vector<std::uint32_t> Samples(const DirectTiff& page, std::int32_t colour)
{
    // The largest value a sample can hold: 3 at 2 bits, 255 at 8, 65535 at 16.
    const std::uint32_t top = (1u << page.BitsPerSample) - 1;
    // Scales the low byte from 0..255 to 0..top, rounding to the nearest. Mid grey at 2 bits gives
    // (128 * 3 + 127) / 255 = 2.
    std::uint32_t first = ((colour & 0xFF) * top + 127) / 255;
    if (page.Photometric == PHOTOMETRIC_PALETTE) {
        // The indices follow the order of the colour map in WriteDirectTiff: black, red, blue,
        // white. Colours other than the first three take the white entry. At 1 bit the index is
        // capped at 1, so everything but black takes the red entry.
        first = std::min(colour == Black ? 0u : colour == Red ? 1u : colour == Blue ? 2u : 3u, top);
    }
    std::vector<std::uint32_t> samples { first };
    // Fills up to the page's sample count: an 8-bit grey page with alpha gets { grey, 255 }, while
    // three-sample pages get the first value and two zeros.
    while (samples.size() < page.SamplesPerPixel)
        samples.push_back(page.Alpha && samples.size() + 1 == page.SamplesPerPixel ? top : 0);
    return samples;
}

// Writes one page as a single strip of contiguous samples. Throws std::runtime_error when the file
// cannot be opened or a row cannot be written.
void WriteDirectTiff(
    const std::filesystem::path& path, const RasterImage& picture, const DirectTiff& page)
{
    TIFF* tiff = TIFFOpen(path.c_str(), "w");
    if (!tiff)
        throw std::runtime_error("cannot write " + path.string());
    const auto width = static_cast<std::uint32_t>(picture.Width());
    const auto height = static_cast<std::uint32_t>(picture.Height());
    // All tags are set before the first row, because libtiff settles the strip layout and the
    // codec when writing begins.
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, page.BitsPerSample);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, page.SamplesPerPixel);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, page.Photometric);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, page.Compression);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, height);
    // Must come after the compression: the predictor tag belongs to the LZW and Deflate codecs,
    // and libtiff knows it only once one of them is chosen.
    if (page.Predictor != 1)
        TIFFSetField(tiff, TIFFTAG_PREDICTOR, page.Predictor);
    // Declares what the additional sample means; the photometric tag covers just the grey one.
    if (page.Alpha) {
        const std::uint16_t extra[] = { EXTRASAMPLE_UNASSALPHA };
        TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, 1, extra);
    }
    std::vector<std::uint16_t> red, green, blue;
    if (page.Photometric == PHOTOMETRIC_PALETTE) {
        // Black, red, blue and white, then black for the rest of the table.
        red = { 0, 65535, 0, 65535 };
        green = { 0, 0, 0, 65535 };
        blue = { 0, 0, 65535, 65535 };
        // libtiff reads 2^bits entries from each of the three tables, so they must have exactly
        // that length: four at 2 bits, and at 1 bit cut down to black and red.
        const std::size_t entries = std::size_t { 1 } << page.BitsPerSample;
        red.resize(entries);
        green.resize(entries);
        blue.resize(entries);
        TIFFSetField(tiff, TIFFTAG_COLORMAP, red.data(), green.data(), blue.data());
    }
    // Rounded up to whole bytes: 48 pixels of one 2-bit sample take 12 bytes, and of two 16-bit
    // samples 192.
    const std::size_t rowBytes
        = (std::size_t { width } * page.BitsPerSample * page.SamplesPerPixel + 7) / 8;
    for (std::uint32_t y = 0; y < height; ++y) {
        // Starts at zero for every row, since the packing below only sets bits and never clears
        // them.
        std::vector<std::uint8_t> row(rowBytes, 0);
        // The position in the row, counted in bits for every depth, so that one counter serves
        // packed and 16-bit samples.
        std::size_t bit = 0;
        for (std::uint32_t x = 0; x < width; ++x)
            for (std::uint32_t sample : Samples(page,
                     picture.GetPixels(
                         static_cast<std::int32_t>(x), static_cast<std::int32_t>(y)))) {
                if (page.BitsPerSample == 16) {
                    const auto value = static_cast<std::uint16_t>(sample);
                    std::memcpy(row.data() + bit / 8, &value, 2); // libtiff writes native order
                } else {
                    // Packs the sample from its highest bit down, filling each byte from the left.
                    // The value 2 at bit position 2 sets 0x80 >> 2 = 0x20 and leaves the next bit
                    // clear. The loop moves `bit` on by itself, hence the `continue` past the step
                    // of 16 below.
                    for (int b = page.BitsPerSample - 1; b >= 0; --b, ++bit)
                        if (sample >> b & 1)
                            row[bit / 8] |= static_cast<std::uint8_t>(0x80 >> (bit % 8));
                    continue;
                }
                bit += 16;
            }
        // Rows go in order from the top, as a compressed strip cannot be written out of order. The
        // handle is closed before the throw because no destructor would do it.
        if (TIFFWriteScanline(tiff, row.data(), y, 0) < 0) {
            TIFFClose(tiff);
            throw std::runtime_error("cannot write " + path.string());
        }
    }
    // Closing writes out the last data and the page's directory, without which the file could not
    // be read.
    TIFFClose(tiff);
}

// Writes the pages by path, so their bytes do not enter SeedFolder's list and the steps that build
// on ReaderFiles do not see them.
void DirectTiffSeeds(SeedFolder& seeds, const RasterImage& picture)
{
    std::vector<DirectTiff> pages = {
        { "grey2", 2, 1, PHOTOMETRIC_MINISBLACK },
        { "min-is-white2", 2, 1, PHOTOMETRIC_MINISWHITE },
        { "palette2", 2, 1, PHOTOMETRIC_PALETTE },
        { "palette1", 1, 1, PHOTOMETRIC_PALETTE },
        { "grey-alpha8", 8, 2, PHOTOMETRIC_MINISBLACK, COMPRESSION_NONE, 1, true },
        { "grey-alpha16", 16, 2, PHOTOMETRIC_MINISBLACK, COMPRESSION_NONE, 1, true },
        { "cielab8", 8, 3, PHOTOMETRIC_CIELAB },
        { "grey8-lzw-predictor", 8, 1, PHOTOMETRIC_MINISBLACK, COMPRESSION_LZW, 2 },
        { "grey16-deflate-predictor", 16, 1, PHOTOMETRIC_MINISBLACK, COMPRESSION_ADOBE_DEFLATE, 2 },
        { "grey2-packbits", 2, 1, PHOTOMETRIC_MINISBLACK, COMPRESSION_PACKBITS },
    };
    // The codecs this libtiff was built with beyond the writer's own.
    for (const auto& [name, codec] :
        std::vector<std::pair<std::string, std::uint16_t>> { { "zstd", COMPRESSION_ZSTD },
            { "lzma", COMPRESSION_LZMA }, { "old-deflate", COMPRESSION_DEFLATE } }) {
        // Which codecs exist depends on how libtiff was built, so the set of seed files can differ
        // between machines. Asking first avoids a write that would throw and end the whole
        // program.
        if (!TIFFIsCODECConfigured(codec))
            continue;
        // Each codec gets a page of whole bytes and one of packed samples.
        pages.push_back({ "grey8-" + name, 8, 1, PHOTOMETRIC_MINISBLACK, codec });
        pages.push_back({ "grey2-" + name, 2, 1, PHOTOMETRIC_MINISBLACK, codec });
    }
    // WebP takes colour pages only.
    if (TIFFIsCODECConfigured(COMPRESSION_WEBP))
        pages.push_back({ "rgb8-webp", 8, 3, PHOTOMETRIC_RGB, COMPRESSION_WEBP });
    for (const DirectTiff& page : pages) {
        // The name has the same form as those in TiffSeeds and must not repeat one of them, or the
        // earlier file would be overwritten.
        WriteDirectTiff(seeds.Folder("tiff") / ("tiff-" + page.Name + ".tif"), picture, page);
        seeds.Counted();
    }
}

// ---- PNG, JPEG, GIF, Netpbm ------------------------------------------------------------------

void PngSeeds(SeedFolder& seeds, const RasterImage& picture)
{
    using test::PngKind;
    using test::PngOptions;
    // A palette of 1 bit has room for two colours and one of 2 bits for four, fewer than the
    // picture has, so those depths need a reduced copy.
    const RasterImage twoColours = Reduced(picture, { Black, White });
    const RasterImage fourColours = Reduced(picture, { Black, White, Red, Blue });
    const std::vector<std::tuple<std::string, PngKind, int>> kinds = {
        { "grey1", PngKind::Grey, 1 },
        { "grey2", PngKind::Grey, 2 },
        { "grey4", PngKind::Grey, 4 },
        { "grey8", PngKind::Grey, 8 },
        { "grey16", PngKind::Grey, 16 },
        { "grey-alpha8", PngKind::GreyAlpha, 8 },
        { "grey-alpha16", PngKind::GreyAlpha, 16 },
        { "palette1", PngKind::Palette, 1 },
        { "palette2", PngKind::Palette, 2 },
        { "palette4", PngKind::Palette, 4 },
        { "palette8", PngKind::Palette, 8 },
        { "rgb8", PngKind::Rgb, 8 },
        { "rgb16", PngKind::Rgb, 16 },
        { "rgba8", PngKind::Rgba, 8 },
        { "rgba16", PngKind::Rgba, 16 },
    };
    // Returns a reference, so no picture is copied; the reduced ones live until the end of the
    // function. Only the palette kinds have to limit their colours.
    auto source = [&](PngKind kind, int depth) -> const RasterImage& {
        if (kind != PngKind::Palette)
            return picture;
        return depth == 1 ? twoColours : depth == 2 ? fourColours : picture;
    };
    // Fifteen kinds, each plain and interlaced, make 30 files.
    for (const auto& [name, kind, depth] : kinds)
        for (bool interlaced : { false, true }) {
            PngOptions options;
            options.Kind = kind;
            options.BitDepth = depth;
            options.Interlaced = interlaced;
            seeds.Add("png", "png-" + name + (interlaced ? "-interlaced" : "") + ".png",
                test::PngFile(source(kind, depth), options));
        }
    // One value a pixel, shared by both translucent files. The cast wraps it into a byte: pixel 5
    // gets 265 - 256 = 9.
    std::vector<std::uint8_t> alpha;
    for (std::int32_t i = 0; i < picture.Width() * picture.Height(); ++i)
        alpha.push_back(static_cast<std::uint8_t>(i * 53));
    PngOptions greyAlpha;
    greyAlpha.Kind = PngKind::GreyAlpha;
    greyAlpha.Alpha = alpha;
    seeds.Add("png", "png-grey-alpha8-translucent.png", test::PngFile(picture, greyAlpha));
    PngOptions rgba;
    rgba.Kind = PngKind::Rgba;
    rgba.Alpha = alpha;
    seeds.Add("png", "png-rgba8-translucent.png", test::PngFile(picture, rgba));
    PngOptions transparentGrey;
    transparentGrey.BitDepth = 1;
    // Level 0 is black in a 1-bit grey picture, so the ink itself is what the file marks as
    // transparent.
    transparentGrey.TransparentGrey = 0;
    seeds.Add("png", "png-grey1-transparent.png", test::PngFile(twoColours, transparentGrey));
    PngOptions paletteAlpha;
    paletteAlpha.Kind = PngKind::Palette;
    paletteAlpha.BitDepth = 4;
    // Three values instead of one a pixel: in a palette PNG they belong to the first entries, here
    // transparent, opaque and half, and the entries after them count as opaque.
    paletteAlpha.Alpha = { 0, 255, 128 };
    seeds.Add("png", "png-palette4-trns.png", test::PngFile(picture, paletteAlpha));
    PngOptions dense;
    // 11811 pixels a metre is 300 an inch.
    dense.PixelsPerMetre = 11811;
    seeds.Add("png", "png-grey8-phys.png", test::PngFile(picture, dense));
}

void JpegSeeds(SeedFolder& seeds, const RasterImage& picture)
{
    using test::JpegKind;
    using test::JpegOptions;
    // `change` runs after the kind is set and before the file is written, so each line below
    // states only what differs from the writer's defaults.
    auto add = [&](const std::string& name, JpegKind kind, auto change) {
        JpegOptions options;
        options.Kind = kind;
        change(options);
        seeds.Add("jpeg", "jpeg-" + name + ".jpg", test::JpegFile(picture, options));
    };
    auto none = [](JpegOptions&) {};
    add("grey", JpegKind::Grey, none);
    add("rgb", JpegKind::Rgb, none);
    add("cmyk-adobe", JpegKind::Cmyk, none);
    add("cmyk-plain", JpegKind::Cmyk, [](JpegOptions& o) { o.AdobeMarker = false; });
    add("grey-progressive", JpegKind::Grey, [](JpegOptions& o) { o.Progressive = true; });
    add("rgb-progressive", JpegKind::Rgb, [](JpegOptions& o) { o.Progressive = true; });
    add("rgb-quality30", JpegKind::Rgb, [](JpegOptions& o) { o.Quality = 30; });
    add("grey-arithmetic", JpegKind::Grey, [](JpegOptions& o) { o.Arithmetic = true; });
    // Progressive and arithmetic coding together, on four components, take a decoder road that
    // neither option reaches alone.
    add("cmyk-progressive-arithmetic", JpegKind::Cmyk, [](JpegOptions& o) {
        o.Progressive = true;
        o.Arithmetic = true;
    });
    add("grey-300dpi", JpegKind::Grey, [](JpegOptions& o) {
        // Unit 1 is the inch and unit 2, used below, the centimetre; 118 a centimetre is just
        // under 300 an inch.
        o.DensityUnit = 1;
        o.Density = 300;
    });
    add("rgb-118dpcm", JpegKind::Rgb, [](JpegOptions& o) {
        o.DensityUnit = 2;
        o.Density = 118;
    });
}

void GifSeeds(SeedFolder& seeds, const RasterImage& picture)
{
    using test::GifOptions;
    // Works as the helper in JpegSeeds does: default options, one change, one file.
    auto add = [&](const std::string& name, auto change) {
        GifOptions options;
        change(options);
        seeds.Add("gif", "gif-" + name + ".gif", test::GifFile(picture, options));
    };
    add("plain", [](GifOptions&) {});
    add("interlaced", [](GifOptions& o) { o.Interlaced = true; });
    // An index into the colour table, so the second entry becomes the transparent one.
    add("transparent", [](GifOptions& o) { o.TransparentIndex = 1; });
    add("two-frames", [](GifOptions& o) { o.SecondFrame = true; });
    add("local-colour-table", [](GifOptions& o) { o.LocalColourTable = true; });
    seeds.Add("gif", "gif-two-colours.gif", test::GifFile(Reduced(picture, { Black, White })));
}

void NetpbmSeeds(SeedFolder& seeds, const RasterImage& picture)
{
    // P1 writes its pixels as text and P4 packs them eight to a byte, so the two take different
    // parsing roads.
    seeds.Add("netpbm", "pbm-p1.pbm", test::NetpbmFile(picture, 1));
    seeds.Add("netpbm", "pbm-p4.pbm", test::NetpbmFile(picture, 4));
    seeds.Add("netpbm", "pbm-p1-comment.pbm", test::NetpbmFile(picture, 1, 1, "scanned"));
    // Kinds 2 and 3 are grey and colour as text, 5 and 6 the same in binary. In binary a sample
    // takes two bytes once the maximum passes 255, so 255 and 1000 lie on the two sides of that
    // change, while 1, 15 and 1000 need scaling to 8 bits. Four kinds with five maxima make 20
    // files.
    for (int kind : { 2, 3, 5, 6 })
        for (std::uint32_t maxValue : { 1u, 15u, 255u, 1000u, 65535u })
            seeds.Add("netpbm",
                "pnm-p" + std::to_string(kind) + "-max" + std::to_string(maxValue) + ".pnm",
                test::NetpbmFile(picture, kind, maxValue));
    seeds.Add("netpbm", "pgm-p5-comment.pgm", test::NetpbmFile(picture, 5, 255, "a comment"));
}

// The control bytes must come first: the targets take them off the front and treat the rest as the
// file.
Bytes Prefixed(std::initializer_list<std::uint8_t> control, const Bytes& file)
{
    Bytes bytes(control);
    bytes.insert(bytes.end(), file.begin(), file.end());
    return bytes;
}

// Every reader's files behind the four bytes that say how the source behaves: as it should, in
// windows of 7 bytes, and in one of the ways it may not, in turn.
void SourcesSeeds(SeedFolder& seeds)
{
    // A copy, not a reference, because each Add in the loop appends to the list it came from.
    const std::vector<SeedFolder::File> files = seeds.ReaderFiles();
    std::uint8_t misbehaviour = 1;
    for (const SeedFolder::File& file : files) {
        seeds.Add("sources", "behaves-" + file.name, Prefixed({ 0, 0, 6, 0 }, file.bytes));
        seeds.Add("sources", "misbehaves-" + file.name,
            Prefixed({ misbehaviour, 128, 3, 3 }, file.bytes));
        // Runs 1, 2, 3, 4 and back to 1 from file to file, never reaching the 0 that the
        // well-behaved seeds carry.
        misbehaviour = static_cast<std::uint8_t>(misbehaviour % 4 + 1);
    }
}

// The choices of bitmaps of every header size, depth and compression the builder names first, 16
// by 8 pixels bottom-up with the usual masks and a full palette, their pixels from a fixed run
// of numbers.
void BitmapRoadsSeeds(SeedFolder& seeds)
{
    // A generator of its own, so these files do not change when SeedPicture does.
    std::mt19937 rng(52);
    // Seven headers, six depths and four compressions make 168 files.
    for (std::uint8_t header = 0; header < 7; ++header)
        for (std::uint8_t depth = 0; depth < 6; ++depth)
            for (const std::uint8_t compression : { std::uint8_t { 0 }, std::uint8_t { 2 },
                     std::uint8_t { 3 }, std::uint8_t { 4 } }) {
                Bytes choices = { header, depth, compression, 16, 8, 1, 1, 0, 0 };
                // Nine chosen bytes are followed by 600 from the generator, of which the cast
                // keeps the low byte.
                for (int i = 0; i < 600; ++i)
                    choices.push_back(static_cast<std::uint8_t>(rng()));
                seeds.Add("bitmap_roads",
                    "bitmap-" + std::to_string(header) + "-" + std::to_string(depth) + "-"
                        + std::to_string(compression),
                    choices);
            }
}

// A few small pictures of each format, each with the options of the command's first byte: no
// cleanup or one iteration, a threshold of 128 or chosen, a preview, DXF or JWC.
void CommandSeeds(SeedFolder& seeds)
{
    // These must match the names given by the functions above to the letter; a seed renamed there
    // would drop out here without any message.
    const std::vector<std::string> names = { "bmp-1-header40.bmp", "bmp-rle8.bmp",
        "bmp-24-header40.bmp", "tiff-min-is-white1-group4.tif", "tiff-ycbcr-jpeg.tif",
        "png-grey8.png", "jpeg-grey.jpg", "gif-plain.gif", "pbm-p4.pbm" };
    // Bit 0 is the cleanup iteration, bits 1 and 2 the threshold, bit 3 the preview and bits 4 and
    // 5 the format. 0x2B therefore means one iteration, the threshold from the second byte, a
    // preview and JWC; 0x05 means one iteration with the automatic threshold and text output.
    const std::uint8_t options[] = { 0x00, 0x01, 0x02, 0x05, 0x08, 0x19, 0x20, 0x2B };
    for (const SeedFolder::File& file : seeds.ReaderFiles()) {
        if (std::find(names.begin(), names.end(), file.name) == names.end())
            continue;
        for (const std::uint8_t option : options)
            seeds.Add("command", std::to_string(option) + "-" + file.name,
                Prefixed({ option, 128 }, file.bytes));
    }
}

} // namespace

// Returns 2 for a wrong command line, 1 when something could not be written and 0 otherwise. Files
// written before a failure stay in the folder.
int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    // The handler is global to libtiff, so it is set once, before any page is written, and
    // silences every other warning as well.
    TIFFSetWarningHandler(nullptr); // the legacy Deflate identifier is written on purpose
    try {
        SeedFolder seeds(argv[1]);
        // One picture serves all the formats drawn from it, so their seeds differ in encoding
        // rather than in content.
        const RasterImage picture = SeedPicture();
        // The bitmap readers of the registry's two entries and of the cleanup road take the same
        // files.
        for (const auto& [name, bytes] : BitmapSeeds(picture))
            for (const char* target : { "bitmap", "raster_image", "cleanup" })
                seeds.Add(target, name, bytes);
        TiffSeeds(seeds, picture);
        DirectTiffSeeds(seeds, picture);
        PngSeeds(seeds, picture);
        JpegSeeds(seeds, picture);
        GifSeeds(seeds, picture);
        NetpbmSeeds(seeds, picture);
        // One and three images, each as bitmaps and as PNG: four files.
        for (int images : { 1, 3 })
            for (bool png : { false, true })
                seeds.Add("icon",
                    "icon-" + std::to_string(images) + (png ? "-png" : "-bitmap") + ".ico",
                    test::IconFile(images, png));
        seeds.Add("metafile", "wmf-placeable.wmf", test::WindowsMetafile(true));
        seeds.Add("metafile", "wmf-plain.wmf", test::WindowsMetafile(false));
        seeds.Add("metafile", "emf.emf", test::EnhancedMetafile());
        // These two draw on the files collected so far, so they must stay after the reader seeds
        // above; a reader's seeds added below them would be missing from both targets.
        CommandSeeds(seeds);
        SourcesSeeds(seeds);
        BitmapRoadsSeeds(seeds);
        // The total includes the pages that libtiff wrote directly.
        std::printf("%d seed files in %s\n", seeds.Count(), argv[1]);
    } catch (const std::exception& error) {
        // File system errors and the failures thrown by WriteDirectTiff both derive from
        // std::exception and end up here.
        std::fprintf(stderr, "make_seeds: %s\n", error.what());
        return 1;
    }
    return 0;
}
