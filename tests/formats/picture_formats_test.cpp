// The registry of picture formats: its entries and their order, loading by extension with the
// plug-in fallback and its messages, the open dialog's file types, the making of the working
// raster from each kind of picture, and the resolution a file records.
#include "common/error.h"
#include "common/file_error.h"
#include "formats/byte_source.h"
#include "formats/picture_formats.h"
#include "support/bitmap_builder.h"
#include "support/picture_files.h"
#include "support/pictures.h"
#include "support/whole_picture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

namespace rastrel {
namespace {

    using test::Bytes;
    using test::InkMap;

    // Odd sizes, so that no row fills its bytes or words; lines across, down and diagonal.
    const std::vector<std::string> Drawing = {
        "...................................",
        ".#################.......#........#",
        ".#...............#........#......#.",
        ".#...............#.........#....#..",
        ".#...#########...#..........#..#...",
        ".#...............#...........##....",
        ".#################...........##....",
        "............................#..#...",
        "..#.#.#.#.#.#.#.#..........#....#..",
        "..........................#......#.",
        "#########################.........#",
    };

    // Flattens a registry into extension and description pairs, in the order Formats() gives them,
    // so one comparison checks contents and order together.
    std::vector<std::pair<std::string, std::string>> EntriesOf(const PictureFormats& formats)
    {
        std::vector<std::pair<std::string, std::string>> entries;
        for (const PictureFormat& format : formats.Formats())
            entries.emplace_back(format.Extension, format.Description);
        return entries;
    }

    // Gives the text of the Error that the action ends in. An exception of another type is not
    // caught here and fails the test by itself. An action that succeeds gives "no error", so a
    // comparison with an expected message fails with a readable text instead of passing unnoticed.
    std::string MessageOf(const std::function<void()>& action)
    {
        try {
            action();
        } catch (const Error& error) {
            return error.what();
        }
        return "no error";
    }

    // A filter that takes files starting with "TEST" and gives a 1 x 1 black picture.
    ImportFilter TestFilter(std::string patterns)
    {
        ImportFilter filter;
        filter.Name = "test";
        // The patterns come from the caller, because the extensions the registry takes from them
        // are what the tests vary; the description is fixed and shows up in the dialog labels.
        filter.FileTypes = { { std::move(patterns), "テスト画像" } };
        filter.IsSupported = [](std::span<const std::uint8_t> file) {
            // The size is compared first, since memcmp would read past the end of a file shorter
            // than four bytes.
            return file.size() >= 4 && std::memcmp(file.data(), "TEST", 4) == 0;
        };
        filter.ReadRows = [](ByteSource&, RowSink& sink) {
            // Width, height and bit count are all 1, and the colour table has one entry. The zero
            // bits of the row below therefore select index 0, which is black, and InkMap shows the
            // picture as a single "#".
            sink.Begin({ 1, 1, 1, { Black } });
            const std::uint8_t row[4] = {};
            sink.Row(0, row);
            // An empty optional says that the file records no resolution.
            return std::optional<Resolution> {};
        };
        return filter;
    }

    // A built-in entry that reads nothing.
    LoadedRows NoRows(ByteSource&, RowSink&, EncodedRows) { return {}; }
    // The counterpart for the header facts. The tests that register these two look at lookup and
    // dialog entries, so the empty results are never examined.
    PictureInfo NoInfo(ByteSource&) { return {}; }

    // A file's bytes read by a registry's road, whole.
    test::LoadedPicture Read(const PictureFormats& formats, std::string_view extension,
        const Bytes& bytes, EncodedRows encoded = EncodedRows::Deliver)
    {
        // The extension is passed in by the caller and not taken from a file name, so a test can
        // pair contents with an extension that does not match them. The source is built on the
        // caller's bytes and is used up within this call.
        MemorySource source(bytes);
        RasterSink sink;
        const LoadedRows loaded = formats.Read(extension, source, sink, encoded);
        // The raster is taken after the read has returned, once the reader has delivered its rows
        // to the sink. Where a reader delivers none, the raster is empty and the facts are in the
        // LoadedRows beside it.
        return { sink.Take(), loaded };
    }

    // The header-only partner of Read. It takes no registry, so a filter that a test adds to its
    // own PictureFormats plays no part here.
    PictureInfo InfoOf(std::string_view extension, const Bytes& bytes)
    {
        MemorySource source(bytes);
        return ReadPictureInfo(extension, source);
    }

