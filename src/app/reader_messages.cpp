/*
 * Turns the English refusals of the picture readers into Japanese by looking them up in constant
 * tables. JapaneseReaderText first tries the texts translated whole, then takes a refusal apart
 * into the text before it, the format and the reason in brackets. Detail translates the reason,
 * either as a whole or as a fixed frame around a value. What the tables lack is passed on in
 * English, so a missing entry costs the translation but never the message.
 */
#include "app/reader_messages.h"

#include <array>

namespace rastrel {
namespace {

    // English is the key and is compared character for character. When a reader's wording changes,
    // its entry here must change with it, or the text falls back to English.
    struct Pair {
        std::string_view English;
        std::string_view Japanese;
    };

    // The closing blank belongs to the key: what follows it starts directly with the format name.
    constexpr std::string_view Lead = "not a readable ";

    // One name may begin another, as "TIFF tile" does "TIFF tile row". The order does not matter,
    // because the lookup also wants " (" right after the name.
    constexpr std::array Formats {
        Pair { "Windows bitmap", "Windows ビットマップ" },
        Pair { "PNG picture", "PNG 画像" },
        Pair { "TIFF picture", "TIFF 画像" },
        Pair { "TIFF tile row", "TIFF のタイルの行" },
        Pair { "TIFF tile", "TIFF のタイル" },
        Pair { "JPEG picture", "JPEG 画像" },
        Pair { "GIF picture", "GIF 画像" },
        Pair { "Netpbm picture", "Netpbm 画像" },
        Pair { "icon", "アイコン" },
        Pair { "metafile", "メタファイル" },
    };

    // Whole details.
    constexpr std::array Details {
        Pair { "bad magic", "ファイルの先頭が BM ではありません" },
        Pair { "file shorter than its headers", "ファイルがヘッダーより短いです" },
        Pair {
            "pixel data past the end of the file", "画素データがファイルの終わりを越えています" },
        Pair { "pixel data offset past the end of the file",
            "画素データの位置がファイルの終わりを越えています" },
        Pair { "palette past the end of the file", "パレットがファイルの終わりを越えています" },
        Pair {
            "colour masks past the end of the file", "色マスクがファイルの終わりを越えています" },
        Pair { "a colour mask is 0", "色マスクが 0 です" },
        Pair { "height is 0", "高さが 0 です" },
        Pair { "height out of range", "高さが範囲外です" },
        Pair { "a bitmap pixel is neither 0 nor 1", "白黒の画素が 0 でも 1 でもありません" },
        Pair {
            "a row of samples is longer than its pixels can be", "標本の行が画素より長すぎます" },
        Pair { "a sample is above the maximum value", "標本が最大値を超えています" },
        Pair { "a tile cannot be read", "タイルが読めません" },
        Pair { "no readable first page", "読める最初のページがありません" },
        Pair { "the directory lists no image", "ディレクトリに画像がありません" },
        Pair { "the enhanced metafile header has an impossible size",
            "拡張メタファイルのヘッダーの大きさがありえない値です" },
        Pair {
            "the file does not start as a metafile", "ファイルの先頭がメタファイルではありません" },
        Pair { "the file does not start as an icon", "ファイルの先頭がアイコンではありません" },
        Pair {
            "the file ends inside the directory", "ディレクトリの途中でファイルが終わっています" },
        Pair { "the file ends inside the placeable header",
            "配置可能ヘッダーの途中でファイルが終わっています" },
        Pair { "the file holds no image", "ファイルに画像がありません" },
        Pair { "the file is too short for a picture of this size",
            "この大きさの画像にはファイルが短すぎます" },
        Pair { "the file is too short for the directory", "ディレクトリにはファイルが短すぎます" },
        Pair { "the header does not end in a blank", "ヘッダーが空白で終わっていません" },
        Pair { "the image has no colour table", "画像にカラーテーブルがありません" },
        Pair { "the image has no pixels", "画像に画素がありません" },
        Pair { "the interlaced picture is too large", "インターレース画像が大きすぎます" },
        Pair { "the magic number is not P1 to P6", "マジックナンバーが P1 ～ P6 ではありません" },
        Pair { "the magic number is not followed by a blank",
            "マジックナンバーの後に空白がありません" },
        Pair { "the page has no size", "ページに大きさがありません" },
        Pair { "the palette page has no colour map", "パレットのページにカラーマップがありません" },
        Pair { "the palette picture has no palette", "パレット画像にパレットがありません" },
        Pair { "the pixels cannot be converted", "画素を変換できません" },
        Pair {
            "the pixels end before the picture is complete", "画像の途中で画素が終わっています" },
        Pair { "the records end before the end-of-file record",
            "終わりのレコードの前にレコードが終わっています" },
        Pair { "the rows have no size", "行に大きさがありません" },
        Pair { "the tiles have no size", "タイルに大きさがありません" },
    };

    // Details with a value inside: the English before and after it, the Japanese around it.
    struct Framed {
        // Before and After carry the blanks next to the value, so the value is cut out bare. An
        // empty After accepts any ending.
        std::string_view Before;
        std::string_view After;
        // The Japanese halves hold their own blanks and may put the value elsewhere in the
        // sentence: "image 3 lies outside the file" begins with the number in Japanese, so this
        // half is empty there.
        std::string_view JapaneseBefore;
        std::string_view JapaneseAfter;
    };

