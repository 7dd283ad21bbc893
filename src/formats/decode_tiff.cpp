#include "formats/decode_tiff.h"

#include "common/error.h"
#include "raster/picture_limits.h"

#include <tiffio.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace rastrel {
namespace {

    constexpr std::string_view Format = "TIFF picture";

    // The samples a pixel may have: one, three or four colour samples and a few extra ones such
    // as alpha. More give the picture nothing and only lengthen the rows of samples.
    constexpr std::uint16_t MaxSamplesPerPixel = 16;
    // The widest pixel of the layouts read row by row: every sample at 16 bits.
    constexpr std::uint64_t LargestPixelBytes = 2 * MaxSamplesPerPixel;

    // libtiff reads the file through the source, a range at a time: the directory, then the
    // strips or tiles as the rows need them. The bytes are never mapped, so a file on disk is not
    // read whole and the same errors come from a file and from memory.
    struct Source {
        ByteSource* bytes;
        std::uint64_t position;
        // A read error of the source, which must not unwind through libtiff's C frames; it is
        // thrown again once libtiff has given up.
        std::exception_ptr failure;
    };

    tmsize_t ReadBytes(thandle_t handle, void* buffer, tmsize_t count)
    {
        auto* source = static_cast<Source*>(handle);
        if (count <= 0 || source->position >= source->bytes->Size())
            return 0;
        try {
            const std::size_t n = source->bytes->ReadAt(source->position,
                { static_cast<std::uint8_t*>(buffer), static_cast<std::size_t>(count) });
            source->position += n;
            return static_cast<tmsize_t>(n);
        } catch (...) {
            if (!source->failure)
                source->failure = std::current_exception();
            return -1;
        }
    }

    tmsize_t WriteBytes(thandle_t, void*, tmsize_t) { return 0; }

    toff_t Seek(thandle_t handle, toff_t offset, int whence)
    {
        auto* source = static_cast<Source*>(handle);
        const std::uint64_t base = whence == SEEK_CUR ? source->position
            : whence == SEEK_END                      ? source->bytes->Size()
                                                      : 0;
        // Offsets past the end are allowed; reads there simply return nothing.
        source->position = base + offset;
        return source->position;
    }

    int Close(thandle_t) { return 0; }

    toff_t Size(thandle_t handle) { return static_cast<Source*>(handle)->bytes->Size(); }

    // Refused, so that libtiff reads through ReadBytes.
    int Map(thandle_t, void**, toff_t*) { return 0; }

    void Unmap(thandle_t, void*, toff_t) { }

    // The first error libtiff reports, kept as text instead of being printed.
    struct Diagnostics {
        char text[512] = {};
        bool failed = false;
    };

    constexpr std::string_view FileName = "picture";

    int RecordError(TIFF*, void* user, const char* module, const char* format, va_list arguments)
    {
        auto* diagnostics = static_cast<Diagnostics*>(user);
        if (!diagnostics->failed) {
            std::vsnprintf(diagnostics->text, sizeof diagnostics->text, format, arguments);
            diagnostics->failed = true;
            // Read from a mapping, a directory outside the file is reported without the file's
            // name; read through the source, with it. The first words are kept.
            const std::string prefix = std::string(FileName) + ": ";
            if (module && std::string_view(module) == "TIFFFetchDirectory"
                && std::string_view(diagnostics->text).starts_with(prefix))
                std::memmove(diagnostics->text, diagnostics->text + prefix.size(),
                    std::strlen(diagnostics->text) - prefix.size() + 1);
        }
        return 1;
    }

    // Warnings (unknown tags and the like) do not make a page unreadable.
    int IgnoreWarning(TIFF*, void*, const char*, const char*, va_list) { return 1; }

    // An open file, read-only. Not movable: libtiff keeps the addresses.
    class Tiff {
    public:
        explicit Tiff(ByteSource& file)
            : source_ { &file, 0, nullptr }
        {
            static std::once_flag silenced;
            // Messages that come without a file would otherwise go to stderr.
            std::call_once(silenced, [] {
                TIFFSetErrorHandler(nullptr);
                TIFFSetWarningHandler(nullptr);
            });
            TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
            TIFFOpenOptionsSetErrorHandlerExtR(options, RecordError, &diagnostics_);
            TIFFOpenOptionsSetWarningHandlerExtR(options, IgnoreWarning, nullptr);
            TIFFOpenOptionsSetMaxSingleMemAlloc(options, static_cast<tmsize_t>(MaxPixelBytes));
            tiff_ = TIFFClientOpenExt(FileName.data(), "rm", &source_, ReadBytes, WriteBytes, Seek,
                Close, Size, Map, Unmap, options);
            TIFFOpenOptionsFree(options);
            if (!tiff_)
                Fail("no readable first page");
        }
        Tiff(const Tiff&) = delete;
        Tiff& operator=(const Tiff&) = delete;
        ~Tiff()
        {
            if (tiff_)
                TIFFClose(tiff_);
        }

