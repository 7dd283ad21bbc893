// The Japanese texts of the readers' refusals: the frame and the format, the known details (with
// and without a value inside), a prefix kept, and every other text left as it stands. The real
// readers' refusals are read through it too, so a reworded refusal shows here.
#include "app/reader_messages.h"

#include "formats/bitmap_file.h"
#include "formats/byte_source.h"
#include "formats/picture_formats.h"
#include "raster/row_sink.h"
#include "support/bitmap_builder.h"
#include "support/picture_files.h"
#include "support/pictures.h"

#include <gtest/gtest.h>

namespace rastrel {
namespace {

    TEST(ReaderMessages, RefusalsAreToldInJapanese)
    {
        struct Case {
            const char* English;
            const char* Japanese;
        };
        const Case cases[] = {
            { "not a readable Windows bitmap (bad magic)",
                "Windows ビットマップとして読めません（ファイルの先頭が BM ではありません）" },
            { "not a readable Windows bitmap (pixel data past the end of the file)",
                "Windows "
                "ビットマップとして読めません（画素データがファイルの終わりを越えています）" },
            { "not a readable Windows bitmap (unsupported bit count 7)",
                "Windows ビットマップとして読めません（対応していないビット数です: 7）" },
            { "not a readable Windows bitmap (width -3 is not above 0)",
                "Windows ビットマップとして読めません（幅 -3 が 0 以下です）" },
            { "not a readable icon (image 2 lies outside the file)",
                "アイコンとして読めません（2 番目の画像がファイルの外にあります）" },
            { "not a readable TIFF picture (row 12 cannot be read)",
                "TIFF 画像として読めません（12 行目が読めません）" },
            { "not a readable TIFF tile (the picture is too large (70000 x 70000 pixels))",
                "TIFF のタイルとして読めません（画像が大きすぎます (70000 x 70000 pixels)）" },
            // A detail the table does not know stays technical; a prefix stays.
            { "not a readable PNG picture (IDAT: CRC error)",
                "PNG 画像として読めません（IDAT: CRC error）" },
            { "PNG: not a readable PNG picture (the file holds no image)",
                "PNG: PNG 画像として読めません（ファイルに画像がありません）" },
            { "an icon cannot be made into a raster picture",
                "アイコンはラスター画像にできません" },
            // Everything else as it stands: the fixed messages, file errors, unknown forms.
            { "ファイルが見つかりません", "ファイルが見つかりません" },
            { "拡張子 .xyz の画像形式は処理できません", "拡張子 .xyz の画像形式は処理できません" },
            { "not a readable spreadsheet (bad magic)", "not a readable spreadsheet (bad magic)" },
            { "not a readable Windows bitmap", "not a readable Windows bitmap" },
            { "認識できない画像形式です\n  PNG: not a readable PNG picture (x)",
                "認識できない画像形式です\n  PNG: not a readable PNG picture (x)" },
            { "", "" },
        };
        for (const Case& c : cases)
            EXPECT_EQ(JapaneseReaderText(c.English), c.Japanese) << c.English;
    }

    TEST(ReaderMessages, TheReadersOwnRefusalsAreKnown)
    {
        struct Case {
            const char* Name;
            test::Bytes File;
            const char* Japanese;
        };
        const RasterImage drawing = test::Picture({ "......", ".####.", "......" });
        const Case cases[] = {
            { "not a bitmap", test::PngFile(drawing),
                "Windows ビットマップとして読めません（ファイルの先頭が BM ではありません）" },
            { "cut short", test::BitmapBuilder(6, 3, 1).Truncate(60).Build(),
                "Windows "
                "ビットマップとして読めません（パレットがファイルの終わりを越えています）" },
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.Name);
            MemorySource source(c.File);
            RasterSink sink;
            try {
                static_cast<void>(ReadBitmapRows(source, sink, EncodedRows::Deliver));
                ADD_FAILURE() << "read";
            } catch (const std::exception& error) {
                EXPECT_EQ(JapaneseReaderText(error.what()), c.Japanese) << error.what();
            }
        }
    }

} // namespace
} // namespace rastrel