    // The shortest content that TestFilter accepts: exactly the four bytes it compares.
    Bytes TestBytes() { return { 'T', 'E', 'S', 'T' }; }

    // Sets the compression and leaves the other options at their defaults; the tests rely on the
    // result being a 1-bit picture that starts as a proper TIFF.
    Bytes Group4(const RasterImage& picture)
    {
        test::TiffOptions options;
        options.Compression = test::TiffCompression::Group4;
        return test::TiffFile(picture, options);
    }

    TEST(PictureRegistry, BuiltInEntriesInTheirOrder)
    {
        // The order is part of the contract: lookup prefers the newest entry and the open dialog
        // lists entries newest first, so a change of order here changes both.
        const std::vector<std::pair<std::string, std::string>> expected = {
            { "wmf", "メタファイル" },
            { "emf", "エンハンス メタファイル" },
            { "ico", "アイコン" },
            { "bmp", "ビットマップ" },
            { "dib", "Device Independent Bitmap" },
        };
        EXPECT_EQ(EntriesOf(PictureFormats::BuiltIn()), expected);
    }

    TEST(PictureRegistry, OurDecodersFillThePlugInSlotAfterTheBuiltIns)
    {
        const PictureFormats formats = PictureFormats::Standard();
        std::vector<std::string> extensions;
        for (const PictureFormat& format : formats.Formats()) {
            extensions.push_back(format.Extension);
            // The extension has just been added, so size() is the entry's position counted from 1.
            // Positions 1 to 5 are the built-ins and must have no filter; from the sixth, "tif",
            // each entry must carry one.
            EXPECT_EQ(format.Filter != nullptr, extensions.size() > 5) << format.Extension;
        }
        const std::vector<std::string> expected = { "wmf", "emf", "ico", "bmp", "dib", "tif",
            "tiff", "png", "jpg", "jpeg", "jpe", "gif", "pbm", "pgm", "ppm", "pnm" };
        EXPECT_EQ(extensions, expected);
        EXPECT_EQ(formats.Find("tiff")->Description, "TIFF 画像");
    }

    TEST(PictureRegistry, LookupIgnoresCaseAndTakesTheNewestEntry)
    {
        PictureFormats formats = PictureFormats::BuiltIn();
        EXPECT_EQ(formats.Find("BmP")->Description, "ビットマップ");
        // Registered in capitals and found in small letters below, so case is ignored in the
        // stored extension as well as in the one asked for. The older entry is not replaced by
        // name but loses to the newer one in the lookup.
        formats.Register("BMP", "新しいビットマップ", NoRows, NoInfo);
        EXPECT_EQ(formats.Find("bmp")->Description, "新しいビットマップ");
        EXPECT_EQ(formats.Find("png"), nullptr);
        // An empty extension finds nothing, as an unknown one does, so callers have to be ready
        // for a null result.
        EXPECT_EQ(formats.Find(""), nullptr);
    }

    TEST(PictureRegistry, ExtensionIsThePartAfterTheLastDotOfTheName)
    {
        // A dot in a folder's name does not count: "folder.d/drawing" has no extension. A name
        // that is just ".png" does have one, unlike with std::filesystem::path::extension(), which
        // gives an empty result for it. Results are in small letters, so "drawing.BMP" gives
        // "bmp".
        const std::vector<std::pair<std::string, std::string>> cases = {
            { "drawing.BMP", "bmp" },
            { "plan.v2.Tif", "tif" },
            { "folder.d/drawing", "" },
            { "drawing.", "" },
            { ".png", "png" },
            { "/scans/sheet.jpeg", "jpeg" },
        };
        for (const auto& [name, extension] : cases)
            EXPECT_EQ(PictureExtension(name), extension) << name;
    }

    TEST(PictureRegistry, UnknownExtensionFailsBeforeTheFileIsOpened)
    {
        const PictureFormats formats = PictureFormats::Standard();
        // Looked up without regard to case, shown as the name has it.
        RasterSink sink;
        // The folder does not exist, so opening the file first would end in a file error and a
        // different text. Getting the extension message shows that the lookup comes first.
        EXPECT_EQ(MessageOf([&] { formats.Load("/no/such/folder/drawing.XYZ", sink); }),
            "拡張子 .XYZ の画像形式は処理できません");
        // Without an extension the message keeps its dot with nothing after it.
        EXPECT_EQ(MessageOf([&] { formats.Load("/no/such/folder/drawing", sink); }),
            "拡張子 . の画像形式は処理できません");
        EXPECT_EQ(MessageOf([&] { formats.ReadInfo("/no/such/folder/drawing.XYZ"); }),
            "拡張子 .XYZ の画像形式は処理できません");
        // Contents handed over in memory end in the same message, built here from the extension
        // argument as there is no file name.
        EXPECT_EQ(MessageOf([&] { Read(formats, "ps", TestBytes()); }),
            "拡張子 .ps の画像形式は処理できません");
    }