        TIFF* Get() const { return tiff_; }

        [[noreturn]] void Fail(std::string_view fallback) const
        {
            if (source_.failure)
                std::rethrow_exception(source_.failure);
            BadPicture(
                Format, diagnostics_.failed ? std::string_view(diagnostics_.text) : fallback);
        }

        // libtiff fails a strip or tile that does not lie inside the file before reading it
        // when the file is mapped, and after reading what there is when it is not, with other
        // texts. These give the first, so that a cut file fails in the same words however it is
        // read. A strip whose byte count libtiff refuses or limits is left to libtiff, which says
        // so in the same words either way.
        void CheckStripInFile(std::uint32_t strip) const
        {
            std::uint64_t count = 0;
            std::uint64_t offset = 0;
            if (!Measured(strip, TIFFStripSize64(tiff_), count, offset))
                return;
            const std::uint64_t size = source_.bytes->Size();
            if (count > size || offset > size - count)
                BadPicture(Format,
                    "Read error on strip " + std::to_string(strip) + "; got "
                        + std::to_string(size - offset) + " bytes, expected "
                        + std::to_string(count));
        }

        // A mapped file fails such a tile without a word.
        void CheckTileInFile(std::uint32_t tile, std::string_view fallback) const
        {
            std::uint64_t count = 0;
            std::uint64_t offset = 0;
            if (!Measured(tile, TIFFTileSize64(tiff_), count, offset))
                return;
            const std::uint64_t size = source_.bytes->Size();
            if (count > size || offset > size - count)
                Fail(fallback);
        }

        // libtiff reports some damage (a bad code word in fax data) and still returns success.
        void Check() const
        {
            if (diagnostics_.failed || source_.failure)
                Fail({});
        }

    private:
        // The byte count and offset of a strip or tile when libtiff would take the count as it
        // is (above 0, and not far beyond what the decoded strip could need).
        bool Measured(std::uint32_t strile, std::uint64_t decodedSize, std::uint64_t& count,
            std::uint64_t& offset) const
        {
            count = TIFFGetStrileByteCount(tiff_, strile);
            offset = TIFFGetStrileOffset(tiff_, strile);
            if (count == 0 || count > static_cast<std::uint64_t>(INT64_MAX))
                return false;
            if (count > (1u << 20) && decodedSize != 0 && (count - 4096) / 10 > decodedSize)
                return false;
            return true;
        }

        Source source_;
        Diagnostics diagnostics_;
        TIFF* tiff_ = nullptr;
    };

    // How a page's samples become raster pixels.
    enum class Road {
        Grey, // one sample (and perhaps alpha) per pixel, bilevel included
        Palette, // one index per pixel
        Rgb, // red, green, blue (and perhaps alpha), 8 or 16 bits
        Cmyk, // cyan, magenta, yellow, black at 8 bits
        General, // libtiff's own conversion to RGBA: YCbCr, JPEG, odd depths, tiled planes
    };

    enum class Alpha {
        None,
        Associated,
        Unassociated,
        // As libtiff's RGBA conversion lays unassociated alpha over white: the colour is first
        // multiplied by the alpha, rounded, then composed as associated alpha. Pages whose
        // sample planes are stored apart went through that conversion and keep its colours.
        UnassociatedRounded,
    };

    struct Page {
        std::uint32_t width = 0;
        std::uint32_t height = 0;
        std::uint16_t bitsPerSample = 1;
        std::uint16_t samplesPerPixel = 1;
        std::uint16_t photometric = PHOTOMETRIC_MINISWHITE;
        Alpha alpha = Alpha::None;
        bool tiled = false;
        // The samples are stored in planes, one per sample, each read a row at a time; the rows
        // are interleaved and converted as if stored together.
        bool separate = false;
        Road road = Road::General;
        int bitCount = 24; // of the decoded raster
        std::optional<Resolution> dpi;
    };

    std::optional<Resolution> PageResolution(TIFF* tiff)
    {
        float x = 0;
        float y = 0;
        std::uint16_t unit = RESUNIT_INCH;
        if (!TIFFGetField(tiff, TIFFTAG_XRESOLUTION, &x))
            return std::nullopt;
        if (!TIFFGetField(tiff, TIFFTAG_YRESOLUTION, &y))
            y = x;
        TIFFGetFieldDefaulted(tiff, TIFFTAG_RESOLUTIONUNIT, &unit);
        if (unit == RESUNIT_INCH)
            return ResolutionFromDensity(x, y, DensityUnit::Inch, 0);
        if (unit == RESUNIT_CENTIMETER)
            return ResolutionFromDensity(x, y, DensityUnit::Centimetre, 0.01);
        return std::nullopt; // RESUNIT_NONE: an aspect ratio only
    }

