#include "formats/decode_tiff.h"

#include "common/error.h"
#include "formats/decode_jpeg.h"
#include "raster/picture_limits.h"

#include <tiffio.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <utility>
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

    // Warnings (unknown tags and the like) do not make a page unreadable, except those that say
    // the pixels after them were made up: libjpeg only warns when a JPEG strip's data ends early
    // or is damaged and then fills the rest with grey, and a fax strip whose data ends inside a
    // row is only warned of and filled with white. Such a page is not the drawing; it fails with
    // the warning's text.
    int RecordWarning(TIFF*, void* user, const char* module, const char* format, va_list arguments)
    {
        auto* diagnostics = static_cast<Diagnostics*>(user);
        if (diagnostics->failed)
            return 1;
        char text[sizeof diagnostics->text];
        std::vsnprintf(text, sizeof text, format, arguments);
        const bool fromLibjpeg = module && std::string_view(module) == "JPEGLib";
        if ((fromLibjpeg && MeansMadeUpPixels(text))
            || std::string_view(text).starts_with("Premature EOF at line ")) {
            std::memcpy(diagnostics->text, text, sizeof text);
            diagnostics->failed = true;
        }
        return 1;
    }

    // A JPEG stream that a strip or tile holds, as libtiff's codec reads it: the page's tables
    // first (without their end-of-image marker), then the strip's own bytes (without their
    // start-of-image marker when there are tables), read from the file where they lie.
    class JpegStripSource final : public ByteSource {
    public:
        JpegStripSource(ByteSource& file, std::span<const std::uint8_t> tables,
            std::uint64_t offset, std::uint64_t count)
            : file_(file)
            , tables_(tables)
            , offset_(offset)
            , count_(count)
        {
            if (!tables_.empty()) {
                if (tables_.size() >= 2 && tables_[tables_.size() - 2] == 0xFF
                    && tables_.back() == 0xD9)
                    tables_ = tables_.first(tables_.size() - 2);
                std::uint8_t start[2] = {};
                if (count_ >= 2 && file_.ReadAt(offset_, start) == 2 && start[0] == 0xFF
                    && start[1] == 0xD8) {
                    offset_ += 2;
                    count_ -= 2;
                }
            }
        }

        std::uint64_t Size() const override { return tables_.size() + count_; }
        std::size_t Window() const override { return file_.Window(); }

        std::size_t ReadAt(std::uint64_t offset, std::span<std::uint8_t> out) override
        {
            std::size_t done = 0;
            if (offset < tables_.size()) {
                done = static_cast<std::size_t>(
                    std::min<std::uint64_t>(out.size(), tables_.size() - offset));
                std::memcpy(out.data(), tables_.data() + offset, done);
                offset += done;
            }
            const std::uint64_t at = offset - tables_.size();
            if (done == out.size() || at >= count_)
                return done;
            const auto wanted
                = static_cast<std::size_t>(std::min<std::uint64_t>(out.size() - done, count_ - at));
            return done + file_.ReadAt(offset_ + at, out.subspan(done, wanted));
        }

    private:
        ByteSource& file_;
        std::span<const std::uint8_t> tables_;
        std::uint64_t offset_;
        std::uint64_t count_;
    };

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
            TIFFOpenOptionsSetWarningHandlerExtR(options, RecordWarning, &diagnostics_);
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

        // A JPEG strip or tile whose data is too short for the picture it claims is refused
        // before libtiff's codec starts on it, by the bound a JPEG file is held to.
        void CheckJpegData(std::uint32_t strile, bool tile) const
        {
            std::uint16_t compression = COMPRESSION_NONE;
            TIFFGetFieldDefaulted(tiff_, TIFFTAG_COMPRESSION, &compression);
            if (compression != COMPRESSION_JPEG)
                return;
            std::uint32_t tableBytes = 0;
            void* tables = nullptr;
            if (!TIFFGetField(tiff_, TIFFTAG_JPEGTABLES, &tableBytes, &tables))
                tableBytes = 0;
            const std::uint64_t count = TIFFGetStrileByteCount(tiff_, strile);
            const std::uint64_t offset = TIFFGetStrileOffset(tiff_, strile);
            const std::uint64_t size = source_.bytes->Size();
            if (count == 0 || count > size || offset > size - count)
                return; // left to the checks of the strip's place and to libtiff
            JpegStripSource stream(*source_.bytes,
                { static_cast<const std::uint8_t*>(tables), tables ? tableBytes : 0 }, offset,
                count);
            if (!JpegScansFitTheirData(stream))
                BadPicture(Format,
                    "the JPEG data of " + std::string(tile ? "tile " : "strip ")
                        + std::to_string(strile) + " is too short for a picture of its size");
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

    // The first part of a strip or tile that DecodeWhole decodes.
    constexpr std::size_t FirstPrefix = std::size_t { 1 } << 20;

    // Decodes strip or tile `strile`, `bytes` bytes when decoded, into `buffer`. A buffer that
    // does not hold that much yet grows through prefixes of it, from 1 MB up fourfold, each
    // decoded from the start of the strip or tile: the buffer grows only as far as the data has
    // filled it, so data that ends early fails at the first prefix it cannot fill, and the work
    // stays below 4/3 of one decoding.
    void DecodeWhole(const Tiff& file, std::uint32_t strile, bool tile, std::size_t bytes,
        std::vector<std::uint8_t>& buffer)
    {
        std::size_t prefix = buffer.size() >= bytes ? bytes : std::min(bytes, FirstPrefix);
        for (;;) {
            if (buffer.size() < prefix) {
                std::vector<std::uint8_t>().swap(buffer); // the old prefix is decoded again
                buffer.resize(prefix);
            }
            const auto wanted = static_cast<tmsize_t>(prefix);
            const tmsize_t got = tile
                ? TIFFReadEncodedTile(file.Get(), strile, buffer.data(), wanted)
                : TIFFReadEncodedStrip(file.Get(), strile, buffer.data(), wanted);
            // Fewer bytes than asked would leave a previous tile's pixels in the buffer.
            if (got < wanted)
                file.Fail(tile ? "a tile cannot be read" : "a strip cannot be read");
            file.Check();
            if (prefix == bytes)
                return;
            prefix = std::min(bytes, prefix * 4);
        }
    }

    // One row of tiles of a page, each tile decoded whole (and for planes stored apart, the tile
    // of every plane) into a buffer of its own that grows only as its data fills it, so that the
    // band grows tile by tile instead of being reserved for the row of tiles the page claims.
    class TileBand {
    public:
        TileBand(const Tiff& file, const Page& page, std::uint16_t planes)
            : file_(file)
            , planes_(planes)
        {
            TIFF* tiff = file.Get();
            TIFFGetField(tiff, TIFFTAG_TILEWIDTH, &tileWidth_);
            TIFFGetField(tiff, TIFFTAG_TILELENGTH, &tileLength_);
            const std::int64_t tileBytes = TIFFTileSize64(tiff);
            const std::int64_t tileRow = TIFFTileRowSize64(tiff);
            if (tileWidth_ == 0 || tileLength_ == 0 || tileBytes <= 0 || tileRow <= 0)
                file.Fail("the tiles have no size");
            tileBytes_ = static_cast<std::size_t>(tileBytes);
            // A row's share of the tile: libtiff's row size leaves out the subsampling of raw
            // YCbCr, whose blocks of several rows the tile's size counts.
            tileRowBytes_ = std::min(static_cast<std::size_t>(tileRow), tileBytes_ / tileLength_);
            // A tile of every plane, or of all the samples stored together.
            const unsigned pixelBits
                = page.bitsPerSample * (planes > 1 ? planes : unsigned { page.samplesPerPixel });
            CheckedPictureBytes(tileWidth_, tileLength_, pixelBits, "TIFF tile");
            CheckedPictureBytes(page.width, tileLength_, pixelBits, "TIFF tile row");
            across_ = (page.width + tileWidth_ - 1) / tileWidth_;
        }

        std::uint32_t TileWidth() const { return tileWidth_; }
        std::uint32_t TileLength() const { return tileLength_; }
        std::uint32_t Across() const { return across_; }
        std::size_t TileRowBytes() const { return tileRowBytes_; }

        // Decodes the tiles of the row of tiles that starts at page row `top`.
        void Load(std::uint32_t top)
        {
            for (std::uint32_t t = 0; t < across_; ++t)
                for (std::uint16_t s = 0; s < planes_; ++s) {
                    const std::uint32_t tile
                        = TIFFComputeTile(file_.Get(), t * tileWidth_, top, 0, s);
                    file_.CheckTileInFile(tile, "a tile cannot be read");
                    file_.CheckJpegData(tile, true);
                    const std::size_t at = std::size_t { t } * planes_ + s;
                    if (at == tiles_.size())
                        tiles_.emplace_back();
                    DecodeWhole(file_, tile, true, tileBytes_, tiles_[at]);
                }
        }

        // Row `r` (counted from the band's top) of tile `t` across, plane `s`.
        const std::uint8_t* Row(std::uint32_t t, std::uint32_t r, std::uint16_t s = 0) const
        {
            return tiles_[std::size_t { t } * planes_ + s].data() + r * tileRowBytes_;
        }

    private:
        const Tiff& file_;
        std::uint16_t planes_;
        std::uint32_t tileWidth_ = 0;
        std::uint32_t tileLength_ = 0;
        std::uint32_t across_ = 0;
        std::size_t tileBytes_ = 0;
        std::size_t tileRowBytes_ = 0;
        std::vector<std::vector<std::uint8_t>> tiles_; // across, then planes
    };

    // Delivers the rows of a page's samples from the top, from strips or from tiles: libtiff
    // holds the strip it decodes, this a row of tiles.
    class SampleRows {
    public:
        SampleRows(const Tiff& file, const Page& page)
            : file_(file)
            , tiff_(file.Get())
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
                tiles_.emplace(file, page, 1);
            else
                rowsPerStrip_ = RowsPerStrip(tiff_, page);
        }

        std::size_t ScanlineBytes() const { return scanline_; }

        // Fills `row` with ScanlineBytes() bytes of row y; y counts up from 0 one by one.
        void Read(std::uint32_t y, std::uint8_t* row)
        {
            if (!tiled_) {
                if (y % rowsPerStrip_ == 0) {
                    const std::uint32_t strip = TIFFComputeStrip(tiff_, y, 0);
                    file_.CheckStripInFile(strip);
                    file_.CheckJpegData(strip, false);
                }
                if (TIFFReadScanline(tiff_, row, y, 0) < 0)
                    file_.Fail("row " + std::to_string(y) + " cannot be read");
                file_.Check();
                return;
            }
            const std::uint32_t length = tiles_->TileLength();
            if (y % length == 0)
                tiles_->Load(y);
            std::size_t offset = 0;
            for (std::uint32_t t = 0; offset < scanline_; ++t) {
                const std::size_t bytes = std::min(tiles_->TileRowBytes(), scanline_ - offset);
                std::memcpy(row + offset, tiles_->Row(t, y % length), bytes);
                offset += bytes;
            }
        }

    private:
        const Tiff& file_;
        TIFF* tiff_;
        bool tiled_;
        std::size_t scanline_ = 0;
        std::uint32_t rowsPerStrip_ = 1;
        std::optional<TileBand> tiles_;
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

    // The rows of a stripped page whose sample planes are stored apart, a row of every plane at
    // a time. Every plane is read through a handle of its own on the same source, so that each
    // handle walks the strips of one plane from the top and decodes every strip once; one handle
    // switching between planes would decode a strip again from its start for every row.
    class PlaneScanlines {
    public:
        // `rowBytes`: the bytes a row of one plane takes at most.
        PlaneScanlines(const Tiff& file, ByteSource& source, const Page& page, std::uint16_t planes,
            std::uint64_t rowBytes)
            : rowsPerStrip_(RowsPerStrip(file.Get(), page))
        {
            std::size_t longest = 0;
            for (std::uint16_t s = 0; s < planes; ++s) {
                if (s > 0)
                    extra_.push_back(std::make_unique<Tiff>(source));
                const Tiff& plane = s == 0 ? file : *extra_.back();
                const std::int64_t bytes = TIFFScanlineSize64(plane.Get());
                if (bytes <= 0)
                    plane.Fail("the rows have no size");
                if (static_cast<std::uint64_t>(bytes) > rowBytes)
                    BadPicture(Format, "a row of samples is longer than its pixels can be");
                longest = std::max(longest, static_cast<std::size_t>(bytes));
                planes_.push_back(&plane);
            }
            // Room for the longest row allowed, which the callers read from each plane's row.
            rowBytes_ = std::max(longest, static_cast<std::size_t>(rowBytes));
            rows_.resize(rowBytes_ * planes);
        }

        std::size_t Planes() const { return planes_.size(); }

        // Reads row y of every plane; y counts up from 0 one by one.
        void Read(std::uint32_t y)
        {
            for (std::size_t s = 0; s < planes_.size(); ++s) {
                const Tiff& plane = *planes_[s];
                const auto sample = static_cast<std::uint16_t>(s);
                if (y % rowsPerStrip_ == 0) {
                    const std::uint32_t strip = TIFFComputeStrip(plane.Get(), y, sample);
                    plane.CheckStripInFile(strip);
                    plane.CheckJpegData(strip, false);
                }
                if (TIFFReadScanline(plane.Get(), Row(s), y, sample) < 0)
                    plane.Fail("row " + std::to_string(y) + " cannot be read");
                plane.Check();
            }
        }

        // The row of plane `s` that Read read.
        std::uint8_t* Row(std::size_t s) { return rows_.data() + s * rowBytes_; }

    private:
        std::uint32_t rowsPerStrip_;
        std::vector<std::unique_ptr<Tiff>> extra_; // the handles of the planes after the first
        std::vector<const Tiff*> planes_;
        std::vector<std::uint8_t> rows_; // a row of each plane
        std::size_t rowBytes_ = 0;
    };

    // The rows of the planes interleaved as if the samples were stored together.
    class PlaneRows {
    public:
        PlaneRows(const Tiff& file, ByteSource& source, const Page& page, std::uint16_t planes)
            : sampleBytes_(page.bitsPerSample / 8)
            , width_(page.width)
            , planes_(file, source, page, planes, sampleBytes_ * std::uint64_t { width_ })
            , row_(sampleBytes_ * width_ * planes)
        {
        }

        std::size_t ScanlineBytes() const { return row_.size(); }

        // Row y of every plane, interleaved; y counts up from 0 one by one.
        const std::uint8_t* Read(std::uint32_t y)
        {
            planes_.Read(y);
            const std::size_t planes = planes_.Planes();
            const std::size_t pixel = planes * sampleBytes_;
            for (std::size_t s = 0; s < planes; ++s) {
                std::uint8_t* out = row_.data() + s * sampleBytes_;
                const std::uint8_t* in = planes_.Row(s);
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
        PlaneScanlines planes_;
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
    // red order; four pixels a turn, since a turn of one pixel, a handful of instructions, ran 7 %
    // faster or slower with where the loop happened to lie in the code.
    void SwapRedAndBlue(std::uint8_t* row, std::size_t width)
    {
        std::size_t x = 0;
        for (; x + 4 <= width; x += 4, row += 12) {
            std::swap(row[0], row[2]);
            std::swap(row[3], row[5]);
            std::swap(row[6], row[8]);
            std::swap(row[9], row[11]);
        }
        for (; x < width; ++x, row += 3)
            std::swap(row[0], row[2]);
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

    // How libtiff's RGBA conversion turns a page of each orientation to the top-left origin of
    // the raster when it converts the page whole: upside down, mirrored, or both (it takes the
    // orientations that swap rows and columns as the ones without the swap).
    struct Flips {
        bool vertical = false;
        bool horizontal = false;
    };

    Flips FlipsOf(std::uint16_t orientation)
    {
        switch (orientation) {
        case ORIENTATION_TOPRIGHT:
        case ORIENTATION_RIGHTTOP:
            return { false, true };
        case ORIENTATION_BOTRIGHT:
        case ORIENTATION_RIGHTBOT:
            return { true, true };
        case ORIENTATION_BOTLEFT:
        case ORIENTATION_LEFTBOT:
            return { true, false };
        default:
            return {};
        }
    }

    // Rows of libtiff's RGBA pixels (premultiplied by alpha), laid over white into raster rows at
    // 24 bits and turned as the page's orientation says, for the sink.
    class RgbaRows {
    public:
        RgbaRows(const Page& page, Flips flips, RowSink& sink)
            : width_(page.width)
            , height_(page.height)
            , flips_(flips)
            , sink_(sink)
            , out_(RasterImage::StrideFor(static_cast<std::int32_t>(page.width), 24))
        {
        }

        // The pixels of stored row `stored`, counted from the first row the file holds.
        void Deliver(std::uint32_t stored, const std::uint32_t* rgba)
        {
            if (flips_.horizontal)
                Convert<true>(rgba);
            else
                Convert<false>(rgba);
            sink_.Row(static_cast<std::int32_t>(flips_.vertical ? height_ - 1 - stored : stored),
                out_.data());
        }

    private:
        // Premultiplied colour laid over white: the white that the alpha lets through is added.
        template <bool Mirrored> void Convert(const std::uint32_t* rgba)
        {
            std::uint8_t* out = out_.data();
            for (std::size_t x = 0; x < width_; ++x, out += 3) {
                const std::uint32_t pixel = rgba[Mirrored ? width_ - 1 - x : x];
                const unsigned paper = 255 - TIFFGetA(pixel);
                out[0] = static_cast<std::uint8_t>(std::min(255u, TIFFGetB(pixel) + paper));
                out[1] = static_cast<std::uint8_t>(std::min(255u, TIFFGetG(pixel) + paper));
                out[2] = static_cast<std::uint8_t>(std::min(255u, TIFFGetR(pixel) + paper));
            }
        }

        std::size_t width_;
        std::uint32_t height_;
        Flips flips_;
        RowSink& sink_;
        std::vector<std::uint8_t> out_;
    };

    // The rows libtiff keeps together in a block: raw YCbCr is subsampled in blocks of several
    // rows; YCbCr in JPEG data reaches the conversion as RGB, libjpeg having converted it.
    std::uint32_t BlockRows(TIFF* tiff, const TIFFRGBAImage& image)
    {
        if (image.photometric != PHOTOMETRIC_YCBCR)
            return 1;
        std::uint16_t across = 1;
        std::uint16_t down = 1;
        TIFFGetFieldDefaulted(tiff, TIFFTAG_YCBCRSUBSAMPLING, &across, &down);
        return std::max<std::uint32_t>(down, 1);
    }

    // The planes libtiff's conversion of planes stored apart reads: one colour plane for grey and
    // palette pages, three for the rest, and one more for alpha (for CMYK, the black ink).
    struct RgbaPlanes {
        std::uint16_t colours = 3;
        bool alpha = false;
        std::uint16_t Count() const
        {
            return static_cast<std::uint16_t>(colours + (alpha ? 1 : 0));
        }
    };

    RgbaPlanes RgbaPlanesOf(const TIFFRGBAImage& image)
    {
        const bool one = image.photometric == PHOTOMETRIC_MINISWHITE
            || image.photometric == PHOTOMETRIC_MINISBLACK
            || image.photometric == PHOTOMETRIC_PALETTE;
        return { static_cast<std::uint16_t>(one ? 1 : 3), image.alpha != 0 };
    }

    // libtiff's conversion of `rows` rows of `width` pixels of planes stored apart, `plane(s)`
    // being where the rows of plane s start (`width` + `fromSkew` samples apart), into `rgba`
    // (rows `width` + `toSkew` pixels apart).
    template <class PlaneAt>
    void PutPlanes(TIFFRGBAImage& image, RgbaPlanes planes, std::uint32_t* rgba,
        std::uint32_t width, std::uint32_t rows, std::int32_t fromSkew, std::int32_t toSkew,
        PlaneAt plane)
    {
        std::uint8_t* first = plane(0);
        std::uint8_t* second = planes.colours == 1 ? first : plane(1);
        std::uint8_t* third = planes.colours == 1 ? first : plane(2);
        std::uint8_t* alpha = planes.alpha ? plane(planes.colours) : nullptr;
        (*image.put.separate)(
            &image, rgba, 0, 0, width, rows, fromSkew, toSkew, first, second, third, alpha);
    }

    // A stripped page with its samples together: a row at a time as libtiff decodes it, or for
    // raw YCbCr, whose rows libtiff keeps in blocks of several, a strip at a time.
    void RgbaFromStrips(const Tiff& file, RgbaImage& image, const Page& page, RgbaRows& out)
    {
        TIFF* tiff = file.Get();
        const std::int64_t bytes = TIFFScanlineSize64(tiff);
        if (bytes <= 0)
            file.Fail("the rows have no size");
        if (static_cast<std::uint64_t>(bytes) > LargestPixelBytes * page.width)
            BadPicture(Format, "a row of samples is longer than its pixels can be");
        const auto scanline = static_cast<std::size_t>(bytes);
        const std::uint32_t rowsPerStrip = RowsPerStrip(tiff, page);
        const std::uint32_t block = BlockRows(tiff, *image.Get());
        std::vector<std::uint32_t> rgba(std::size_t { page.width } * block);
        auto put = [&](std::uint32_t rows, std::uint8_t* samples) {
            (*image->put.contig)(image.Get(), rgba.data(), 0, 0, page.width, rows, 0, 0, samples);
        };
        if (block == 1) {
            std::vector<std::uint8_t> row(scanline);
            for (std::uint32_t y = 0; y < page.height; ++y) {
                if (y % rowsPerStrip == 0) {
                    const std::uint32_t strip = TIFFComputeStrip(tiff, y, 0);
                    file.CheckStripInFile(strip);
                    file.CheckJpegData(strip, false);
                }
                if (TIFFReadScanline(tiff, row.data(), y, 0) < 0)
                    file.Fail("row " + std::to_string(y) + " cannot be read");
                file.Check();
                put(1, row.data());
                out.Deliver(y, rgba.data());
            }
            return;
        }
        std::vector<std::uint8_t> strip;
        for (std::uint32_t top = 0; top < page.height; top += rowsPerStrip) {
            const std::uint32_t index = TIFFComputeStrip(tiff, top, 0);
            const std::uint32_t rows = std::min(rowsPerStrip, page.height - top);
            const std::int64_t stripBytes = TIFFVStripSize64(tiff, rows);
            if (stripBytes <= 0)
                file.Fail("the strips have no size");
            file.CheckStripInFile(index);
            file.CheckJpegData(index, false);
            DecodeWhole(file, index, false, static_cast<std::size_t>(stripBytes), strip);
            for (std::uint32_t r = 0; r < rows; r += block) {
                const std::uint32_t n = std::min(block, rows - r);
                put(n, strip.data() + r * scanline);
                for (std::uint32_t k = 0; k < n; ++k)
                    out.Deliver(top + r + k, rgba.data() + std::size_t { k } * page.width);
            }
        }
    }

    // A stripped page with its samples in planes: a row of every plane at a time, each plane
    // through a handle of its own.
    void RgbaFromPlaneStrips(
        const Tiff& file, ByteSource& source, RgbaImage& image, const Page& page, RgbaRows& out)
    {
        const RgbaPlanes planes = RgbaPlanesOf(*image.Get());
        PlaneScanlines rows(file, source, page, planes.Count(), 2 * std::uint64_t { page.width });
        std::vector<std::uint32_t> rgba(page.width);
        for (std::uint32_t y = 0; y < page.height; ++y) {
            rows.Read(y);
            PutPlanes(*image.Get(), planes, rgba.data(), page.width, 1, 0, 0,
                [&rows](std::size_t s) { return rows.Row(s); });
            out.Deliver(y, rgba.data());
        }
    }

    // A tiled page: a row of tiles at a time, the rows converted a block of rows at a time.
    void RgbaFromTiles(const Tiff& file, RgbaImage& image, const Page& page, RgbaRows& out)
    {
        const bool together = image->isContig != 0;
        const RgbaPlanes planes = RgbaPlanesOf(*image.Get());
        const std::uint32_t block = BlockRows(file.Get(), *image.Get());
        TileBand tiles(file, page, together ? 1 : planes.Count());
        const std::uint32_t width = page.width;
        const std::uint32_t tileWidth = tiles.TileWidth();
        std::vector<std::uint32_t> rgba(std::size_t { width } * block);
        for (std::uint32_t top = 0; top < page.height; top += tiles.TileLength()) {
            tiles.Load(top);
            const std::uint32_t rows = std::min(tiles.TileLength(), page.height - top);
            for (std::uint32_t r = 0; r < rows; r += block) {
                const std::uint32_t n = std::min(block, rows - r);
                for (std::uint32_t t = 0; t < tiles.Across(); ++t) {
                    const std::uint32_t column = t * tileWidth;
                    const std::uint32_t pixels = std::min(tileWidth, width - column);
                    const auto fromSkew = static_cast<std::int32_t>(tileWidth - pixels);
                    const auto toSkew = static_cast<std::int32_t>(width - pixels);
                    std::uint32_t* at = rgba.data() + column;
                    if (together) {
                        // The band is not changed by the conversion; libtiff's type is not const.
                        auto* samples = const_cast<std::uint8_t*>(tiles.Row(t, r));
                        (*image->put.contig)(
                            image.Get(), at, 0, 0, pixels, n, fromSkew, toSkew, samples);
                    } else {
                        PutPlanes(*image.Get(), planes, at, pixels, n, fromSkew, toSkew,
                            [&](std::size_t s) {
                                return const_cast<std::uint8_t*>(
                                    tiles.Row(t, r, static_cast<std::uint16_t>(s)));
                            });
                    }
                }
                for (std::uint32_t k = 0; k < n; ++k)
                    out.Deliver(top + r + k, rgba.data() + std::size_t { k } * width);
            }
        }
    }

    // libtiff's RGBA conversion for every layout the other roads do not read, driven here with
    // its own conversion routines so that no more than a row (a row of tiles, a strip of raw
    // YCbCr) is decoded at a time, instead of the whole strips libtiff's own driver holds.
    void DeliverThroughRgba(const Tiff& file, ByteSource& source, const Page& page, RowSink& sink)
    {
        RgbaImage image(file);
        RgbaRows out(page, FlipsOf(image->orientation), sink);
        sink.Begin(FormatOf(page, {}));
        if (page.tiled)
            RgbaFromTiles(file, image, page, out);
        else if (image->isContig)
            RgbaFromStrips(file, image, page, out);
        else
            RgbaFromPlaneStrips(file, source, image, page, out);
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
        DeliverThroughRgba(tiff, source, page, sink);
    else if (page.separate)
        DeliverPlaneRows(tiff, source, page, sink);
    else
        DeliverRows(tiff, page, sink);
    return page.dpi;
}

} // namespace rastrel