    // Entries that share a Before, such as the "image " ones, are told apart by their After alone.
    // The first entry that fits wins, so a new one must not also fit texts meant for a later one.
    constexpr std::array FramedDetails {
        Framed { "unsupported bit count ", "", "対応していないビット数です: ", "" },
        Framed { "unsupported compression ", "", "対応していない圧縮形式です: ", "" },
        Framed { "unsupported information header size ", "",
            "対応していない情報ヘッダーの大きさです: ", "" },
        Framed { "unsupported depth of ", "", "対応していない深さです: ", "" },
        Framed { "width ", " is not above 0", "幅 ", " が 0 以下です" },
        Framed { "the picture is too large ", "", "画像が大きすぎます ", "" },
        Framed { "picture too large ", "", "画像が大きすぎます ", "" },
        Framed { "its frame is too large ", "", "枠が大きすぎます ", "" },
        Framed {
            "the file ends before its data ", "", "データの前にファイルが終わっています ", "" },
        Framed { "image ", " lies outside the file", "", " 番目の画像がファイルの外にあります" },
        Framed {
            "image ", " is too short for its header", "", " 番目の画像がヘッダーより短いです" },
        Framed { "image ", " has no bitmap header", "",
            " 番目の画像にビットマップヘッダーがありません" },
        Framed { "image ", " has an unreadable bitmap header", "",
            " 番目の画像のビットマップヘッダーが読めません" },
        Framed {
            "record ", " has an impossible size", "", " 番目のレコードの大きさがありえない値です" },
        Framed { "row ", " cannot be read", "", " 行目が読めません" },
        Framed { "the file ends before the ", "", "ファイルが途中で終わっています: ", "" },
    };

    // Reader texts that are not of the "not a readable" form.
    constexpr std::array WholeTexts {
        Pair { "a metafile cannot be made into a raster picture",
            "メタファイルはラスター画像にできません" },
        Pair {
            "an icon cannot be made into a raster picture", "アイコンはラスター画像にできません" },
        Pair { "PNG picture: libpng could not start", "PNG 画像: libpng を開始できません" },
    };

    // Exact texts are tried before the frames, which accept any value.
    std::string Detail(std::string_view why)
    {
        for (const Pair& pair : Details)
            if (why == pair.English)
                return std::string(pair.Japanese);
        // The length test keeps Before and After from sharing characters. "image has no bitmap
        // header" has 26 characters and passes both other tests through the same blank, but its
        // frame needs 6 + 21 = 27. Without the test, the length of the value would wrap below
        // zero.
        for (const Framed& f : FramedDetails)
            if (why.size() >= f.Before.size() + f.After.size() && why.starts_with(f.Before)
                && why.ends_with(f.After)) {
                // For "width -3 is not above 0" this takes 23 - 6 - 15 = 2 characters from
                // position 6, which is "-3". The value itself is copied untranslated.
                const std::string_view value
                    = why.substr(f.Before.size(), why.size() - f.Before.size() - f.After.size());
                return std::string(f.JapaneseBefore) + std::string(value)
                    + std::string(f.JapaneseAfter);
            }
        return std::string(why);
    }

} // namespace

std::string JapaneseReaderText(std::string_view text)
{
    // These lack the usual lead and would otherwise come back in English from the test below. They
    // match only when nothing stands before or after them.
    for (const Pair& pair : WholeTexts)
        if (text == pair.English)
            return std::string(pair.Japanese);
    // One refusal is one line; a list of them is translated line by line by its maker.
    const std::size_t lead = text.find(Lead);
    // The closing bracket is required here because the cut below drops the last character without
    // looking at it.
    if (lead == std::string_view::npos || !text.ends_with(')')
        || text.find('\n') != std::string_view::npos)
        return std::string(text);
    const std::string_view rest = text.substr(lead + Lead.size());
    for (const Pair& format : Formats) {
        // The name must be followed by " (", so a format name that merely begins like a known one
        // is not taken for it.
        if (!rest.starts_with(format.English)
            || !rest.substr(format.English.size()).starts_with(" ("))
            continue;
        // Skips the 2 characters " (" and leaves out the final ")". For "Windows bitmap (bad
        // magic)" that is 26 - 14 - 3 = 9 characters, "bad magic". The length cannot fall below 0,
        // since both brackets are known to be there. Brackets inside the reason stay, as just the
        // last one is removed.
        const std::string_view why
            = rest.substr(format.English.size() + 2, rest.size() - format.English.size() - 3);
        // Whatever stood before the lead is kept as it was, so "PNG: " still opens the translated
        // line.
        return std::string(text.substr(0, lead)) + std::string(format.Japanese)
            + "として読めません（" + Detail(why) + "）";
    }
    // A format missing from the table leaves the whole text in English, even if its reason could
    // be translated, so the two languages are not mixed around the format name.
    return std::string(text);
}

} // namespace rastrel