    Alpha AlphaOf(TIFF* tiff, int colourSamples, std::uint16_t samplesPerPixel)
    {
        std::uint16_t count = 0;
        std::uint16_t* types = nullptr;
        if (samplesPerPixel <= colourSamples
            || !TIFFGetFieldDefaulted(tiff, TIFFTAG_EXTRASAMPLES, &count, &types) || count == 0)
            return Alpha::None;
        if (types[0] == EXTRASAMPLE_ASSOCALPHA)
            return Alpha::Associated;
        if (types[0] == EXTRASAMPLE_UNASSALPHA)
            return Alpha::Unassociated;
        return Alpha::None;
    }

    // Alpha as libtiff's RGBA conversion reads it for RGB: unspecified extra samples and a
    // fourth sample without ExtraSamples count as associated alpha.
    Alpha RgbaAlphaOf(TIFF* tiff, std::uint16_t samplesPerPixel)
    {
        std::uint16_t count = 0;
        std::uint16_t* types = nullptr;
        TIFFGetFieldDefaulted(tiff, TIFFTAG_EXTRASAMPLES, &count, &types);
        if (count == 0)
            return samplesPerPixel == 4 ? Alpha::Associated : Alpha::None;
        switch (types[0]) {
        case EXTRASAMPLE_UNSPECIFIED:
            return samplesPerPixel > 3 ? Alpha::Associated : Alpha::None;
        case EXTRASAMPLE_ASSOCALPHA:
            return Alpha::Associated;
        case EXTRASAMPLE_UNASSALPHA:
            return Alpha::UnassociatedRounded;
        default:
            return Alpha::None;
        }
    }