    TEST(PictureRegistry, MissingFileGivesTheFileErrorText)
    {
        const test::TempFolder folder;
        // One name for each road: "png" belongs to an entry with a filter, "bmp" to a built-in
        // without one. Both must report the missing file itself, so the filter road may not turn
        // it into an unrecognised picture.
        for (const char* name : { "missing.png", "missing.bmp" }) {
            RasterSink sink;
            EXPECT_EQ(
                MessageOf([&] { LoadPicture(folder.Path() / name, sink); }), FileNotFoundText);
            EXPECT_EQ(MessageOf([&] { ReadPictureInfo(folder.Path() / name); }), FileNotFoundText);
        }
    }

    TEST(PictureFilter, BuiltInFormatsAsTheOpenDialogOffersThem)
    {
        const FileFilter filter = PictureFormats::BuiltIn().Filter();
        // The registration order reversed: "dib" was registered last and comes first. The leading
        // entry gathers the patterns of the others in that same order.
        const std::vector<FilterEntry> expected = {
            { "すべてのファイル (*.dib;*.bmp;*.ico;*.emf;*.wmf)",
                { "*.dib", "*.bmp", "*.ico", "*.emf", "*.wmf" } },
            { "Device Independent Bitmap (*.dib)", { "*.dib" } },
            { "ビットマップ (*.bmp)", { "*.bmp" } },
            { "アイコン (*.ico)", { "*.ico" } },
            { "エンハンス メタファイル (*.emf)", { "*.emf" } },
            { "メタファイル (*.wmf)", { "*.wmf" } },
        };
        EXPECT_EQ(filter.Entries, expected);
        // Each entry becomes its label, a bar and its patterns joined by semicolons, with bars
        // between entries and none at the end. The gathered list thus appears twice, once inside
        // the label and once as the pattern.
        EXPECT_EQ(filter.Text(),
            "すべてのファイル (*.dib;*.bmp;*.ico;*.emf;*.wmf)|*.dib;*.bmp;*.ico;*.emf;*.wmf|"
            "Device Independent Bitmap (*.dib)|*.dib|ビットマップ (*.bmp)|*.bmp|"
            "アイコン (*.ico)|*.ico|エンハンス メタファイル (*.emf)|*.emf|"
            "メタファイル (*.wmf)|*.wmf");
    }

    TEST(PictureFilter, OneFormatHasNoAllFilesEntryAndEntriesWithoutExtensionAreLeftOut)
    {
        PictureFormats formats;
        formats.Register("bmp", "ビットマップ", NoRows, NoInfo);
        formats.Register("", "名前のない形式", NoRows, NoInfo);
        // Two formats are registered, but the one without an extension is dropped before the
        // entries are counted. One is left, so no gathering entry is put in front of it.
        const std::vector<FilterEntry> expected = { { "ビットマップ (*.bmp)", { "*.bmp" } } };
        EXPECT_EQ(formats.Filter().Entries, expected);
        EXPECT_TRUE(PictureFormats().Filter().Entries.empty());
    }

    TEST(PictureFilter, StandardFormatsNewestFirst)
    {
        const FileFilter filter = PictureFileFilter();
        // Sixteen registered extensions and the gathering entry in front.
        ASSERT_EQ(filter.Entries.size(), 17u);
        EXPECT_EQ(filter.Entries[0].Label,
            "すべてのファイル (*.pnm;*.ppm;*.pgm;*.pbm;*.gif;*.jpe;*.jpeg;*.jpg;*.png;*.tiff;*.tif;"
            "*.dib;*.bmp;*.ico;*.emf;*.wmf)");
        EXPECT_EQ(filter.Entries[1].Label, "Netpbm 画像 (*.pnm)");
        // With newest first, the entry registered at position i, counted from 0, lands at index 16
        // - i. "tif" is at position 5 and so at 11, "pnm" at 15 and so at 1, "wmf" at 0 and so at
        // 16.
        EXPECT_EQ(filter.Entries[11].Label, "TIFF 画像 (*.tif)");
        EXPECT_EQ(filter.Entries[16].Label, "メタファイル (*.wmf)");
    }

