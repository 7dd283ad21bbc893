#include "formats/decode_jpeg.h"

#include "common/error.h"
#include "raster/picture_limits.h"

#include <csetjmp>
#include <cstdio>
// jpeglib.h needs FILE declared first, and jerror.h needs jpeglib.h.
#include <jpeglib.h>

#include <jerror.h>

#include <algorithm>
#include <exception>
#include <iterator>
#include <limits>
#include <optional>
#include <string_view>
#include <type_traits>
#include <utility>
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
    constexpr int MadeUpPixelWarnings[] = { JWRN_JPEG_EOF, JWRN_HIT_MARKER, JWRN_MUST_RESYNC,
        JWRN_HUFF_BAD_CODE, JWRN_ARITH_BAD_CODE };

    void EmitMessage(j_common_ptr info, int level)
    {
        if (level >= 0)
            return;
        if (std::ranges::find(MadeUpPixelWarnings, info->err->msg_code)
            != std::end(MadeUpPixelWarnings))
            ErrorExit(info);
        ++info->err->num_warnings;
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

    // libjpeg's source manager over a reader: the file in windows of the reader, whole when it is
    // in memory. At the end of the data it does what libjpeg's memory source does: it warns of
    // the early end and hands out a fake end-of-image marker. A failure of the source itself (the
    // system cannot read the file) is kept to be thrown as it is once libjpeg has given up.
    struct Source {
        jpeg_source_mgr manager; // first, so that libjpeg's pointer to it is a pointer to this
        ByteReader* reader;
        std::size_t window; // the bytes one fill asks the reader for
        std::exception_ptr* failure;
    };
    static_assert(std::is_standard_layout_v<Source>);

    Source& SourceOf(j_decompress_ptr info) { return *reinterpret_cast<Source*>(info->src); }

    // The next piece of the file, empty at its end; false when the source cannot be read.
    bool NextPiece(Source& source, std::span<const std::uint8_t>& piece) noexcept
    {
        try {
            piece = source.reader->Take(source.window);
            return true;
        } catch (...) {
            *source.failure = std::current_exception();
            return false;
        }
    }

    void InitSource(j_decompress_ptr) { }

    boolean FillInput(j_decompress_ptr info)
    {
        static const JOCTET fakeEnd[4] = { 0xFF, JPEG_EOI, 0, 0 };
        std::span<const std::uint8_t> piece;
        if (!NextPiece(SourceOf(info), piece))
            ERREXIT(info, JERR_FILE_READ);
        if (piece.empty()) {
            WARNMS(info, JWRN_JPEG_EOF);
            info->src->next_input_byte = fakeEnd;
            info->src->bytes_in_buffer = 2;
            return TRUE;
        }
        info->src->next_input_byte = piece.data();
        info->src->bytes_in_buffer = piece.size();
        return TRUE;
    }

    // Bytes inside the file are skipped in the reader without reading them; a skip past its end
    // goes over fake markers as libjpeg's memory source does.
    void SkipInput(j_decompress_ptr info, long count)
    {
        if (count <= 0)
            return;
        jpeg_source_mgr& manager = *info->src;
        auto wanted = static_cast<std::uint64_t>(count);
        if (wanted > manager.bytes_in_buffer) {
            wanted -= manager.bytes_in_buffer;
            manager.next_input_byte += manager.bytes_in_buffer;
            manager.bytes_in_buffer = 0;
            ByteReader& reader = *SourceOf(info).reader;
            const std::uint64_t inFile = std::min(wanted, reader.Remaining());
            reader.Skip(inFile);
            wanted -= inFile;
            while (wanted > manager.bytes_in_buffer) {
                wanted -= manager.bytes_in_buffer;
                (*manager.fill_input_buffer)(info);
            }
        }
        manager.next_input_byte += wanted;
        manager.bytes_in_buffer -= static_cast<std::size_t>(wanted);
    }

    void TermSource(j_decompress_ptr) { }

    void CreateStep(j_decompress_ptr info, void* context)
    {
        auto* source = static_cast<Source*>(context);
        jpeg_create_decompress(info);
        // An empty file is libjpeg's fatal error, as with its memory source.
        if (source->reader->Remaining() == 0)
            ERREXIT(info, JERR_INPUT_EMPTY);
        source->manager.init_source = InitSource;
        source->manager.fill_input_buffer = FillInput;
        source->manager.skip_input_data = SkipInput;
        source->manager.resync_to_restart = jpeg_resync_to_restart;
        source->manager.term_source = TermSource;
        source->manager.bytes_in_buffer = 0;
        source->manager.next_input_byte = nullptr;
        info->src = &source->manager;
    }

    void HeaderStep(j_decompress_ptr info, void*) { jpeg_read_header(info, TRUE); }

    void StartStep(j_decompress_ptr info, void*) { jpeg_start_decompress(info); }

    void CmykToBgr(const std::uint8_t* in, std::uint8_t* out, JDIMENSION width, bool inverted)
    {
        for (JDIMENSION x = 0; x < width; ++x, in += 4, out += 3) {
            const unsigned paper = inverted ? in[3] : 255u - in[3];
            for (int c = 0; c < 3; ++c) {
                const unsigned clear = inverted ? in[c] : 255u - in[c];
                out[2 - c] = static_cast<std::uint8_t>(clear * paper / 255);
            }
        }
    }

    // The next row into the buffer given as context.
    void RowStep(j_decompress_ptr info, void* context)
    {
        JSAMPROW row = static_cast<JSAMPROW>(context);
        if (jpeg_read_scanlines(info, &row, 1) != 1)
            ERREXIT(info, JERR_INPUT_EOF);
    }

    void FinishStep(j_decompress_ptr info, void*) { jpeg_finish_decompress(info); }

    class JpegReader {
    public:
        explicit JpegReader(ByteSource& source)
            : reader_(source)
            // Bytes in memory need no copy, so libjpeg gets them all at once.
            , source_ { {}, &reader_,
                source.InMemory().empty() ? std::max<std::size_t>(source.Window(), 1)
                                          : std::numeric_limits<std::size_t>::max(),
                &failure_ }
        {
            info_.err = jpeg_std_error(&errors_.manager);
            errors_.manager.error_exit = ErrorExit;
            errors_.manager.emit_message = EmitMessage;
            try {
                Run(CreateStep, &source_);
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
            if (Guarded(errors_, &info_, step, context))
                return;
            if (failure_)
                std::rethrow_exception(std::exchange(failure_, nullptr));
            BadPicture(Format, errors_.text);
        }

        jpeg_decompress_struct& Info() { return info_; }
        // The bytes libjpeg has not taken yet: the rest of its buffer and the rest of the file.
        std::uint64_t Unread() const { return info_.src->bytes_in_buffer + reader_.Remaining(); }

    private:
        ByteReader reader_;
        std::exception_ptr failure_;
        Source source_;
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
    // before it reads any scan, so a stream too short for its blocks is refused before that.
    // Huffman coding spends at least one bit on every block of each component's first scan; a
    // single Huffman scan needs no bound, since it is decoded a row of blocks at a time and data
    // that ends early is found there. Arithmetic coding has no such floor: a scan may end early
    // and the decoder goes on from zero bits without a word, so a few bytes stand for a picture of
    // any size, made up. A picture as libjpeg writes it takes far more than one bit for 32 blocks
    // (about two bits a block for a blank sheet in progressive form, its DC refinement spending
    // one bit a block at a fixed probability), so that is asked of every arithmetic stream: one of
    // 4 KB may then stand for a million blocks (134 MB of coefficients, 64 million grey pixels),
    // not for the 67 million blocks of the largest frame. What this refuses is a sheet so nearly
    // blank that a single arithmetic scan describes it in less, whose trace would be all but empty.
    bool ScansFit(const jpeg_decompress_struct& info, std::uint64_t unread)
    {
        const bool oneScan = !info.progressive_mode && info.comps_in_scan >= info.num_components;
        if (oneScan && !info.arith_code)
            return true;
        std::uint64_t blocks = 0;
        for (int c = 0; c < info.num_components; ++c)
            blocks += std::uint64_t { info.comp_info[c].width_in_blocks }
                * info.comp_info[c].height_in_blocks;
        const std::uint64_t blocksPerByte = info.arith_code ? 256 : 8;
        return blocks / blocksPerByte <= unread;
    }

    void CheckScansFit(const jpeg_decompress_struct& info, std::uint64_t unread)
    {
        if (!ScansFit(info, unread))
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
        CheckScansFit(info, reader.Unread());
        return header;
    }

} // namespace

bool MeansMadeUpPixels(std::string_view message)
{
    jpeg_error_mgr manager {};
    jpeg_std_error(&manager);
    for (const int code : MadeUpPixelWarnings) {
        // The text up to its first parameter, or all of it.
        const std::string_view format = manager.jpeg_message_table[code];
        const std::size_t parameter = format.find('%');
        if (parameter == std::string_view::npos ? message == format
                                                : message.starts_with(format.substr(0, parameter)))
            return true;
    }
    return false;
}

bool JpegScansFitTheirData(ByteSource& stream)
{
    try {
        JpegReader reader(stream);
        reader.Run(HeaderStep);
        return ScansFit(reader.Info(), reader.Unread());
    } catch (const Error&) {
        return true; // not a header libjpeg reads: whoever decodes the stream says why
    }
}

bool LooksLikeJpeg(std::span<const std::uint8_t> file)
{
    return file.size() >= 3 && file[0] == 0xFF && file[1] == 0xD8 && file[2] == 0xFF;
}

PictureInfo ReadJpegInfo(ByteSource& source)
{
    JpegReader reader(source);
    const Header header = ReadHeader(reader);
    return { static_cast<std::int32_t>(header.width), static_cast<std::int32_t>(header.height),
        header.bitCount, header.dpi };
}

std::optional<Resolution> ReadJpegRows(ByteSource& source, RowSink& sink)
{
    JpegReader reader(source);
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
    const auto height = static_cast<std::int32_t>(header.height);
    // One raster row, and one row of four samples a pixel for CMYK.
    std::vector<std::uint8_t> row(RasterImage::StrideFor(width, header.bitCount), 0);
    std::vector<std::uint8_t> cmykRow(cmyk ? 4 * static_cast<std::size_t>(header.width) : 0);
    const bool inverted = info.saw_Adobe_marker != 0; // Adobe's CMYK, stored as 255 minus the ink
    sink.Begin({ width, height, header.bitCount,
        header.bitCount == 8 ? GreyPalette(256) : std::vector<std::int32_t> {} });
    for (std::int32_t y = 0; y < height; ++y) {
        if (cmyk) {
            reader.Run(RowStep, cmykRow.data());
            CmykToBgr(cmykRow.data(), row.data(), info.output_width, inverted);
        } else {
            reader.Run(RowStep, row.data());
        }
        sink.Row(y, row.data());
    }
    reader.Run(FinishStep);
    return header.dpi;
}

} // namespace rastrel
