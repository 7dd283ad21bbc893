// The registry of picture formats: which decoder reads a file by its extension, what the read
// leaves besides the rows it hands to a sink, and the list of file types for the open dialog.
// The slot that import plug-ins would fill holds our own decoders (TIFF, PNG, JPEG, GIF,
// Netpbm); no plug-in code is ever loaded from disk.
#pragma once

#include "common/error.h"
#include "formats/bitmap_file.h"
#include "formats/byte_source.h"
#include "formats/decode_common.h"
#include "formats/picture.h"
#include "raster/raster_image.h"
#include "raster/row_sink.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace rastrel {

inline constexpr const char* UnknownExtensionText = "拡張子 .%s の画像形式は処理できません";
inline constexpr const char* UnrecognisedPictureText = "認識できない画像形式です";

// Why a read handed no rows to its sink.
enum class MissingRows {
    None, // every row went to the sink
    NotARaster, // an icon or a metafile: no pixels that could be traced
    RunLengthEncoded, // a raster image whose run-length encoded rows were only checked
};

// What a read leaves besides the rows.
struct LoadedRows {
    PictureKind Kind = PictureKind::None;
    std::optional<Resolution> Dpi;
    MissingRows Missing = MissingRows::None;
    // With RunLengthEncoded: the picture's size and encoding, so that the raster image can be
    // held as it was stored.
    std::int32_t Width = 0;
    std::int32_t Height = 0;
    Compression Encoding = Compression::None;
    bool TopDown = false;
};

// Reads a file from `source` and hands its rows to `sink`. `encoded` says whether a raster image
// keeps run-length encoded rows encoded (CheckOnly) or delivers them decoded.
using RowDecoder
    = std::function<LoadedRows(ByteSource& source, RowSink& sink, EncodedRows encoded)>;

// A decoder in the plug-in slot, in the shape the registry expects of an import plug-in: the file
// types it declares, a quick test of the first bytes, the header facts, and the reading of the
// file, in pieces, into rows of 1, 4, 8 or 24 bits per pixel for a sink; the whole picture is
// one more sink (RasterSink).
struct ImportFilter {
    struct FileType {
        std::string Patterns; // "*.tif;*.tiff"
        std::string Description;
    };
    std::string Name;
    std::vector<FileType> FileTypes;
    std::function<bool(std::span<const std::uint8_t>)> IsSupported;
    std::function<PictureInfo(ByteSource&)> GetPictureInfo;
    std::function<std::optional<Resolution>(ByteSource&, RowSink&)> ReadRows;
};

// One entry of the registry.
struct PictureFormat {
    std::string Extension; // lower case, without the dot
    std::string Description;
    RowDecoder ReadRows; // built-in entries
    InfoReader ReadInfo; // built-in entries
    std::shared_ptr<const ImportFilter> Filter; // plug-in entries: the filter that declared it
    // Icons and metafiles are read whole even for their facts; every other entry reads only as
    // far as its header goes.
    bool InfoReadsWholeFile = false;
};

// One file type of the open dialog: its text ("ビットマップ (*.bmp)") and the patterns it
// matches ("*.bmp").
struct FilterEntry {
    std::string Label;
    std::vector<std::string> Patterns;
    bool operator==(const FilterEntry&) const = default;
};

struct FileFilter {
    std::vector<FilterEntry> Entries;
    // The Windows filter form: label, "|", patterns joined by ";", "|", the next label...
    std::string Text() const;
};

// The failure of a plug-in format that no decoder could read. The text is the fixed message;
// Reasons keeps what each decoder that tried said, for diagnostics.
class UnrecognisedPictureError : public Error {
public:
    explicit UnrecognisedPictureError(std::vector<std::string> reasons);
    const std::vector<std::string>& Reasons() const { return reasons_; }

private:
    std::vector<std::string> reasons_;
};

class PictureFormats {
public:
    PictureFormats() = default; // no entries

    // The five built-in entries in their order: wmf, emf, ico, bmp, dib.
    static PictureFormats BuiltIn();
    // The built-in entries followed by our own decoders in the plug-in slot, in this order:
    // TIFF, PNG, JPEG, GIF, Netpbm.
    static PictureFormats Standard();

    // Adds a built-in style entry; it hides any earlier entry of the same extension.
    void Register(std::string extension, std::string description, RowDecoder rows, InfoReader info);
    // Adds one plug-in entry for every extension of every file type of the filter, in order.
    void AddImportFilter(ImportFilter filter);

    const std::vector<PictureFormat>& Formats() const { return formats_; }
    // The newest entry of that extension, compared without regard to case; null for none.
    const PictureFormat* Find(std::string_view extension) const;
    // The same; throws Error "拡張子 .%s の画像形式は処理できません" for none.
    const PictureFormat& Lookup(std::string_view extension) const;

    // Reads a file by the road its extension names, in pieces, handing the rows of a raster
    // picture to `sink` as they are decoded, so that no whole file and no full-depth picture is
    // held. A plug-in format tries the filter that declared the extension, then every other
    // filter that accepts the file's first bytes, then the device bitmap's reader. Throws Error:
    // "拡張子 .%s の画像形式は処理できません" for an unknown extension (shown as the file name
    // has it), the file-error texts when the file cannot be read, the decoder's own error for a
    // built-in format, UnrecognisedPictureError for a plug-in format that nothing reads. `sink`
    // may then hold part of a picture.
    LoadedRows Load(const std::filesystem::path& fileName, RowSink& sink,
        EncodedRows encoded = EncodedRows::CheckOnly) const;
    LoadedRows Read(std::string_view extension, ByteSource& source, RowSink& sink,
        EncodedRows encoded = EncodedRows::CheckOnly) const;

    // The header facts of a file by the same road, without decoding the pixels where the format
    // allows. Throws as Load does.
    PictureInfo ReadInfo(const std::filesystem::path& fileName) const;
    PictureInfo ReadInfo(std::string_view extension, ByteSource& source) const;

    // The open dialog's file types: "すべてのファイル" first when more than one entry has an
    // extension, then every such entry, newest first.
    FileFilter Filter() const;

private:
    template <class Result, class ByFilter, class ByBitmap>
    Result ThroughFilters(const PictureFormat& format, ByteSource& source, ByFilter byFilter,
        ByBitmap byBitmap) const;

    std::vector<PictureFormat> formats_;
    std::vector<std::shared_ptr<const ImportFilter>> filters_;
};

// The extension of the file-name part after its last ".", without the dot, as the name has it;
// empty without a dot.
std::string FileExtension(const std::filesystem::path& fileName);
// The same in lower case (ASCII letters only).
std::string PictureExtension(const std::filesystem::path& fileName);

// The registry of this program, PictureFormats::Standard(), made at first use.
const PictureFormats& StandardPictureFormats();

// Load, ReadInfo and Filter of the program's registry.
LoadedRows LoadPicture(const std::filesystem::path& fileName, RowSink& sink,
    EncodedRows encoded = EncodedRows::CheckOnly);
PictureInfo ReadPictureInfo(const std::filesystem::path& fileName);
PictureInfo ReadPictureInfo(std::string_view extension, ByteSource& source);
FileFilter PictureFileFilter();

} // namespace rastrel