    TEST(PictureFilter, PlugInThatDeclaresBmpTakesItOverAndIsListedToo)
    {
        PictureFormats formats = PictureFormats::Standard();
        // The pattern is given in capitals and must come out as the extension "bmp", in the label
        // and in the pattern alike.
        formats.AddImportFilter(TestFilter("*.BMP"));
        const FileFilter filter = formats.Filter();
        // Index 0 is the gathering entry, so the newest format stands at index 1.
        EXPECT_EQ(filter.Entries[1], (FilterEntry { "テスト画像 (*.bmp)", { "*.bmp" } }));
        int bmpEntries = 0;
        for (const FilterEntry& entry : filter.Entries)
            bmpEntries += entry.Patterns == std::vector<std::string> { "*.bmp" };
        // Taking over an extension does not remove the older entry: the built-in bitmap format is
        // still listed, though a lookup now finds the plug-in.
        EXPECT_EQ(bmpEntries, 2);
        EXPECT_NE(filter.Entries[0].Label.find("(*.bmp;*.pnm;"), std::string::npos);

        // The plug-in entry now reads "bmp" files: its own files through its decoder, real
        // bitmaps (which it refuses) through the other decoders and finally the bitmap reader.
        EXPECT_EQ(
            InkMap(Read(formats, "bmp", TestBytes()).Raster), std::vector<std::string> { "#" });
        const test::LoadedPicture bitmap
            = Read(formats, "bmp", test::BmpFile(test::Picture(Drawing), 1));
        // The bitmap reached its reader through the plug-in entry and still counts as a device
        // bitmap, just as it would through the built-in one.
        EXPECT_EQ(bitmap.Loaded.Kind, PictureKind::DeviceBitmap);
        EXPECT_EQ(InkMap(bitmap.Raster), Drawing);
    }

    TEST(PictureFilter, PatternsOfOtherShapesDeclareNoExtension)
    {
        PictureFormats formats;
        // "*.abc" and "*.Def" declare an extension, the second after its blank is dropped and its
        // capital made small. "*" has no dot, and "picture.*" and "*.g?" have a wildcard where the
        // extension would be, so these three register nothing.
        formats.AddImportFilter(TestFilter("*.abc; *.Def;*;picture.*;*.g?"));
        std::vector<std::string> extensions;
        for (const PictureFormat& format : formats.Formats())
            extensions.push_back(format.Extension);
        EXPECT_EQ(extensions, (std::vector<std::string> { "abc", "def" }));
    }

    // One drawing in every lossless form the registry reads: each must load as the same ink.
    struct SameDrawingCase {
        std::string name;
        std::string extension;
        std::function<Bytes(const RasterImage&)> write;
        // The depth of the raster after loading, which need not be the file's: a 2-bit PNG is
        // expected at 4 bits.
        int bitCount;
    };

