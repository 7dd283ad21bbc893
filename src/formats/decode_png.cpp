#include "formats/decode_png.h"

#include "common/error.h"
#include "formats/png_messages.h"
#include "raster/picture_limits.h"

#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <exception>
#include <optional>
#include <utility>
#include <vector>

namespace rastrel {
namespace {

    constexpr std::string_view Format = "PNG picture";

    // libpng's source: the file through a reader. A failure of the source itself (the system
    // cannot read the file) is kept to be thrown as it is once libpng has given up.
    struct Stream {
        ByteReader* reader;
        std::size_t window; // the most one piece copies
        std::exception_ptr* failure;
        char error[256];
    };

    // Copies exactly `count` bytes; false when the source holds fewer or cannot be read.
    bool Fill(Stream& stream, png_bytep out, std::size_t count) noexcept
    {
        try {
            if (stream.reader->Remaining() < count)
                return false;
            while (count > 0) {
                const std::span<const std::uint8_t> piece
                    = stream.reader->Take(std::min(count, stream.window));
                if (piece.empty())
                    return false; // the file became shorter while it was read
                std::memcpy(out, piece.data(), piece.size());
                out += piece.size();
                count -= piece.size();
            }
            return true;
        } catch (...) {
            *stream.failure = std::current_exception();
            return false;
        }
    }

    void ReadData(png_structp png, png_bytep out, std::size_t count)
    {
        if (!Fill(*static_cast<Stream*>(png_get_io_ptr(png)), out, count))
            png_error(png, "the file ends early");
    }

    // Every libpng call that can fail runs inside Guarded. A failure jumps back here across
    // libpng's own frames and the step's; steps therefore hold only plain data, nothing with a
    // destructor, and call nothing but libpng.
    using Step = void (*)(png_structp, png_infop, void*);

    bool Guarded(png_structp png, png_infop info, Step step, void* context)
    {
        if (setjmp(png_jmpbuf(png)))
            return false;
        step(png, info, context);
        return true;
    }

    // How libpng's rows become raster rows.
    enum class Conversion {
        None, // libpng's row is the raster row
        TwoBits, // 2-bit pixels into a 4-bit raster
        GreyAlpha, // grey and alpha bytes into 8-bit grey over white
        ColourAlpha, // blue, green, red and alpha bytes into 24 bits over white
    };

    // What is asked of libpng, and what it answers; plain data for the guarded steps.
    struct Plan {
        bool scale16 = false;
        bool transparencyToAlpha = false;
        bool bgr = false;
        int passes = 1;
        std::size_t rowBytes = 0;
    };

    void ConvertRow(
        Conversion conversion, std::uint32_t width, const std::uint8_t* in, std::uint8_t* out)
    {
        switch (conversion) {
        case Conversion::TwoBits:
            TwoBitsToFour(in, out, static_cast<std::int32_t>(width));
            return;
        case Conversion::GreyAlpha:
            for (std::uint32_t x = 0; x < width; ++x, in += 2)
                out[x] = OverWhite(in[0], in[1]);
            return;
        case Conversion::ColourAlpha:
            for (std::uint32_t x = 0; x < width; ++x, in += 4, out += 3) {
                const std::uint8_t alpha = in[3];
                out[0] = OverWhite(in[0], alpha);
                out[1] = OverWhite(in[1], alpha);
                out[2] = OverWhite(in[2], alpha);
            }
            return;
        case Conversion::None:
            return;
        }
    }

    void ReadInfoStep(png_structp png, png_infop info, void*) { png_read_info(png, info); }

    void TransformStep(png_structp png, png_infop info, void* context)
    {
        auto* plan = static_cast<Plan*>(context);
        if (plan->scale16)
            png_set_scale_16(png);
        if (plan->transparencyToAlpha)
            png_set_tRNS_to_alpha(png);
        if (plan->bgr)
            png_set_bgr(png);
        plan->passes = png_set_interlace_handling(png);
        png_read_update_info(png, info);
        plan->rowBytes = png_get_rowbytes(png, info);
    }

