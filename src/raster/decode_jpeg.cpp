#include "raster/decode_jpeg.h"

#include "common/error.h"
#include "raster/picture_limits.h"

#include <csetjmp>
#include <cstdio>
// jpeglib.h needs FILE declared first, and jerror.h needs jpeglib.h.
#include <jpeglib.h>

#include <jerror.h>

#include <vector>

namespace rastrel {
namespace {

    constexpr std::string_view Format = "JPEG picture";

    // libjpeg's error manager first, so that libjpeg's pointer to it is a pointer to this.
    struct Errors {
        jpeg_error_mgr manager;
        std::jmp_buf jump;
        char text[JMSG_LENGTH_MAX];
    };

    [[noreturn]] void ErrorExit(j_common_ptr info)
    {
        auto* errors = reinterpret_cast<Errors*>(info->err);
        (*info->err->format_message)(info, errors->text);
        std::longjmp(errors->jump, 1);
    }

    // libjpeg only warns when the data ends early or a code is damaged, and then fills the rest
    // of the picture with grey; such a picture is not the drawing, so these warnings end the
    // reading.
    void EmitMessage(j_common_ptr info, int level)
    {
        if (level >= 0)
            return;
        switch (info->err->msg_code) {
        case JWRN_JPEG_EOF:
        case JWRN_HIT_MARKER:
        case JWRN_MUST_RESYNC:
        case JWRN_HUFF_BAD_CODE:
        case JWRN_ARITH_BAD_CODE:
            ErrorExit(info);
        default:
            ++info->err->num_warnings;
        }
    }

    // Every libjpeg call that can fail runs inside Guarded. A failure jumps back here across
    // libjpeg's frames and the step's; steps therefore hold only plain data.
    using Step = void (*)(j_decompress_ptr, void*);

    bool Guarded(Errors& errors, j_decompress_ptr info, Step step, void* context)
    {
        if (setjmp(errors.jump))
            return false;
        step(info, context);
        return true;
    }

    struct Source {
        const std::uint8_t* data;
        std::size_t size;
    };

    void CreateStep(j_decompress_ptr info, void* context)
    {
        const auto* source = static_cast<const Source*>(context);
        jpeg_create_decompress(info);
        jpeg_mem_src(info, source->data, static_cast<unsigned long>(source->size));
    }

    void HeaderStep(j_decompress_ptr info, void*) { jpeg_read_header(info, TRUE); }

    void StartStep(j_decompress_ptr info, void*) { jpeg_start_decompress(info); }

    struct RowJob {
        GrowingRows* pixels; // lives outside the step; a failure leaves it whole
        std::uint8_t* cmyk; // one row of four samples a pixel, or null when rows go straight in
        bool inverted; // Adobe's CMYK, stored as 255 minus the ink
    };

    void CmykToBgr(const std::uint8_t* in, std::uint8_t* out, JDIMENSION width, bool inverted)
    {
        for (JDIMENSION x = 0; x < width; ++x) {
            const std::uint8_t* ink = in + 4 * x;
            const unsigned paper = inverted ? ink[3] : 255u - ink[3];
            for (int c = 0; c < 3; ++c) {
                const unsigned clear = inverted ? ink[c] : 255u - ink[c];
                out[3 * x + 2 - c] = static_cast<std::uint8_t>(clear * paper / 255);
            }
        }
    }

    void RowStep(j_decompress_ptr info, void* context)
    {
        const auto* job = static_cast<const RowJob*>(context);
        while (info->output_scanline < info->output_height) {
            std::uint8_t* out = job->pixels->Row(info->output_scanline);
            JSAMPROW row = job->cmyk ? job->cmyk : out;
            if (jpeg_read_scanlines(info, &row, 1) != 1)
                ERREXIT(info, JERR_INPUT_EOF);
            if (job->cmyk)
                CmykToBgr(job->cmyk, out, info->output_width, job->inverted);
        }
    }

    void FinishStep(j_decompress_ptr info, void*) { jpeg_finish_decompress(info); }

    class JpegReader {
    public:
        explicit JpegReader(std::span<const std::uint8_t> file)
        {
            info_.err = jpeg_std_error(&errors_.manager);
            errors_.manager.error_exit = ErrorExit;
            errors_.manager.emit_message = EmitMessage;
            Source source { file.data(), file.size() };
            try {
                Run(CreateStep, &source);
            } catch (...) {
                // jpeg_destroy copes with an object that was only partly made.
                jpeg_destroy_decompress(&info_);
                throw;
            }
        }
        JpegReader(const JpegReader&) = delete;
        JpegReader& operator=(const JpegReader&) = delete;
        ~JpegReader() { jpeg_destroy_decompress(&info_); }