    std::vector<SameDrawingCase> SameDrawingCases()
    {
        using namespace test;
        // Returns a writer with the settings bound into it. The inner lambda must capture by
        // value, because it is called long after this call and its parameters are gone.
        auto tiff = [](TiffCompression compression, TiffKind kind, std::uint32_t rowsPerStrip = 0) {
            return [=](const RasterImage& p) {
                TiffOptions options;
                options.Compression = compression;
                options.Kind = kind;
                // The drawing has 11 rows, so the cases with 3 and 4 rows a strip end in a shorter
                // last strip of 2 and 3 rows.
                options.RowsPerStrip = rowsPerStrip;
                return TiffFile(p, options);
            };
        };
        auto png = [](PngKind kind, int depth, bool interlaced = false) {
            return [=](const RasterImage& p) {
                PngOptions options;
                options.Kind = kind;
                options.BitDepth = depth;
                options.Interlaced = interlaced;
                return PngFile(p, options);
            };
        };
        auto pnm
            = [](int kind) { return [=](const RasterImage& p) { return NetpbmFile(p, kind); }; };
        // The two 1-bit bitmaps differ in which index is black, so their stored bits are opposites
        // while the ink must be the same. The cases cover each depth a raster comes in here: 1, 4,
        // 8 and 24 bits.
        return {
            { "Bmp1", "bmp", [](const RasterImage& p) { return BmpFile(p, 1, 1); }, 1 },
            { "Bmp1BlackFirst", "bmp", [](const RasterImage& p) { return BmpFile(p, 1, 0); }, 1 },
            { "Bmp8", "bmp", [](const RasterImage& p) { return BmpFile(p, 8); }, 8 },
            { "Bmp24", "bmp", [](const RasterImage& p) { return BmpFile(p, 24); }, 24 },
            { "Dib1", "dib", [](const RasterImage& p) { return BmpFile(p, 1, 1); }, 1 },
            { "TiffUncompressed", "tif", tiff(TiffCompression::None, TiffKind::MinIsWhite1), 1 },
            { "TiffGroup4", "tif", tiff(TiffCompression::Group4, TiffKind::MinIsWhite1), 1 },
            { "TiffGroup3", "tiff", tiff(TiffCompression::Group3, TiffKind::MinIsWhite1), 1 },
            { "TiffPackBitsMinIsBlack", "tif",
                tiff(TiffCompression::PackBits, TiffKind::MinIsBlack1, 3), 1 },
            { "TiffLzwGrey", "tif", tiff(TiffCompression::Lzw, TiffKind::Grey8), 8 },
            { "TiffDeflatePalette", "tif", tiff(TiffCompression::Deflate, TiffKind::Palette8), 8 },
            { "TiffLzwRgb", "tif", tiff(TiffCompression::Lzw, TiffKind::Rgb8, 4), 24 },
            { "Png1", "png", png(PngKind::Grey, 1), 1 },
            { "Png1Interlaced", "png", png(PngKind::Grey, 1, true), 1 },
            { "Png2", "png", png(PngKind::Grey, 2), 4 },
            { "Png8", "png", png(PngKind::Grey, 8), 8 },
            { "PngPalette4", "png", png(PngKind::Palette, 4), 4 },
            { "PngRgb", "png", png(PngKind::Rgb, 8), 24 },
            { "Gif", "gif", [](const RasterImage& p) { return GifFile(p); }, 1 },
            { "PbmPlain", "pbm", pnm(1), 1 },
            { "PbmRaw", "pbm", pnm(4), 1 },
            { "PgmRaw", "pgm", pnm(5), 8 },
            { "PpmRaw", "ppm", pnm(6), 24 },
            { "PnmPlainGrey", "pnm", pnm(2), 8 },
        };
    }

    TEST(PictureLoading, TheSameDrawingInEveryFormatGivesTheSameInk)
    {
        const RasterImage drawing = test::Picture(Drawing);
        const test::TempFolder folder;
        for (const SameDrawingCase& c : SameDrawingCases()) {
            SCOPED_TRACE(c.name);
            const auto path = folder.Write("drawing." + c.extension, c.write(drawing));
            const test::LoadedPicture picture = test::LoadWholePicture(path);
            // The extension decides the kind: "dib" gives a raster image, while the other cases,
            // filter formats included, give a device bitmap.
            const PictureKind kind
                = c.extension == "dib" ? PictureKind::RasterImage : PictureKind::DeviceBitmap;
            EXPECT_EQ(picture.Loaded.Kind, kind);
            EXPECT_EQ(picture.Loaded.Missing, MissingRows::None);
            EXPECT_EQ(picture.Raster.BitCount(), c.bitCount);
            // InkMap turns pixels into text by their colour, so rasters of different depths and
            // palette orders can be held against the one drawing.
            EXPECT_EQ(InkMap(picture.Raster), Drawing);
            // The header alone tells the size and the depth the rows come in.
            const PictureInfo info = ReadPictureInfo(path);
            EXPECT_EQ(info.Width, drawing.Width());
            EXPECT_EQ(info.Height, drawing.Height());
            EXPECT_EQ(info.BitCount, c.bitCount);
        }
    }