    // The next row of the current pass into the buffer given as context. With interlacing
    // libpng writes only the pixels of the pass, and nothing at all for a row outside it.
    void RowStep(png_structp png, png_infop, void* context)
    {
        png_read_row(png, static_cast<png_bytep>(context), nullptr);
    }

    void EndStep(png_structp png, png_infop, void*) { png_read_end(png, nullptr); }

    class PngReader {
    public:
        explicit PngReader(ByteSource& source)
            : reader_(source)
            , stream_ { &reader_, std::max<std::size_t>(source.Window(), 1), &failure_, {} }
        {
            png_ = png_create_read_struct(
                PNG_LIBPNG_VER_STRING, &stream_, KeepPngError<Stream>, IgnorePngWarning);
            if (png_)
                info_ = png_create_info_struct(png_);
            if (!png_ || !info_) {
                png_destroy_read_struct(&png_, &info_, nullptr);
                throw Error("the PNG reader cannot start");
            }
            png_set_read_fn(png_, &stream_, ReadData);
            // libpng's own limit of 1,000,000 a side is lifted so that the picture limit every
            // reader shares decides, with its own reason, right after the header.
            png_set_user_limits(png_, 0x7FFFFFFF, 0x7FFFFFFF);
        }
        PngReader(const PngReader&) = delete;
        PngReader& operator=(const PngReader&) = delete;
        ~PngReader() { png_destroy_read_struct(&png_, &info_, nullptr); }

        void Run(Step step, void* context = nullptr)
        {
            if (Guarded(png_, info_, step, context))
                return;
            if (failure_)
                std::rethrow_exception(std::exchange(failure_, nullptr));
            BadPicture(Format, stream_.error);
        }

        png_structp Png() const { return png_; }
        std::uint64_t Unread() const { return reader_.Remaining(); }
        png_infop Info() const { return info_; }

    private:
        ByteReader reader_;
        std::exception_ptr failure_;
        Stream stream_;
        png_structp png_ = nullptr;
        png_infop info_ = nullptr;
    };

    struct Header {
        std::uint32_t width = 0;
        std::uint32_t height = 0;
        int bitDepth = 0;
        int colourType = 0;
        bool transparency = false;
        int bitCount = 0; // of the decoded raster
        std::optional<Resolution> dpi;
    };

    int IndexedBitCount(int bitDepth) { return bitDepth == 1 ? 1 : bitDepth <= 4 ? 4 : 8; }

    Header ReadHeader(PngReader& reader)
    {
        reader.Run(ReadInfoStep);
        Header header;
        png_uint_32 width = 0;
        png_uint_32 height = 0;
        png_get_IHDR(reader.Png(), reader.Info(), &width, &height, &header.bitDepth,
            &header.colourType, nullptr, nullptr, nullptr);
        header.width = width;
        header.height = height;
        header.transparency = png_get_valid(reader.Png(), reader.Info(), PNG_INFO_tRNS) != 0;
        const bool indexed = header.colourType == PNG_COLOR_TYPE_PALETTE
            || (header.colourType == PNG_COLOR_TYPE_GRAY && header.bitDepth <= 8);
        const bool grey = header.colourType == PNG_COLOR_TYPE_GRAY
            || header.colourType == PNG_COLOR_TYPE_GRAY_ALPHA;
        header.bitCount = indexed ? IndexedBitCount(header.bitDepth) : grey ? 8 : 24;
        png_uint_32 x = 0;
        png_uint_32 y = 0;
        int unit = 0;
        if (png_get_pHYs(reader.Png(), reader.Info(), &x, &y, &unit)
            && unit == PNG_RESOLUTION_METER)
            header.dpi = ResolutionFromDensity(x, y, DensityUnit::Metre, 1);
        CheckedPictureBytes(header.width, header.height, header.bitCount, Format);
        // Deflate packs at most 1032 bytes into one, so a file too short for its picture is
        // refused before anything is reserved for its rows.
        const std::uint64_t rawBytes
            = (std::uint64_t { png_get_rowbytes(reader.Png(), reader.Info()) } + 1) * header.height;
        if (rawBytes / 1032 > reader.Unread() + 1024)
            BadPicture(Format, "the file is too short for a picture of this size");
        return header;
    }