    // Pages with their samples in planes were read through libtiff's RGBA conversion, which
    // reads strips of every plane at once. The layouts whose colours that conversion gives
    // exactly as computed here (RGB at 8 or 16 bits, CMYK at 8, stripped, top row first) are read
    // a row of each plane at a time instead; the rest keep the conversion.
    Road SeparateRoad(TIFF* tiff, Page& page)
    {
        std::uint16_t photometric = 0;
        std::uint16_t orientation = ORIENTATION_TOPLEFT;
        TIFFGetFieldDefaulted(tiff, TIFFTAG_ORIENTATION, &orientation);
        if (page.tiled || orientation != ORIENTATION_TOPLEFT
            || !TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &photometric))
            return Road::General;
        const unsigned bits = page.bitsPerSample;
        if (photometric == PHOTOMETRIC_RGB && page.samplesPerPixel >= 3
            && (bits == 8 || bits == 16)) {
            page.alpha = RgbaAlphaOf(tiff, page.samplesPerPixel);
            page.separate = true;
            return Road::Rgb;
        }
        if (photometric == PHOTOMETRIC_SEPARATED && page.samplesPerPixel == 4 && bits == 8) {
            std::uint16_t inkSet = INKSET_CMYK;
            TIFFGetFieldDefaulted(tiff, TIFFTAG_INKSET, &inkSet);
            if (inkSet != INKSET_CMYK)
                return Road::General;
            page.alpha = Alpha::None;
            page.separate = true;
            return Road::Cmyk;
        }
        return Road::General;
    }

    Road ChooseRoad(TIFF* tiff, Page& page)
    {
        std::uint16_t compression = COMPRESSION_NONE;
        std::uint16_t planar = PLANARCONFIG_CONTIG;
        TIFFGetFieldDefaulted(tiff, TIFFTAG_COMPRESSION, &compression);
        TIFFGetFieldDefaulted(tiff, TIFFTAG_PLANARCONFIG, &planar);
        const unsigned bits = page.bitsPerSample;
        const unsigned samples = page.samplesPerPixel;
        if (compression == COMPRESSION_JPEG || compression == COMPRESSION_OJPEG)
            return Road::General;
        if (planar == PLANARCONFIG_SEPARATE && samples > 1)
            return SeparateRoad(tiff, page);
        if (page.tiled) {
            // Tiles are copied into rows byte by byte, which needs whole bytes per tile row.
            std::uint32_t tileWidth = 0;
            TIFFGetField(tiff, TIFFTAG_TILEWIDTH, &tileWidth);
            if (static_cast<std::uint64_t>(tileWidth) * bits * samples % 8 != 0)
                return Road::General;
        }
        switch (page.photometric) {
        case PHOTOMETRIC_MINISWHITE:
        case PHOTOMETRIC_MINISBLACK:
            if (samples == 1 && (bits == 1 || bits == 2 || bits == 4 || bits == 8 || bits == 16))
                return Road::Grey;
            if (samples == 2 && page.alpha != Alpha::None && (bits == 8 || bits == 16))
                return Road::Grey;
            return Road::General;
        case PHOTOMETRIC_PALETTE:
            if (samples == 1 && (bits == 1 || bits == 2 || bits == 4 || bits == 8))
                return Road::Palette;
            return Road::General;
        case PHOTOMETRIC_RGB:
            return samples >= 3 && (bits == 8 || bits == 16) ? Road::Rgb : Road::General;
        case PHOTOMETRIC_SEPARATED: {
            std::uint16_t inkSet = INKSET_CMYK;
            TIFFGetFieldDefaulted(tiff, TIFFTAG_INKSET, &inkSet);
            return inkSet == INKSET_CMYK && samples == 4 && bits == 8 ? Road::Cmyk : Road::General;
        }
        default:
            return Road::General;
        }
    }

    int BitCountOf(const Page& page)
    {
        if (page.road != Road::Grey && page.road != Road::Palette)
            return 24;
        switch (page.bitsPerSample) {
        case 1:
            return page.samplesPerPixel == 1 ? 1 : 8;
        case 2:
        case 4:
            return 4;
        default:
            return 8;
        }
    }

    Page ReadPage(const Tiff& file)
    {
        TIFF* tiff = file.Get();
        Page page;
        if (!TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &page.width)
            || !TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &page.height))
            file.Fail("the page has no size");
        TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &page.bitsPerSample);
        TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &page.samplesPerPixel);
        if (page.samplesPerPixel > MaxSamplesPerPixel)
            BadPicture(Format,
                std::to_string(page.samplesPerPixel) + " samples per pixel (at most "
                    + std::to_string(MaxSamplesPerPixel) + " are read)");
        if (!TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &page.photometric)) {
            // Fax files often leave it out; white is zero there.
            page.photometric = page.samplesPerPixel >= 3 ? PHOTOMETRIC_RGB
                : page.bitsPerSample == 1                ? PHOTOMETRIC_MINISWHITE
                                                         : PHOTOMETRIC_MINISBLACK;
        }
        page.tiled = TIFFIsTiled(tiff) != 0;
        const int colourSamples = page.photometric == PHOTOMETRIC_RGB ? 3
            : page.photometric == PHOTOMETRIC_SEPARATED               ? 4
                                                                      : 1;
        page.alpha = AlphaOf(tiff, colourSamples, page.samplesPerPixel);
        page.road = ChooseRoad(tiff, page);
        page.bitCount = BitCountOf(page);
        page.dpi = PageResolution(tiff);
        file.Check();
        CheckedPictureBytes(page.width, page.height, page.bitCount, Format);
        return page;
    }

    // Rows in a strip, at least 1 and at most the page.
    std::uint32_t RowsPerStrip(TIFF* tiff, const Page& page)
    {
        std::uint32_t rows = 0;
        TIFFGetFieldDefaulted(tiff, TIFFTAG_ROWSPERSTRIP, &rows);
        return std::clamp<std::uint32_t>(rows, 1, page.height);
    }

    // Delivers the rows of a page's samples from the top, from strips or from tiles: libtiff
    // holds the strip it decodes, this a row of tiles.
    class SampleRows {
    public:
        SampleRows(const Tiff& file, const Page& page)
            : file_(file)
            , tiff_(file.Get())
            , height_(page.height)
            , tiled_(page.tiled)
        {
            const std::int64_t bytes = TIFFScanlineSize64(tiff_);
            if (bytes <= 0)
                file.Fail("the rows have no size");
            // Checked before the row buffers are allocated from it.
            if (static_cast<std::uint64_t>(bytes) > LargestPixelBytes * page.width)
                BadPicture(Format, "a row of samples is longer than its pixels can be");
            scanline_ = static_cast<std::size_t>(bytes);
            if (tiled_)
                PrepareTiles(page);
            else
                rowsPerStrip_ = RowsPerStrip(tiff_, page);
        }

        std::size_t ScanlineBytes() const { return scanline_; }

        // Fills `row` with ScanlineBytes() bytes of row y; y counts up from 0 one by one.
        void Read(std::uint32_t y, std::uint8_t* row)
        {
            if (!tiled_) {
                if (y % rowsPerStrip_ == 0)
                    file_.CheckStripInFile(TIFFComputeStrip(tiff_, y, 0));
                if (TIFFReadScanline(tiff_, row, y, 0) < 0)
                    file_.Fail("row " + std::to_string(y) + " cannot be read");
                file_.Check();
                return;
            }
            if (y % tileLength_ == 0)
                LoadBand(y);
            std::memcpy(row, band_.data() + (y % tileLength_) * scanline_, scanline_);
        }

    private:
        void PrepareTiles(const Page& page)
        {
            TIFFGetField(tiff_, TIFFTAG_TILEWIDTH, &tileWidth_);
            TIFFGetField(tiff_, TIFFTAG_TILELENGTH, &tileLength_);
            const std::int64_t tileBytes = TIFFTileSize64(tiff_);
            const std::int64_t tileRow = TIFFTileRowSize64(tiff_);
            if (tileWidth_ == 0 || tileLength_ == 0 || tileBytes <= 0 || tileRow <= 0)
                file_.Fail("the tiles have no size");
            tileRowBytes_ = static_cast<std::size_t>(tileRow);
            CheckedPictureBytes(
                tileWidth_, tileLength_, page.bitsPerSample * page.samplesPerPixel, "TIFF tile");
            CheckedPictureBytes(page.width, tileLength_, page.bitsPerSample * page.samplesPerPixel,
                "TIFF tile row");
            tile_.resize(static_cast<std::size_t>(tileBytes));
            // Rows of a tile below the page are never kept.
            band_.resize(scanline_ * std::min(tileLength_, height_));
        }

        void LoadBand(std::uint32_t top)
        {
            const std::uint32_t rows = std::min(tileLength_, height_ - top);
            std::size_t offset = 0;
            for (std::uint32_t x = 0; offset < scanline_; x += tileWidth_) {
                file_.CheckTileInFile(
                    TIFFComputeTile(tiff_, x, top, 0, 0), "a tile cannot be read");
                if (TIFFReadTile(tiff_, tile_.data(), x, top, 0, 0) < 0)
                    file_.Fail("a tile cannot be read");
                file_.Check();
                const std::size_t bytes = std::min(tileRowBytes_, scanline_ - offset);
                for (std::uint32_t r = 0; r < rows; ++r)
                    std::memcpy(band_.data() + r * scanline_ + offset,
                        tile_.data() + r * tileRowBytes_, bytes);
                offset += bytes;
            }
        }

        const Tiff& file_;
        TIFF* tiff_;
        std::uint32_t height_;
        bool tiled_;
        std::size_t scanline_ = 0;
        std::uint32_t rowsPerStrip_ = 1;
        std::uint32_t tileWidth_ = 0;
        std::uint32_t tileLength_ = 0;
        std::size_t tileRowBytes_ = 0;
        std::vector<std::uint8_t> tile_;
        std::vector<std::uint8_t> band_;
    };

    std::vector<std::int32_t> ColourMap(const Tiff& file, const Page& page)
    {
        std::uint16_t* red = nullptr;
        std::uint16_t* green = nullptr;
        std::uint16_t* blue = nullptr;
        if (!TIFFGetField(file.Get(), TIFFTAG_COLORMAP, &red, &green, &blue))
            file.Fail("the palette page has no colour map");
        const std::size_t entries = std::size_t { 1 } << page.bitsPerSample;
        // Some writers store 8-bit values in the 16-bit map; a map without any value above 255
        // is taken as such.
        bool eightBit = true;
        for (std::size_t i = 0; i < entries; ++i)
            eightBit = eightBit && red[i] < 256 && green[i] < 256 && blue[i] < 256;
        auto level = [eightBit](std::uint16_t v) {
            return eightBit ? static_cast<std::uint8_t>(v) : EightBits(v);
        };
        std::vector<std::int32_t> palette(entries);
        for (std::size_t i = 0; i < entries; ++i)
            palette[i] = ColourValue(level(red[i]), level(green[i]), level(blue[i]));
        return palette;
    }

    std::uint8_t Sample(const std::uint8_t* row, std::size_t index, bool sixteen)
    {
        if (!sixteen)
            return row[index];
        std::uint16_t value; // libtiff delivers 16-bit samples in the machine's byte order
        std::memcpy(&value, row + 2 * index, 2);
        return EightBits(value);
    }

    std::uint8_t Compose(std::uint8_t value, std::uint8_t alpha, Alpha kind)
    {
        switch (kind) {
        case Alpha::Associated:
            return static_cast<std::uint8_t>(std::min(255, value + 255 - alpha));
        case Alpha::Unassociated:
            return OverWhite(value, alpha);
        case Alpha::UnassociatedRounded:
            return Compose(
                static_cast<std::uint8_t>((value * alpha + 127) / 255), alpha, Alpha::Associated);
        case Alpha::None:
            break;
        }
        return value;
    }

    // Converts one row of samples into one raster row at the page's decoded depth. Positions
    // are counted in size_t: at three or four bytes a pixel, a wide row passes 2^32.
    void ConvertRow(const Page& page, const std::uint8_t* in, std::uint8_t* out)
    {
        const bool sixteen = page.bitsPerSample == 16;
        const std::size_t samples = page.samplesPerPixel;
        const std::size_t width = page.width;
        switch (page.road) {
        case Road::Grey:
        case Road::Palette:
            if (page.bitsPerSample == 2) {
                TwoBitsToFour(in, out, static_cast<std::int32_t>(width));
                return;
            }
            // 8 or 16 bits, perhaps with alpha; the grey palette turns MinIsWhite around.
            for (std::size_t x = 0; x < width; ++x) {
                std::uint8_t grey = Sample(in, x * samples, sixteen);
                if (page.alpha != Alpha::None) {
                    if (page.photometric == PHOTOMETRIC_MINISWHITE)
                        grey = static_cast<std::uint8_t>(255 - grey);
                    grey = Compose(grey, Sample(in, x * samples + 1, sixteen), page.alpha);
                    if (page.photometric == PHOTOMETRIC_MINISWHITE)
                        grey = static_cast<std::uint8_t>(255 - grey);
                }
                out[x] = grey;
            }
            return;
        case Road::Rgb:
            for (std::size_t x = 0; x < width; ++x) {
                const std::size_t at = x * samples;
                const std::uint8_t alpha
                    = page.alpha == Alpha::None ? 255 : Sample(in, at + 3, sixteen);
                out[3 * x] = Compose(Sample(in, at + 2, sixteen), alpha, page.alpha);
                out[3 * x + 1] = Compose(Sample(in, at + 1, sixteen), alpha, page.alpha);
                out[3 * x + 2] = Compose(Sample(in, at, sixteen), alpha, page.alpha);
            }
            return;
        case Road::Cmyk:
            for (std::size_t x = 0; x < width; ++x) {
                const std::uint8_t* ink = in + 4 * x;
                const unsigned paper = 255u - ink[3];
                for (int c = 0; c < 3; ++c)
                    out[3 * x + 2 - c] = static_cast<std::uint8_t>((255u - ink[c]) * paper / 255);
            }
            return;
        case Road::General:
            break;
        }
    }

    // Whether rows can be read straight into the raster.
    bool ReadsInPlace(const Page& page)
    {
        if (page.road != Road::Grey && page.road != Road::Palette)
            return false;
        return page.samplesPerPixel == 1
            && (page.bitsPerSample == 1 || page.bitsPerSample == 4 || page.bitsPerSample == 8);
    }

    std::vector<std::int32_t> PaletteOf(const Tiff& file, const Page& page)
    {
        if (page.road == Road::Palette)
            return ColourMap(file, page);
        if (page.road != Road::Grey)
            return {};
        const bool whiteIsZero = page.photometric == PHOTOMETRIC_MINISWHITE;
        const int levels = page.bitCount == 8 ? 256 : 1 << page.bitsPerSample;
        return GreyPalette(levels, whiteIsZero);
    }

    // The rows of a page whose sample planes are stored apart, each row interleaved as if the
    // samples were stored together. Every plane is read through a handle of its own on the same
    // source, so that each handle walks the strips of one plane from the top and decodes every
    // strip once; one handle switching between planes would decode a strip again from its start
    // for every row.
    class PlaneRows {
    public:
        PlaneRows(const Tiff& file, ByteSource& source, const Page& page, std::uint16_t planes)
            : sampleBytes_(page.bitsPerSample / 8)
            , width_(page.width)
            , rowsPerStrip_(RowsPerStrip(file.Get(), page))
        {
            for (std::uint16_t s = 0; s < planes; ++s) {
                if (s > 0)
                    extra_.push_back(std::make_unique<Tiff>(source));
                const Tiff& plane = s == 0 ? file : *extra_.back();
                const std::int64_t bytes = TIFFScanlineSize64(plane.Get());
                if (bytes <= 0)
                    plane.Fail("the rows have no size");
                if (static_cast<std::uint64_t>(bytes) > sampleBytes_ * std::uint64_t { width_ })
                    BadPicture(Format, "a row of samples is longer than its pixels can be");
                planes_.push_back(&plane);
            }
            plane_.resize(sampleBytes_ * std::size_t { width_ });
            row_.resize(plane_.size() * planes);
        }

        std::size_t ScanlineBytes() const { return row_.size(); }

        // Row y of every plane, interleaved; y counts up from 0 one by one.
        const std::uint8_t* Read(std::uint32_t y)
        {
            const std::size_t planes = planes_.size();
            const std::size_t pixel = planes * sampleBytes_;
            for (std::size_t s = 0; s < planes; ++s) {
                const Tiff& plane = *planes_[s];
                const auto sample = static_cast<std::uint16_t>(s);
                if (y % rowsPerStrip_ == 0)
                    plane.CheckStripInFile(TIFFComputeStrip(plane.Get(), y, sample));
                if (TIFFReadScanline(plane.Get(), plane_.data(), y, sample) < 0)
                    plane.Fail("row " + std::to_string(y) + " cannot be read");
                plane.Check();
                std::uint8_t* out = row_.data() + s * sampleBytes_;
                const std::uint8_t* in = plane_.data();
                if (sampleBytes_ == 1) {
                    for (std::size_t x = 0; x < width_; ++x)
                        out[x * pixel] = in[x];
                } else {
                    for (std::size_t x = 0; x < width_; ++x)
                        std::memcpy(out + x * pixel, in + 2 * x, 2);
                }
            }
            return row_.data();
        }

    private:
        std::size_t sampleBytes_;
        std::size_t width_;
        std::uint32_t rowsPerStrip_;
        std::vector<std::unique_ptr<Tiff>> extra_; // the handles of the planes after the first
        std::vector<const Tiff*> planes_;
        std::vector<std::uint8_t> plane_; // one row of one plane
        std::vector<std::uint8_t> row_; // one row of every plane, interleaved
    };

    // The planes a separate page's colours need: red, green and blue and the alpha after them,
    // or the four inks.
    std::uint16_t PlanesRead(const Page& page)
    {
        if (page.road == Road::Cmyk)
            return 4;
        return page.alpha == Alpha::None ? 3 : 4;
    }

    RowFormat FormatOf(const Page& page, std::vector<std::int32_t> palette)
    {
        return { static_cast<std::int32_t>(page.width), static_cast<std::int32_t>(page.height),
            page.bitCount, std::move(palette) };
    }

    // The planes' rows, converted a row at a time through one row buffer.
    void DeliverPlaneRows(const Tiff& file, ByteSource& source, const Page& page, RowSink& sink)
    {
        // Anything libtiff's conversion would refuse is refused as before.
        char message[1024] = {};
        if (!TIFFRGBAImageOK(file.Get(), message))
            BadPicture(Format, message);
        Page interleaved = page;
        interleaved.samplesPerPixel = PlanesRead(page);
        PlaneRows planes(file, source, page, interleaved.samplesPerPixel);
        std::vector<std::uint8_t> row(
            RasterImage::StrideFor(static_cast<std::int32_t>(page.width), page.bitCount));
        sink.Begin(FormatOf(page, {}));
        for (std::uint32_t y = 0; y < page.height; ++y) {
            ConvertRow(interleaved, planes.Read(y), row.data());
            sink.Row(static_cast<std::int32_t>(y), row.data());
        }
    }

    // Red and blue swapped in place in a row of 8-bit RGB, which gives the raster's blue, green,
    // red order.
    void SwapRedAndBlue(std::uint8_t* row, std::size_t width)
    {
        for (std::size_t x = 0; x < width; ++x, row += 3) {
            const std::uint8_t red = row[0];
            row[0] = row[2];
            row[2] = red;
        }
    }

    // How a row of samples becomes a raster row.
    enum class RowForm {
        AsRead, // grey or indices at 1, 4 or 8 bits: the samples are the raster row
        Swapped, // 8-bit RGB without alpha: the samples with red and blue swapped in place
        Converted, // the rest, through ConvertRow into a second buffer
    };

    RowForm FormOf(const Page& page, std::size_t scanline, std::size_t stride)
    {
        if (ReadsInPlace(page) && scanline <= stride)
            return RowForm::AsRead;
        if (page.road == Road::Rgb && page.bitsPerSample == 8 && page.samplesPerPixel == 3
            && page.alpha == Alpha::None && scanline == 3 * std::size_t { page.width })
            return RowForm::Swapped;
        return RowForm::Converted;
    }

    // Strips or tiles with the samples of a pixel together. The rows reach the sink straight
    // from the buffer libtiff decodes them into whenever their layout is already the raster's.
    void DeliverRows(const Tiff& file, const Page& page, RowSink& sink)
    {
        const std::size_t stride
            = RasterImage::StrideFor(static_cast<std::int32_t>(page.width), page.bitCount);
        SampleRows reader(file, page);
        const RowForm form = FormOf(page, reader.ScanlineBytes(), stride);
        // The row libtiff fills: at least a raster row, since the sink reads whole rows.
        std::vector<std::uint8_t> samples(std::max(stride, reader.ScanlineBytes()));
        std::vector<std::uint8_t> converted(form == RowForm::Converted ? stride : 0);
        sink.Begin(FormatOf(page, PaletteOf(file, page)));
        for (std::uint32_t y = 0; y < page.height; ++y) {
            reader.Read(y, samples.data());
            const std::uint8_t* row = samples.data();
            if (form == RowForm::Swapped) {
                SwapRedAndBlue(samples.data(), page.width);
            } else if (form == RowForm::Converted) {
                ConvertRow(page, samples.data(), converted.data());
                row = converted.data();
            }
            sink.Row(static_cast<std::int32_t>(y), row);
        }
    }

    class RgbaImage {
    public:
        explicit RgbaImage(const Tiff& file)
        {
            char message[1024] = {};
            if (!TIFFRGBAImageOK(file.Get(), message)
                || !TIFFRGBAImageBegin(&image_, file.Get(), 0, message))
                BadPicture(Format, message);
            image_.req_orientation = ORIENTATION_TOPLEFT;
        }
        RgbaImage(const RgbaImage&) = delete;
        RgbaImage& operator=(const RgbaImage&) = delete;
        ~RgbaImage() { TIFFRGBAImageEnd(&image_); }
        TIFFRGBAImage* operator->() { return &image_; }
        TIFFRGBAImage* Get() { return &image_; }

    private:
        TIFFRGBAImage image_ {};
    };

    // Rows per call of libtiff's RGBA conversion: whole strips (or tile rows), since a call that
    // starts inside a strip decodes it again from its start, and about 16 MB at a time.
    std::uint32_t BandRows(TIFF* tiff, const Page& page)
    {
        std::uint32_t unit = 0;
        if (page.tiled)
            TIFFGetField(tiff, TIFFTAG_TILELENGTH, &unit);
        else
            TIFFGetFieldDefaulted(tiff, TIFFTAG_ROWSPERSTRIP, &unit);
        unit = std::clamp<std::uint32_t>(unit, 1, page.height);
        const std::uint64_t wanted
            = (std::uint64_t { 16 } << 20) / (4 * std::uint64_t { page.width });
        const std::uint64_t units = std::max<std::uint64_t>(1, wanted / unit);
        return static_cast<std::uint32_t>(std::min<std::uint64_t>(page.height, units * unit));
    }

    // libtiff's RGBA conversion, a band of whole strips (or rows of tiles) at a time.
    void DeliverThroughRgba(const Tiff& file, const Page& page, RowSink& sink)
    {
        RgbaImage image(file);
        const std::uint32_t bandRows = BandRows(file.Get(), page);
        const std::uint32_t rowsPerStrip = page.tiled ? 1 : RowsPerStrip(file.Get(), page);
        CheckedPictureBytes(page.width, bandRows, 32, Format);
        std::vector<std::uint32_t> band(static_cast<std::size_t>(page.width) * bandRows);
        std::vector<std::uint8_t> out(
            RasterImage::StrideFor(static_cast<std::int32_t>(page.width), 24));
        sink.Begin(FormatOf(page, {}));
        for (std::uint32_t top = 0; top < page.height; top += bandRows) {
            const std::uint32_t rows = std::min(bandRows, page.height - top);
            image->row_offset = static_cast<int>(top);
            image->col_offset = 0;
            // The strips of the band's first plane; the rest are left to libtiff's own texts.
            if (!page.tiled)
                for (std::uint32_t y = top; y < top + rows; y += rowsPerStrip - y % rowsPerStrip)
                    file.CheckStripInFile(TIFFComputeStrip(file.Get(), y, 0));
            if (!TIFFRGBAImageGet(image.Get(), band.data(), page.width, rows))
                file.Fail("the pixels cannot be converted");
            file.Check();
            for (std::uint32_t r = 0; r < rows; ++r) {
                const std::uint32_t* in = band.data() + static_cast<std::size_t>(r) * page.width;
                for (std::size_t x = 0; x < page.width; ++x) {
                    // libtiff's RGBA is premultiplied by alpha.
                    const auto alpha = static_cast<std::uint8_t>(TIFFGetA(in[x]));
                    out[3 * x] = Compose(
                        static_cast<std::uint8_t>(TIFFGetB(in[x])), alpha, Alpha::Associated);
                    out[3 * x + 1] = Compose(
                        static_cast<std::uint8_t>(TIFFGetG(in[x])), alpha, Alpha::Associated);
                    out[3 * x + 2] = Compose(
                        static_cast<std::uint8_t>(TIFFGetR(in[x])), alpha, Alpha::Associated);
                }
                sink.Row(static_cast<std::int32_t>(top + r), out.data());
            }
        }
    }

} // namespace

bool LooksLikeTiff(std::span<const std::uint8_t> file)
{
    if (file.size() < 4)
        return false;
    const bool little
        = file[0] == 'I' && file[1] == 'I' && file[3] == 0 && (file[2] == 42 || file[2] == 43);
    const bool big
        = file[0] == 'M' && file[1] == 'M' && file[2] == 0 && (file[3] == 42 || file[3] == 43);
    return little || big;
}

PictureInfo ReadTiffInfo(ByteSource& source)
{
    const Tiff tiff(source);
    const Page page = ReadPage(tiff);
    return { static_cast<std::int32_t>(page.width), static_cast<std::int32_t>(page.height),
        page.bitCount, page.dpi };
}

std::optional<Resolution> ReadTiffRows(ByteSource& source, RowSink& sink)
{
    const Tiff tiff(source);
    const Page page = ReadPage(tiff);
    if (page.road == Road::General)
        DeliverThroughRgba(tiff, page, sink);
    else if (page.separate)
        DeliverPlaneRows(tiff, source, page, sink);
    else
        DeliverRows(tiff, page, sink);
    return page.dpi;
}

} // namespace rastrel