    TEST(PictureLoading, RunLengthEncodedDibStaysEncodedAndBmpIsDecoded)
    {
        test::BitmapBuilder builder(4, 2, 8);
        // Index 0 is white and 1 black, so the pixels 0 1 1 0 read as ".##." and 1 1 1 1 as
        // "####".
        builder.Palette({ White, Black }).Pixels({ 0, 1, 1, 0, 1, 1, 1, 1 }).Rle();
        const Bytes file = builder.Build();

        // Kept encoded, the dib's rows are only checked: the result gives its size and encoding.
        const test::LoadedPicture dib
            = Read(StandardPictureFormats(), "dib", file, EncodedRows::CheckOnly);
        EXPECT_TRUE(dib.Raster.Empty());
        // With an empty raster, the size and the encoding can come from the load result alone, so
        // these fields have to be filled in even though no row was delivered.
        EXPECT_EQ(dib.Loaded.Missing, MissingRows::RunLengthEncoded);
        EXPECT_EQ(dib.Loaded.Encoding, Compression::Rle8);
        EXPECT_EQ(dib.Loaded.Width, 4);
        EXPECT_EQ(dib.Loaded.Height, 2);
        // The same file read with the helper's default, EncodedRows::Deliver, gives decoded rows:
        // the caller's choice, not the file, decides.
        EXPECT_EQ(InkMap(Read(StandardPictureFormats(), "dib", file).Raster),
            (std::vector<std::string> { ".##.", "####" }));

        // A device bitmap always delivers its rows.
        const test::LoadedPicture bmp
            = Read(StandardPictureFormats(), "bmp", file, EncodedRows::CheckOnly);
        EXPECT_EQ(bmp.Loaded.Kind, PictureKind::DeviceBitmap);
        EXPECT_EQ(bmp.Loaded.Missing, MissingRows::None);
        EXPECT_EQ(InkMap(bmp.Raster), (std::vector<std::string> { ".##.", "####" }));
    }

    TEST(PictureLoading, OneBitBitmapWithWhiteFirstStaysAtOneBit)
    {
        const RasterImage raster
            = test::ReadWholePicture("bmp", test::BmpFile(test::Picture(Drawing), 1, 1)).Raster;
        ASSERT_EQ(raster.BitCount(), 1);
        // Row 1, column 1 of the drawing is ink. Its value must still be 1, the index black has in
        // the file; a raster reordered to put black first would show the same colours but hold 0
        // here.
        EXPECT_EQ(raster.GetPixels(1, 1), 1);
        EXPECT_EQ(raster.GetColors(1), Black);
        EXPECT_EQ(raster.GetColors(0), White);
    }

    TEST(PictureLoading, IconsAndMetafilesLoadButGiveNoRows)
    {
        struct Case {
            std::string name;
            std::string extension;
            Bytes bytes;
            PictureKind kind;
            // A negative width means that the width is not checked. The plain metafile expects 0,
            // since only the placeable header carries a frame.
            std::int32_t width; // of the first image, or of the frame
        };
        const std::vector<Case> cases = {
            { "IconOfBitmaps", "ico", test::IconFile(2), PictureKind::Icon, 16 },
            { "IconOfPngStreams", "ico", test::IconFile(1, true), PictureKind::Icon, 16 },
            { "PlaceableMetafile", "wmf", test::WindowsMetafile(true), PictureKind::Metafile, 100 },
            { "PlainMetafile", "wmf", test::WindowsMetafile(false), PictureKind::Metafile, 0 },
            { "EnhancedMetafile", "emf", test::EnhancedMetafile(), PictureKind::Metafile, -1 },
            { "EnhancedUnderWmf", "wmf", test::EnhancedMetafile(), PictureKind::Metafile, -1 },
        };
        const test::TempFolder folder;
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            const auto path = folder.Write("picture." + c.extension, c.bytes);
            const test::LoadedPicture picture = test::LoadWholePicture(path);
            EXPECT_EQ(picture.Loaded.Kind, c.kind);
            EXPECT_EQ(picture.Loaded.Missing, MissingRows::NotARaster);
            EXPECT_TRUE(picture.Raster.Empty());
            // A picture of a known kind without pixels cannot become a working raster and is
            // refused. This differs from a default-made Picture, which gives an empty raster
            // without an error.
            EXPECT_THROW(AssignPicture(Picture::WithoutPixels(c.kind)), Error);
            const PictureInfo info = ReadPictureInfo(path);
            // No rows will come, so there is no depth to report.
            EXPECT_EQ(info.BitCount, 0);
            if (c.width >= 0) {
                EXPECT_EQ(info.Width, c.width);
            }
        }
    }

    TEST(PictureLoading, NoPictureGivesAnEmptyRaster)
    {
        const RasterImage raster = AssignPicture(Picture());
        EXPECT_TRUE(raster.Empty());
    }