    std::vector<std::int32_t> PaletteOf(const PngReader& reader, const Header& header)
    {
        png_structp png = reader.Png();
        png_infop info = reader.Info();
        png_bytep alpha = nullptr;
        int alphaCount = 0;
        png_color_16p transparent = nullptr;
        if (header.transparency)
            png_get_tRNS(png, info, &alpha, &alphaCount, &transparent);
        if (header.colourType == PNG_COLOR_TYPE_PALETTE) {
            png_colorp colours = nullptr;
            int count = 0;
            if (!png_get_PLTE(png, info, &colours, &count) || count <= 0)
                BadPicture(Format, "the palette picture has no palette");
            std::vector<std::int32_t> palette(static_cast<std::size_t>(count));
            for (int i = 0; i < count; ++i) {
                const png_color c = colours[i];
                const std::uint8_t a = alpha && i < alphaCount ? alpha[i] : 255;
                palette[static_cast<std::size_t>(i)]
                    = ColourValue(OverWhite(c.red, a), OverWhite(c.green, a), OverWhite(c.blue, a));
            }
            return palette;
        }
        if (header.bitCount == 24)
            return {};
        const int levels = header.bitDepth <= 8 && header.colourType == PNG_COLOR_TYPE_GRAY
            ? 1 << header.bitDepth
            : 256;
        std::vector<std::int32_t> palette = GreyPalette(levels);
        // A transparent grey of a small depth is simply a white entry of the palette.
        if (transparent && levels == 1 << header.bitDepth && transparent->gray < levels)
            palette[transparent->gray] = White;
        return palette;
    }

    // The transforms libpng applies and the conversion left to us.
    Conversion Prepare(const Header& header, Plan& plan)
    {
        const int type = header.colourType;
        plan.scale16 = header.bitDepth == 16;
        plan.bgr = (type & PNG_COLOR_MASK_COLOR) && type != PNG_COLOR_TYPE_PALETTE;
        if (type == PNG_COLOR_TYPE_PALETTE || (type == PNG_COLOR_TYPE_GRAY && header.bitDepth <= 8))
            return header.bitDepth == 2 ? Conversion::TwoBits : Conversion::None;
        // Other pictures with a transparent colour get a real alpha channel first.
        plan.transparencyToAlpha = header.transparency;
        const bool alpha = (type & PNG_COLOR_MASK_ALPHA) || header.transparency;
        if (!alpha)
            return Conversion::None;
        return type & PNG_COLOR_MASK_COLOR ? Conversion::ColourAlpha : Conversion::GreyAlpha;
    }

    std::size_t ExpectedRowBytes(Conversion conversion, const Header& header)
    {
        const std::size_t width = header.width;
        switch (conversion) {
        case Conversion::TwoBits:
            return (width + 3) / 4;
        case Conversion::GreyAlpha:
            return 2 * width;
        case Conversion::ColourAlpha:
            return 4 * width;
        case Conversion::None:
            break;
        }
        return (width * static_cast<std::size_t>(header.bitCount) + 7) / 8;
    }

    // The rows of a plain file, each one read, converted and delivered in turn.
    void DeliverRows(PngReader& reader, const Header& header, Conversion conversion,
        std::span<std::uint8_t> row, std::span<std::uint8_t> samples, RowSink& sink)
    {
        const bool direct = conversion == Conversion::None;
        for (std::uint32_t y = 0; y < header.height; ++y) {
            reader.Run(RowStep, direct ? row.data() : samples.data());
            if (!direct)
                ConvertRow(conversion, header.width, samples.data(), row.data());
            sink.Row(static_cast<std::int32_t>(y), row.data());
        }
    }