        void Run(Step step, void* context = nullptr)
        {
            if (!Guarded(errors_, &info_, step, context))
                BadPicture(Format, errors_.text);
        }

        jpeg_decompress_struct& Info() { return info_; }

    private:
        Errors errors_ {};
        jpeg_decompress_struct info_ {};
    };

    struct Header {
        std::uint32_t width = 0;
        std::uint32_t height = 0;
        int bitCount = 24;
        std::optional<Resolution> dpi;
    };

    // When the data comes in several scans (a progressive file, or one scan per component),
    // libjpeg holds the coefficients of the whole picture, 128 bytes a block, and reserves them
    // before it reads any scan. Huffman coding spends at least one bit on every block of the first
    // scans, so a file too short for that is refused first; arithmetic coding gives no such bound.
    void CheckScansFit(const jpeg_decompress_struct& info)
    {
        if (info.arith_code
            || (!info.progressive_mode && info.comps_in_scan >= info.num_components))
            return;
        std::uint64_t blocks = 0;
        for (int c = 0; c < info.num_components; ++c)
            blocks += std::uint64_t { info.comp_info[c].width_in_blocks }
                * info.comp_info[c].height_in_blocks;
        if (blocks / 8 > info.src->bytes_in_buffer)
            BadPicture(Format, "the file is too short for a picture of this size");
    }

    Header ReadHeader(JpegReader& reader)
    {
        reader.Run(HeaderStep);
        const jpeg_decompress_struct& info = reader.Info();
        Header header;
        header.width = info.image_width;
        header.height = info.image_height;
        header.bitCount = info.jpeg_color_space == JCS_GRAYSCALE ? 8 : 24;
        if (info.saw_JFIF_marker && info.density_unit == 1)
            header.dpi
                = ResolutionFromDensity(info.X_density, info.Y_density, DensityUnit::Inch, 1);
        else if (info.saw_JFIF_marker && info.density_unit == 2)
            header.dpi
                = ResolutionFromDensity(info.X_density, info.Y_density, DensityUnit::Centimetre, 1);
        CheckedPictureBytes(header.width, header.height, header.bitCount, Format);
        CheckScansFit(info);
        return header;
    }

} // namespace

bool LooksLikeJpeg(std::span<const std::uint8_t> file)
{
    return file.size() >= 3 && file[0] == 0xFF && file[1] == 0xD8 && file[2] == 0xFF;
}

PictureInfo ReadJpegInfo(std::span<const std::uint8_t> file)
{
    JpegReader reader(file);
    const Header header = ReadHeader(reader);
    return { static_cast<std::int32_t>(header.width), static_cast<std::int32_t>(header.height),
        header.bitCount, header.dpi };
}

DecodedImage DecodeJpeg(std::span<const std::uint8_t> file)
{
    JpegReader reader(file);
    const Header header = ReadHeader(reader);
    jpeg_decompress_struct& info = reader.Info();
    const J_COLOR_SPACE stored = info.jpeg_color_space;
    const bool cmyk = stored == JCS_CMYK || stored == JCS_YCCK;
    info.out_color_space = stored == JCS_GRAYSCALE ? JCS_GRAYSCALE : cmyk ? JCS_CMYK : JCS_EXT_BGR;
    reader.Run(StartStep);
    const int components = header.bitCount == 8 ? 1 : cmyk ? 4 : 3;
    if (info.output_width != header.width || info.output_height != header.height
        || info.output_components != components)
        BadPicture(Format, "libjpeg gives rows of an unexpected form");

    const auto width = static_cast<std::int32_t>(header.width);
    const std::size_t stride = RasterImage::StrideFor(width, header.bitCount);
    // The rows are taken as libjpeg delivers them, so a file whose data ends early fails before
    // the picture its header claims is reserved.
    CheckedPictureBytes(header.width, header.height, header.bitCount, Format);
    GrowingRows pixels(stride, header.height);
    std::vector<std::uint8_t> cmykRow(cmyk ? 4 * static_cast<std::size_t>(header.width) : 0);
    RowJob job { &pixels, cmyk ? cmykRow.data() : nullptr, info.saw_Adobe_marker != 0 };
    reader.Run(RowStep, &job);
    reader.Run(FinishStep);
    std::vector<std::int32_t> palette
        = header.bitCount == 8 ? GreyPalette(256) : std::vector<std::int32_t> {};
    return { RasterImage::FromRows(width, static_cast<std::int32_t>(header.height), header.bitCount,
                 pixels.Take(), std::move(palette)),
        header.dpi };
}

} // namespace rastrel