    TEST(PictureLoading, AssignMovesThePixelsAndCopyLeavesThePictureWhole)
    {
        Picture picture = Picture::FromDeviceBitmap(
            test::ReadWholePicture("pbm", test::NetpbmFile(test::Picture(Drawing), 4)).Raster);
        // The address of the first row identifies the pixel buffer, so comparing addresses tells a
        // move from a copy, which equal contents could not.
        const std::uint8_t* pixels = picture.Raster()->Row(0);

        // Passed as an lvalue, the picture is copied and keeps its buffer. This has to come before
        // the move below, which leaves nothing to copy.
        const RasterImage copy = AssignPicture(picture);
        EXPECT_NE(copy.Row(0), pixels);
        EXPECT_EQ(picture.Raster()->Row(0), pixels);

        const RasterImage moved = AssignPicture(std::move(picture));
        EXPECT_EQ(moved.Row(0), pixels);
        // The picture is required to be empty after the move, which is more than the unspecified
        // state the language would allow.
        EXPECT_TRUE(picture.Empty());
        EXPECT_EQ(InkMap(moved), InkMap(copy));
    }

    TEST(PictureLoading, PlugInFormatIsReadByWhicheverDecoderKnowsTheContent)
    {
        const RasterImage drawing = test::Picture(Drawing);
        const PictureFormats& formats = StandardPictureFormats();
        // A PNG named .tif, and a Windows bitmap named .png, which only the last-resort bitmap
        // reader takes.
        EXPECT_EQ(InkMap(Read(formats, "tif", test::PngFile(drawing)).Raster), Drawing);
        const test::LoadedPicture bitmap = Read(formats, "png", test::BmpFile(drawing, 1));
        EXPECT_EQ(bitmap.Loaded.Kind, PictureKind::DeviceBitmap);
        EXPECT_EQ(InkMap(bitmap.Raster), Drawing);
        // The header facts take the same road.
        EXPECT_EQ(InfoOf("png", test::BmpFile(drawing, 1)).Width, drawing.Width());
    }

    TEST(PictureLoading, PlugInFormatThatNothingReadsIsUnrecognised)
    {
        const Bytes tiff = Group4(test::Picture(Drawing));
        // The first half keeps the start of the file, so the TIFF decoder still takes it as its
        // own and fails later, whereas the four letters are not recognised at all.
        const Bytes cut(tiff.begin(), tiff.begin() + static_cast<std::ptrdiff_t>(tiff.size() / 2));
        for (const Bytes& bytes : { Bytes { 'n', 'o', 'n', 'e' }, cut }) {
            // Caught by hand because the reasons inside the exception are examined, which
            // EXPECT_THROW does not allow. Should nothing be thrown, the next line but one reports
            // the failure.
            try {
                test::ReadWholePicture("tif", bytes);
                ADD_FAILURE() << "decoded";
            } catch (const UnrecognisedPictureError& error) {
                EXPECT_STREQ(error.what(), "認識できない画像形式です");
                // An ASSERT, as back() and front() of an empty vector are undefined.
                ASSERT_FALSE(error.Reasons().empty());
                // The bitmap reader is the last resort, so its reason comes last in the list.
                // rfind with position 0 matches at the start of the text and nowhere else.
                EXPECT_EQ(error.Reasons().back().rfind("Windows bitmap: ", 0), 0u);
                // The TIFF decoder tried the cut file and said why it failed.
                if (bytes.size() > 4) {
                    EXPECT_EQ(error.Reasons().front().rfind("TIFF: ", 0), 0u);
                }
            }
        }
    }

    TEST(PictureLoading, BuiltInFormatsKeepTheirDecodersOwnErrors)
    {
        // Four and two bytes are too few for the header of either format. These entries have no
        // filter, so the failure is not passed on to other decoders and the reader's own text
        // comes through, for the rows as for the header.
        const std::vector<std::pair<std::string, Bytes>> cases = {
            { "ico", Bytes { 0, 0, 2, 0 } },
            { "bmp", Bytes { 'B', 'A' } },
        };
        for (const auto& [extension, bytes] : cases) {
            const std::string expected
                = extension == "ico" ? "not a readable icon" : "not a readable Windows bitmap";
            EXPECT_EQ(
                MessageOf([&] { test::ReadWholePicture(extension, bytes); }).rfind(expected, 0),
                0u);
            EXPECT_EQ(MessageOf([&] { InfoOf(extension, bytes); }).rfind(expected, 0), 0u);
        }
    }