    // The rows of an Adam7 file. The first six passes fill only the even rows, a few pixels at a
    // time, so those are held (in libpng's form, or the raster's when the two agree) until the
    // sixth pass is done; the seventh pass brings each odd row whole, and it is delivered at once.
    void DeliverInterlacedRows(PngReader& reader, const Header& header, Conversion conversion,
        std::size_t rowBytes, std::span<std::uint8_t> row, std::span<std::uint8_t> samples,
        RowSink& sink)
    {
        const bool direct = conversion == Conversion::None;
        const std::size_t heldBytes = direct ? row.size() : rowBytes;
        std::optional<GrowingRows> even(std::in_place, heldBytes, (header.height + 1) / 2);
        constexpr int lastPass = 6;
        for (int pass = 0; pass < lastPass; ++pass)
            for (std::uint32_t y = 0; y < header.height; ++y)
                reader.Run(RowStep, y % 2 ? samples.data() : even->Row(y / 2));
        for (std::uint32_t y = 0; y < header.height; y += 2) {
            const std::uint8_t* held = even->Row(y / 2);
            if (!direct)
                ConvertRow(conversion, header.width, held, row.data());
            sink.Row(static_cast<std::int32_t>(y), direct ? held : row.data());
        }
        even.reset();
        for (std::uint32_t y = 0; y < header.height; ++y) {
            // The even rows are outside the last pass: libpng only counts them.
            if (y % 2 == 0) {
                reader.Run(RowStep, samples.data());
                continue;
            }
            std::uint8_t* target = direct ? row.data() : samples.data();
            reader.Run(RowStep, target);
            if (!direct)
                ConvertRow(conversion, header.width, samples.data(), row.data());
            sink.Row(static_cast<std::int32_t>(y), row.data());
        }
    }

} // namespace

bool LooksLikePng(std::span<const std::uint8_t> file)
{
    return file.size() >= 8 && png_sig_cmp(file.data(), 0, 8) == 0;
}

PictureInfo ReadPngInfo(ByteSource& source)
{
    PngReader reader(source);
    const Header header = ReadHeader(reader);
    return { static_cast<std::int32_t>(header.width), static_cast<std::int32_t>(header.height),
        header.bitCount, header.dpi };
}

std::optional<Resolution> ReadPngRows(ByteSource& source, RowSink& sink)
{
    PngReader reader(source);
    const Header header = ReadHeader(reader);
    const auto width = static_cast<std::int32_t>(header.width);
    const auto height = static_cast<std::int32_t>(header.height);
    std::vector<std::int32_t> palette = PaletteOf(reader, header);

    Plan plan;
    const Conversion conversion = Prepare(header, plan);
    reader.Run(TransformStep, &plan);
    if (plan.rowBytes != ExpectedRowBytes(conversion, header))
        BadPicture(Format, "libpng gives rows of an unexpected size");
    const bool interlaced = plan.passes > 1;
    if (conversion != Conversion::None && interlaced
        && plan.rowBytes > MaxPixelBytes / header.height)
        BadPicture(Format, "the interlaced picture is too large");

    // One raster row, and one row of libpng's samples when they need converting or when an
    // interlaced pass needs somewhere to go.
    std::vector<std::uint8_t> row(RasterImage::StrideFor(width, header.bitCount), 0);
    std::vector<std::uint8_t> samples(
        conversion != Conversion::None || interlaced ? plan.rowBytes : 0, 0);
    sink.Begin({ width, height, header.bitCount, std::move(palette) });
    if (interlaced)
        DeliverInterlacedRows(reader, header, conversion, plan.rowBytes, row, samples, sink);
    else
        DeliverRows(reader, header, conversion, row, samples, sink);
    reader.Run(EndStep);
    return header.dpi;
}

} // namespace rastrel
