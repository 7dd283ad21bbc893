/*
 * Chooses a decoder by file extension and runs it, either for a picture's rows or for its header
 * facts. Built-in entries carry their own reader functions, while plug-in entries share an
 * ImportFilter and go through ThroughFilters, which tries one decoder after another until one
 * succeeds. Both kinds sit in one list that is searched from the back, so the order of
 * registration decides which entry wins an extension. The same list, walked the same way, gives
 * the file types of the open dialog. The free functions at the end work on one shared registry.
 */
#include "formats/picture_formats.h"

#include "common/error.h"
#include "common/file_error.h"
#include "common/utf8_path.h"
#include "formats/bitmap_file.h"
#include "formats/byte_source.h"
#include "formats/decode_gif.h"
#include "formats/decode_icon.h"
#include "formats/decode_jpeg.h"
#include "formats/decode_metafile.h"
#include "formats/decode_netpbm.h"
#include "formats/decode_png.h"
#include "formats/decode_tiff.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

namespace rastrel {
namespace {

    constexpr const char* AllFilesText = "すべてのファイル";

    std::string Lower(std::string_view text)
    {
        std::string lower(text);
        // Only A to Z change, by adding 32 ('T', 84, becomes 't', 116). The bytes of a multi-byte
        // UTF-8 character are all 128 or above, so they pass through unchanged whatever the
        // locale.
        std::transform(lower.begin(), lower.end(), lower.begin(),
            [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
        return lower;
    }

    std::optional<Resolution> BitmapResolution(const BitmapInfo& info)
    {
        return ResolutionFromDensity(info.XPelsPerMeter, info.YPelsPerMeter, DensityUnit::Metre, 1);
    }

    // The caller's choice about encoded rows is left unnamed because it has no effect here; the
    // parameter is there to fit RowDecoder.
    LoadedRows DeviceBitmapRows(ByteSource& source, RowSink& sink, EncodedRows)
    {
        // A device bitmap holds plain pixels: run-length encoded rows are always decoded.
        const BitmapRows read = ReadBitmapRows(source, sink, EncodedRows::Deliver);
        return { PictureKind::DeviceBitmap, BitmapResolution(read.Info) };
    }

    // The raster image may keep run-length encoded rows encoded: they are then walked for their
    // errors only, and the result says so with the picture's size and encoding.
    LoadedRows RasterImageRows(ByteSource& source, RowSink& sink, EncodedRows encoded)
    {
        const BitmapRows read = ReadBitmapRows(source, sink, encoded);
        LoadedRows loaded { PictureKind::RasterImage, BitmapResolution(read.Info) };
        // Size, encoding and row order are filled in only when the rows stayed encoded. For
        // delivered rows these fields keep their defaults, so a caller must look at Missing before
        // it reads them.
        if (!read.Delivered) {
            loaded.Missing = MissingRows::RunLengthEncoded;
            loaded.Width = read.Width;
            loaded.Height = read.Height;
            loaded.Encoding = read.StoredCompression;
            loaded.TopDown = read.Info.TopDown;
        }
        return loaded;
    }

    PictureInfo BitmapInfoOf(ByteSource& source)
    {
        const BitmapRows header = ReadBitmapHeader(source);
        // The depth reported is that of the decoded rows, not of the file: 16 and 32 bits give 24,
        // while the other depths are passed on as they are.
        const int depth = header.Info.FileBitCount == 16 || header.Info.FileBitCount == 32
            ? 24
            : header.Info.FileBitCount;
        return { header.Width, header.Height, depth, BitmapResolution(header.Info) };
    }

    std::vector<std::uint8_t> WholeSource(ByteSource& source)
    {
        std::vector<std::uint8_t> bytes(static_cast<std::size_t>(source.Size()));
        // ReadAt's result becomes the length, so a read that comes up short leaves no zero bytes
        // at the end for a decoder to take as data.
        bytes.resize(source.ReadAt(0, bytes));
        return bytes;
    }

    // Icons and metafiles are read whole, for their errors and their facts; they have no rows.
    LoadedRows IconRows(ByteSource& source, RowSink&, EncodedRows)
    {
        // The decoded icon is dropped; the call is made for the Error it throws on a bad file. The
        // sink gets nothing, and NotARaster tells the caller why.
        static_cast<void>(DecodeIcon(WholeSource(source)));
        return { PictureKind::Icon, std::nullopt, MissingRows::NotARaster };
    }

    LoadedRows MetafileRows(ByteSource& source, RowSink&, EncodedRows)
    {
        static_cast<void>(DecodeMetafile(WholeSource(source)));
        return { PictureKind::Metafile, std::nullopt, MissingRows::NotARaster };
    }

    // The first image's size, at depth 0.
    PictureInfo IconInfo(ByteSource& source)
    {
        const Icon icon = DecodeIcon(WholeSource(source));
        return { icon.Images.front().Width, icon.Images.front().Height, 0, std::nullopt };
    }

    // The frame's size, at depth 0. The corners are the file's own; their distance is taken in
    // 64 bits, and a frame wider or taller than any picture can be is refused instead of
    // wrapping.
    PictureInfo MetafileInfo(ByteSource& source)
    {
        const Metafile metafile = DecodeMetafile(WholeSource(source));
        // One side is widened before the subtraction, so the whole difference is computed in 64
        // bits. Corners at -2000000000 and 2000000000 give 4000000000, which the test below
        // refuses because it is above 2147483647. Taking the absolute value lets the corners come
        // in either order.
        const std::int64_t width = std::abs(std::int64_t { metafile.Right } - metafile.Left);
        const std::int64_t height = std::abs(std::int64_t { metafile.Bottom } - metafile.Top);
        constexpr std::int64_t largest = std::numeric_limits<std::int32_t>::max();
        if (width > largest || height > largest)
            BadPicture("metafile",
                "its frame is too large (" + std::to_string(width) + " x " + std::to_string(height)
                    + ")");
        // Both casts keep their value, since anything above the 32-bit maximum was refused above.
        return { static_cast<std::int32_t>(width), static_cast<std::int32_t>(height), 0,
            std::nullopt };
    }

    // The first bytes of a file, for the filters' quick test.
    constexpr std::size_t SignatureBytes = 4096;

    // The extensions of a list of patterns such as "*.tif;*.tiff"; patterns of any other shape
    // name no extension and are left out.
    std::vector<std::string> ExtensionsOf(std::string_view patterns)
    {
        std::vector<std::string> extensions;
        while (!patterns.empty()) {
            // Without a further ";" find gives npos, and the minimum turns that into the rest of
            // the text.
            const std::size_t end = std::min(patterns.find(';'), patterns.size());
            std::string_view pattern = patterns.substr(0, end);
            // Drops the pattern and its ";", but no more than is left. With "*.tif;*.tiff" the
            // first pass takes 5 characters and removes 6; the second takes 6 and would remove 7,
            // so the minimum holds it at 6 and the loop ends.
            patterns.remove_prefix(std::min(end + 1, patterns.size()));
            while (!pattern.empty() && pattern.front() == ' ')
                pattern.remove_prefix(1);
            while (!pattern.empty() && pattern.back() == ' ')
                pattern.remove_suffix(1);
            // There must be something after "*.", and it may hold no further wildcard: "*.TIF"
            // gives "tif", while "*.*" and "*." give nothing.
            if (pattern.size() > 2 && pattern.substr(0, 2) == "*."
                && pattern.find_first_of("*?", 2) == std::string_view::npos)
                extensions.push_back(Lower(pattern.substr(2)));
        }
        return extensions;
    }

    using Bytes = std::span<const std::uint8_t>;

    ImportFilter OurFilter(std::string name, std::string patterns, std::string description,
        bool (*isSupported)(Bytes), PictureInfo (*info)(ByteSource&), RowReader rows)
    {
        return { std::move(name), { { std::move(patterns), std::move(description) } }, isSupported,
            info, rows };
    }

    // Our own decoders in the slot of the import plug-ins, in the order they are registered.
    std::vector<ImportFilter> OurDecoders()
    {
        // The order counts twice: ThroughFilters tries the other filters in this order, and the
        // dialog, which lists the newest first, shows them reversed.
        return {
            OurFilter(
                "TIFF", "*.tif;*.tiff", "TIFF 画像", LooksLikeTiff, ReadTiffInfo, ReadTiffRows),
            OurFilter("PNG", "*.png", "PNG 画像", LooksLikePng, ReadPngInfo, ReadPngRows),
            OurFilter("JPEG", "*.jpg;*.jpeg;*.jpe", "JPEG 画像", LooksLikeJpeg, ReadJpegInfo,
                ReadJpegRows),
            OurFilter("GIF", "*.gif", "GIF 画像", LooksLikeGif, ReadGifInfo, ReadGifRows),
            OurFilter("Netpbm", "*.pbm;*.pgm;*.ppm;*.pnm", "Netpbm 画像", LooksLikeNetpbm,
                ReadNetpbmInfo, ReadNetpbmRows),
        };
    }

    std::string Join(const std::vector<std::string>& patterns)
    {
        std::string text;
        // The separator goes in front of every pattern but the first, so "*.a" and "*.b" give
        // "*.a;*.b" and an empty list gives an empty text.
        for (const std::string& pattern : patterns)
            text += (text.empty() ? "" : ";") + pattern;
        return text;
    }

    // A filter without a test of its own takes every file.
    bool Accepts(const ImportFilter& filter, std::span<const std::uint8_t> file)
    {
        // An empty std::function tests as false, and calling one would throw
        // std::bad_function_call, so the check for presence comes first.
        return !filter.IsSupported || filter.IsSupported(file);
    }

} // namespace

std::string FileFilter::Text() const
{
    // Two entries labelled A and B with the patterns *.a and *.b give "A|*.a|B|*.b", with no
    // separator at the end.
    std::string text;
    for (const FilterEntry& entry : Entries) {
        if (!text.empty())
            text += '|';
        text += entry.Label + '|' + Join(entry.Patterns);
    }
    return text;
}

UnrecognisedPictureError::UnrecognisedPictureError(std::vector<std::string> reasons)
    : Error(UnrecognisedPictureText)
    , reasons_(std::move(reasons))
{
}

PictureFormats PictureFormats::BuiltIn()
{
    PictureFormats formats;
    formats.Register("wmf", "メタファイル", MetafileRows, MetafileInfo);
    formats.Register("emf", "エンハンス メタファイル", MetafileRows, MetafileInfo);
    formats.Register("ico", "アイコン", IconRows, IconInfo);
    // Runs while only wmf, emf and ico are registered. An entry registered above this loop is
    // marked as read whole; bmp and dib must stay below it.
    for (PictureFormat& format : formats.formats_)
        format.InfoReadsWholeFile = true;
    formats.Register("bmp", "ビットマップ", DeviceBitmapRows, BitmapInfoOf);
    formats.Register("dib", "Device Independent Bitmap", RasterImageRows, BitmapInfoOf);
    return formats;
}

PictureFormats PictureFormats::Standard()
{
    PictureFormats formats = BuiltIn();
    for (ImportFilter& filter : OurDecoders())
        formats.AddImportFilter(std::move(filter));
    return formats;
}

void PictureFormats::Register(
    std::string extension, std::string description, RowDecoder rows, InfoReader info)
{
    // The null filter marks a built-in entry: Read and ReadInfo test it to decide whether to call
    // the entry's own functions or go through the filters.
    formats_.push_back(
        { Lower(extension), std::move(description), std::move(rows), std::move(info), nullptr });
}

void PictureFormats::AddImportFilter(ImportFilter filter)
{
    // The filter list and all entries of this filter point to one object. ThroughFilters relies on
    // that when it compares pointers to avoid trying the declaring filter twice.
    auto shared = std::make_shared<const ImportFilter>(std::move(filter));
    filters_.push_back(shared);
    // A type with the patterns "*.tif;*.tiff" adds two entries, tif and tiff, with the same
    // description. A filter that names no usable extension adds no entry but still joins the
    // filters tried for other plug-in formats.
    for (const ImportFilter::FileType& type : shared->FileTypes)
        for (std::string& extension : ExtensionsOf(type.Patterns))
            formats_.push_back(
                { std::move(extension), type.Description, nullptr, nullptr, shared });
}

// The pointer leads into the registry's vector, so a later Register or AddImportFilter may leave
// it dangling.
const PictureFormat* PictureFormats::Find(std::string_view extension) const
{
    const std::string wanted = Lower(extension);
    if (wanted.empty())
        return nullptr;
    // Searching from the back lets a later entry hide an earlier one of the same extension without
    // removing it.
    for (auto it = formats_.rbegin(); it != formats_.rend(); ++it)
        if (it->Extension == wanted)
            return &*it;
    return nullptr;
}

const PictureFormat& PictureFormats::Lookup(std::string_view extension) const
{
    if (const PictureFormat* format = Find(extension))
        return *format;
    std::string text = UnknownExtensionText;
    // The message holds one "%s", so find succeeds; the extension goes in with the caller's own
    // spelling, not in lower case.
    text.replace(text.find("%s"), 2, extension);
    throw Error(text);
}

// The filter that declared the extension first, then every other in the order they came, each
// only when it accepts the file's first bytes; then the device bitmap's own reader, as the
// registry does for a plug-in format. What each one that failed said is kept for the error.
template <class Result, class ByFilter, class ByBitmap>
Result PictureFormats::ThroughFilters(
    const PictureFormat& format, ByteSource& source, ByFilter byFilter, ByBitmap byBitmap) const
{
    // Callers come here only for entries with a filter, so the first pointer is not null. The loop
    // below skips that filter, so it isn't tried a second time.
    std::vector<std::shared_ptr<const ImportFilter>> order { format.Filter };
    for (const auto& filter : filters_)
        if (filter != format.Filter)
            order.push_back(filter);
    // At most 4096 bytes are read for the tests, or the whole file when it is shorter.
    std::vector<std::uint8_t> signature(
        static_cast<std::size_t>(std::min<std::uint64_t>(source.Size(), SignatureBytes)));
    signature.resize(source.ReadAt(0, signature));
    std::vector<std::string> reasons;
    for (const auto& filter : order) {
        // A filter that turns the first bytes down is passed over silently and leaves no reason in
        // the error.
        if (!Accepts(*filter, signature))
            continue;
        // Only Error moves on to the next decoder. Other exceptions, such as std::bad_alloc, leave
        // the function at once.
        try {
            return byFilter(*filter);
        } catch (const Error& error) {
            reasons.push_back(filter->Name + ": " + error.what());
        }
    }
    // The bitmap reader comes last and has no signature test, so a file that no filter could read
    // always gets this attempt, and its failure is added to the reasons.
    try {
        return byBitmap();
    } catch (const Error& error) {
        reasons.push_back(std::string("Windows bitmap: ") + error.what());
    }
    throw UnrecognisedPictureError(std::move(reasons));
}

LoadedRows PictureFormats::Load(
    const std::filesystem::path& fileName, RowSink& sink, EncodedRows encoded) const
{
    // The extension is looked up before the file is opened, so an unknown extension is reported
    // even when the file doesn't exist.
    const PictureFormat& format = Lookup(FileExtension(fileName));
    FileSource source(fileName);
    // The entry's lower-case extension leads Read's own lookup to the same entry again.
    return Read(format.Extension, source, sink, encoded);
}

LoadedRows PictureFormats::Read(
    std::string_view extension, ByteSource& source, RowSink& sink, EncodedRows encoded) const
{
    const PictureFormat& format = Lookup(extension);
    if (!format.Filter)
        return format.ReadRows(source, sink, encoded);
    return ThroughFilters<LoadedRows>(
        format, source,
        [&](const ImportFilter& filter) {
            // A filter returns only a resolution. The kind is set here, and Missing keeps its
            // default None because the rows went to the sink.
            return LoadedRows { PictureKind::DeviceBitmap, filter.ReadRows(source, sink) };
        },
        [&] { return DeviceBitmapRows(source, sink, encoded); });
}

PictureInfo PictureFormats::ReadInfo(const std::filesystem::path& fileName) const
{
    const PictureFormat& format = Lookup(FileExtension(fileName));
    FileSource source(fileName);
    return ReadInfo(format.Extension, source);
}

PictureInfo PictureFormats::ReadInfo(std::string_view extension, ByteSource& source) const
{
    const PictureFormat& format = Lookup(extension);
    if (!format.Filter)
        return format.ReadInfo(source);
    return ThroughFilters<PictureInfo>(
        format, source,
        [&](const ImportFilter& filter) {
            // The header reader is optional in a filter, so it is tested before the call.
            if (filter.GetPictureInfo)
                return filter.GetPictureInfo(source);
            // A filter without a header reader is read whole for its facts.
            RasterSink whole;
            // The rows go into a RasterSink of this call's own, and the size and depth are taken
            // from the finished raster, which is then dropped.
            const std::optional<Resolution> dpi = filter.ReadRows(source, whole);
            const RasterImage raster = whole.Take();
            return PictureInfo { raster.Width(), raster.Height(), raster.BitCount(), dpi };
        },
        [&] { return BitmapInfoOf(source); });
}

FileFilter PictureFormats::Filter() const
{
    FileFilter filter;
    std::vector<std::string> all;
    // Walks the list in the direction Find does, so the newest entry comes first. Entries without
    // an extension have no pattern to show and are skipped.
    for (auto it = formats_.rbegin(); it != formats_.rend(); ++it) {
        if (it->Extension.empty())
            continue;
        const std::string pattern = "*." + it->Extension;
        filter.Entries.push_back({ it->Description + " (" + pattern + ")", { pattern } });
        all.push_back(pattern);
    }
    // A single entry already covers everything the dialog could offer, so the joined one is added
    // only from two up. It is built from the collected patterns and then put in front.
    if (filter.Entries.size() > 1) {
        FilterEntry everything { std::string(AllFilesText) + " (" + Join(all) + ")", all };
        filter.Entries.insert(filter.Entries.begin(), std::move(everything));
    }
    return filter;
}

std::string FileExtension(const std::filesystem::path& fileName)
{
    // Only the last part of the path is searched, so a dot in a folder name doesn't count.
    // "scan.tar.gz" gives "gz", ".png" gives "png", and "scan." gives an empty extension, which
    // Find answers with null.
    const std::string name = Utf8Text(fileName.filename());
    const auto dot = name.rfind('.');
    if (dot == std::string::npos)
        return {};
    return name.substr(dot + 1);
}

std::string PictureExtension(const std::filesystem::path& fileName)
{
    return Lower(FileExtension(fileName));
}

const PictureFormats& StandardPictureFormats()
{
    // The language makes sure a local static is initialised once, even when several threads call
    // first. The registry is const, so references to its entries stay valid after that.
    static const PictureFormats formats = PictureFormats::Standard();
    return formats;
}

LoadedRows LoadPicture(const std::filesystem::path& fileName, RowSink& sink, EncodedRows encoded)
{
    return StandardPictureFormats().Load(fileName, sink, encoded);
}

PictureInfo ReadPictureInfo(const std::filesystem::path& fileName)
{
    return StandardPictureFormats().ReadInfo(fileName);
}

PictureInfo ReadPictureInfo(std::string_view extension, ByteSource& source)
{
    // The caller supplies the extension here because a ByteSource is not asked for a name.
    return StandardPictureFormats().ReadInfo(extension, source);
}

FileFilter PictureFileFilter() { return StandardPictureFormats().Filter(); }

} // namespace rastrel