    // The recorded resolution, through a load and through the quick look at the header.
    TEST(PictureResolution, EachFormatGivesWhatItRecords)
    {
        using namespace test;
        const RasterImage drawing = test::Picture(Drawing);
        // Unit 2 is the inch, 3 the centimetre and 1 no unit, as the cases below name them.
        auto tiff = [&](float value, std::uint16_t unit) {
            TiffOptions options;
            options.Resolution = value;
            options.ResolutionUnit = unit;
            return TiffFile(drawing, options);
        };
        auto png = [&](std::optional<std::uint32_t> ppm) {
            PngOptions options;
            options.PixelsPerMetre = ppm;
            return PngFile(drawing, options);
        };
        auto jpeg = [&](int unit, std::uint16_t density) {
            JpegOptions options;
            options.DensityUnit = unit;
            options.Density = density;
            return JpegFile(drawing, options);
        };
        // The pixels do not matter here, so a small built bitmap with its two header fields set
        // will do; 0 in both stands for no recorded resolution.
        auto bmp = [&](std::int64_t ppm) {
            return BitmapBuilder(4, 4, 24)
                .Set(BitmapField::XPelsPerMeter, ppm)
                .Set(BitmapField::YPelsPerMeter, ppm)
                .Build();
        };
        struct Case {
            std::string name;
            std::string extension;
            Bytes bytes;
            // The value expected on both axes, or nothing when the file records no usable
            // resolution.
            std::optional<double> dpi;
        };
        // Metric values come out as whole dots per inch: 11811 a metre is 299.9994 and must give
        // 300, 2835 is 72.009 and gives 72, and 118 a centimetre is 299.72 and gives 300. A value
        // per inch keeps its fraction, so 299.5 stays. A TIFF without a unit and a JPEG with unit
        // 0, which describes just the pixels' aspect, give no resolution.
        const std::vector<Case> cases = {
            { "TiffInch", "tif", tiff(300, 2), 300 },
            { "TiffInchFraction", "tif", tiff(299.5f, 2), 299.5 },
            { "TiffCentimetre", "tif", tiff(118.11f, 3), 300 },
            { "TiffNoUnit", "tif", tiff(300, 1), std::nullopt },
            { "TiffNone", "tif", TiffFile(drawing), std::nullopt },
            { "PngMetre", "png", png(11811), 300 },
            { "Png72", "png", png(2835), 72 },
            { "PngNone", "png", png(std::nullopt), std::nullopt },
            { "JpegInch", "jpg", jpeg(1, 600), 600 },
            { "JpegCentimetre", "jpeg", jpeg(2, 118), 300 },
            { "JpegAspectOnly", "jpg", jpeg(0, 1), std::nullopt },
            { "BmpMetre", "bmp", bmp(11811), 300 },
            { "BmpOdd", "bmp", bmp(10000), 254 },
            { "BmpNone", "bmp", bmp(0), std::nullopt },
            { "DibMetre", "dib", bmp(3937), 100 },
            { "Gif", "gif", GifFile(drawing), std::nullopt },
            { "Pbm", "pbm", NetpbmFile(drawing, 4), std::nullopt },
        };
        const test::TempFolder folder;
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            const auto path = folder.Write("picture." + c.extension, c.bytes);
            const std::optional<Resolution> loaded = test::LoadWholePicture(path).Loaded.Dpi;
            const std::optional<Resolution> looked = ReadPictureInfo(path).Dpi;
            // Compares the optionals themselves, so both roads must also agree when there is no
            // resolution.
            EXPECT_EQ(loaded, looked);
            // An ASSERT, since the lines below dereference the loaded value and may do so only
            // when it is there.
            ASSERT_EQ(loaded.has_value(), c.dpi.has_value());
            if (c.dpi) {
                EXPECT_DOUBLE_EQ(loaded->X, *c.dpi);
                EXPECT_DOUBLE_EQ(loaded->Y, *c.dpi);
            }
        }
    }

    TEST(PictureResolution, QuickLookGivesSizeAndDecodedDepth)
    {
        const test::TempFolder folder;
        const RasterImage drawing = test::Picture(Drawing);
        const auto path = folder.Write("sheet.tif", Group4(drawing));
        const PictureInfo info = ReadPictureInfo(path);
        EXPECT_EQ(info.Width, drawing.Width());
        EXPECT_EQ(info.Height, drawing.Height());
        EXPECT_EQ(info.BitCount, 1);
        // Three bytes that no decoder takes: the quick look ends in the same type of error as a
        // full load.
        EXPECT_THROW(ReadPictureInfo(folder.Write("broken.png", Bytes { 1, 2, 3 })),
            UnrecognisedPictureError);
    }

} // namespace
} // namespace rastrel
