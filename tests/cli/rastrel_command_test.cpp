/*
 * Runs the built command end to end and holds it to what a user or a script sees: the exit status,
 * the lines on stdout, the reasons on stderr and the files that appear. Tests that convert
 * something write small pictures into a TempFolder, pass their paths to Rastrel and then look at
 * what the folder holds. Wrong arguments end in ExitUsage with nothing written; a bad picture or a
 * target that cannot be written ends in ExitFailed, while good inputs of the same run are still
 * converted. PairBitmap yields a single segment, (1, 2) to (2, 2), so the expected coordinates are
 * those numbers times the scale.
 */
#include "app/scale_field.h"
#include "common/utf8_path.h"
#include "exit_codes.h"
#include "rastrel.h"
#include "support/bitmap_builder.h"
#include "support/fixtures.h"
#include "support/picture_files.h"
#include "support/pictures.h"
#include "support/run_command.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace rastrel::test {
namespace {

    TEST(RastrelCommand, ConvertsBesideTheInputAndSaysWhatItWrote)
    {
        TempFolder folder;
        const auto input = folder.Write("plan.bmp", PairBitmap());
        // With a scale of 0.5 the segment (1, 2) to (2, 2) becomes (0.5, 1) to (1, 1). The text
        // format writes these four numbers on one line, with four decimals and a CRLF ending.
        const auto r = Rastrel({ "-q", "-p", "0", "-f", "txt", "-s", "0.5", input.string() });
        EXPECT_EQ(r.Status, cli::ExitOk) << r.Err;
        EXPECT_EQ(r.Out, (folder / "plan.txt").string() + ": 1 segments\n");
        EXPECT_EQ(ReadText(folder / "plan.txt"), "0.5000,1.0000,1.0000,1.0000\r\n");
        EXPECT_EQ(folder.Names(), (std::vector<std::string> { "plan.bmp", "plan.txt" }));
    }

    // Japanese characters and blanks in every name the command meets: the arguments (on Windows
    // the wide command line), the input, the output folder and file, the preview, and the names
    // it prints, which are UTF-8 like every text of the program.
    TEST(RastrelCommand, JapaneseNamesWithBlanksEverywhere)
    {
        TempFolder folder;
        std::filesystem::create_directory(folder / "図面 フォルダ");
        const auto input = folder.Write("図面 フォルダ/平面 図.bmp", PairBitmap());
        const std::string out = Utf8Text(folder / "出力 先");
        std::filesystem::create_directory(folder / "出力 先");
        // The paths go through Utf8Text and not string(), which on Windows converts to the active
        // code page and may not be able to hold these characters. The output and the preview share
        // a folder and a stem, so only the extensions .dxf and .png keep them apart.
        const auto r = Rastrel({ "-q", "-p", "3", "-o", out, "--preview", out, Utf8Text(input) });
        EXPECT_EQ(r.Status, cli::ExitOk) << r.Err;
        EXPECT_EQ(r.Out,
            Utf8Text(folder / "出力 先" / Utf8Path("平面 図.dxf")) + ": 1 segments\n"
                + Utf8Text(folder / "出力 先" / Utf8Path("平面 図.png")) + ": preview\n");
        std::vector<std::string> written;
        for (const auto& entry : std::filesystem::directory_iterator(folder / "出力 先"))
            written.push_back(Utf8Text(entry.path().filename()));
        // directory_iterator promises no order, so the names are sorted before they are compared
        // with a fixed list.
        std::sort(written.begin(), written.end());
        EXPECT_EQ(written, (std::vector<std::string> { "平面 図.dxf", "平面 図.png" }));

        // A name that does not exist is named back as it was given.
        const std::string missing = Utf8Text(folder / "無い 図.bmp");
        const auto bad = Rastrel({ "-q", missing });
        EXPECT_EQ(bad.Status, cli::ExitFailed);
        EXPECT_NE(bad.Err.find("無い 図.bmp"), std::string::npos) << bad.Err;
    }

    TEST(RastrelCommand, OutputNameGetsTheFormatsExtension)
    {
        struct Case {
            std::string Output;
            std::vector<std::string> Extra;
            std::string Written;
        };
        // A given --format wins over the extension in the output name: out.txt with jwc becomes
        // out.jwc. Without it the extension chooses the format, whatever its case, and is written
        // in lower case: out.DXF becomes out.dxf. The stem keeps its case, so OUT becomes OUT.txt.
        const Case cases[] = {
            { "out.csv", { "-f", "txt" }, "out.txt" },
            { "out.csv", {}, "out.txt" }, // any name but .dxf or .jwc means text
            { "OUT", { "-f", "TXT" }, "OUT.txt" },
            { "out.DXF", {}, "out.dxf" },
            { "out.Jwc", {}, "out.jwc" },
            { "out.txt", { "-f", "jwc" }, "out.jwc" },
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.Output);
            // A new folder for each case: several cases write the same name, and a file left by
            // one could hide that the next wrote nothing.
            TempFolder folder;
            const auto input = folder.Write("plan.dib", PairBitmap());
            std::vector<std::string> args { "-q", "-p", "0", "-o", (folder / c.Output).string() };
            args.insert(args.end(), c.Extra.begin(), c.Extra.end());
            args.push_back(input.string());
            const auto r = Rastrel(args);
            EXPECT_EQ(r.Status, cli::ExitOk) << r.Err;
            EXPECT_EQ(r.Out, (folder / c.Written).string() + ": 1 segments\n");
            EXPECT_EQ(folder.Names(), (std::vector<std::string> { c.Written, "plan.dib" }));
        }
    }

    TEST(RastrelCommand, WritesDxfBesideTheInputWhenNoOutputIsNamed)
    {
        TempFolder folder;
        const auto input = folder.Write("plan.bmp", PairBitmap());
        const auto r = Rastrel({ "-q", "-p", "0", input.string() });
        EXPECT_EQ(r.Status, cli::ExitOk) << r.Err;
        EXPECT_EQ(r.Out, (folder / "plan.dxf").string() + ": 1 segments\n");
        const std::string dxf = ReadText(folder / "plan.dxf");
        EXPECT_TRUE(dxf.ends_with("  0\r\nENDSEC\r\n  0\r\nEOF\r\n"));
        // DXF puts a group code and its value on a line each, so the 4 is the ending checked just
        // above: code 0 with ENDSEC, then code 0 with EOF. The 16 lines are the eight pairs of the
        // one entity. The whole file has 114 lines, and a second segment would raise that count.
        EXPECT_EQ(std::count(dxf.begin(), dxf.end(), '\n'), 94 + 16 + 4) << "one LINE entity";
    }

    // The first line of a command's error output: the reason, whatever help hint follows it.
    std::string FirstLine(const std::string& text) { return text.substr(0, text.find('\n')); }

    TEST(RastrelCommand, UsageErrorsExitWithTwoAndWriteNothing)
    {
        TempFolder folder;
        const std::string input = folder.Write("plan.bmp", PairBitmap()).string();
        const std::string second = folder.Write("more.bmp", PairBitmap()).string();
        // A std::string, so that the text literals in the table can be joined to it with +; two
        // character pointers cannot be added.
        const std::string invalidNumber = InvalidNumberText;
        struct Case {
            std::string Name;
            std::vector<std::string> Args;
            std::string Reason; // the first line on stderr
        };
        // 17 and -1 lie just outside the two ends of the range 0 to 16. In
        // SeveralInputsIntoOneFile the name one.txt does not exist, so it cannot count as a
        // folder. --drawing-scale takes only the number below the line of the fraction: 100 stands
        // for 1/100, and writing 1/100 is refused as not being a number.
        const Case cases[] = {
            { "NoInput", {}, "INPUT is required" },
            { "PassesAboveSixteen", { "--passes", "17", input },
                "--passes: Value 17 not in range 0 to 16" },
            { "PassesNegative", { "--passes", "-1", input },
                "--passes: Value -1 not in range 0 to 16" },
            { "UnknownFormat", { "--format", "svg", input }, "--format: svg not in {txt,dxf,jwc}" },
            { "ScaleNotANumber", { "--scale", "abc", "-p", "0", "-f", "txt", input },
                "rastrel: --scale abc: " + invalidNumber },
            { "UnknownOption", { "--bogus", input },
                "The following argument was not expected: --bogus" },
            { "SeveralInputsIntoOneFile",
                { "-p", "0", "-f", "txt", "-o", (folder / "one.txt").string(), input, second },
                "rastrel: with several inputs, --output must be an existing folder" },
            { "ScaleAndDrawingScale",
                { "-f", "txt", "--scale", "2", "--drawing-scale", "100", input },
                "rastrel: --scale and --drawing-scale exclude each other" },
            { "DpiWithoutDrawingScale", { "-f", "txt", "--dpi", "300", input },
                "rastrel: --dpi goes with --drawing-scale" },
            { "DrawingScaleAsAFraction", { "-f", "txt", "--drawing-scale", "1/100", input },
                "rastrel: --drawing-scale 1/100: " + invalidNumber },
            { "DpiZero", { "-f", "txt", "--drawing-scale", "100", "--dpi", "0", input },
                "rastrel: --dpi 0: the resolution cannot be 0" },
        };
        // The cases share one folder, so a file wrongly written by one of them also shows in the
        // checks of those after it.
        for (const auto& c : cases) {
            SCOPED_TRACE(c.Name);
            const auto r = Rastrel(c.Args);
            EXPECT_EQ(r.Status, cli::ExitUsage);
            // Compared as a whole line, so the option and the value it names must both be right;
            // the full text is shown on failure because a help hint may follow.
            EXPECT_EQ(FirstLine(r.Err), c.Reason) << r.Err;
            EXPECT_TRUE(r.Out.empty()) << r.Out;
            EXPECT_EQ(folder.Names(), (std::vector<std::string> { "more.bmp", "plan.bmp" }));
        }
    }

    TEST(RastrelCommand, DrawingScaleWithTheGivenOrRecordedResolution)
    {
        TempFolder folder;
        // The same ink as in PairBitmap, built here by hand because the resolution fields have to
        // be added before the file is made.
        BitmapBuilder recorded
            = BitmapBuilder(4, 3, 1).Palette({ White, Black }).Pixel(1, 1, 1).Pixel(2, 1, 1);
        // BMP files record the resolution in pixels per metre: 11811 * 0.0254 = 299.9994, which
        // the command is expected to report as 300 dpi.
        recorded.Set(BitmapField::XPelsPerMeter, 11811).Set(BitmapField::YPelsPerMeter, 11811);
        const auto withDpi = folder.Write("scan.bmp", recorded.Build());
        const auto without = folder.Write("plain.bmp", PairBitmap());
        struct Case {
            std::vector<std::string> Args;
            std::string Note;
            std::string Line; // the segment (1, 2) to (2, 2) at that scale
        };
        // At 300 dpi a pixel is 25.4 / 300 mm on paper, and at 1/100 that stands for 25.4 * 100 /
        // 300 = 8.46667 mm. The unrounded 299.9994 dpi would give 8.46668, so the resolution has
        // to be rounded before the scale is worked out. At 400 dpi the scale is 25.4 * 100 / 400 =
        // 6.35, and the segment's y of 2 becomes 12.7.
        const Case cases[] = {
            { { "--drawing-scale", "100", withDpi.string() },
                "scale 8.46667 mm per pixel from 1/100 at 300 dpi recorded in the file",
                "8.4667,16.9333,16.9333,16.9333\r\n" },
            { { "--drawing-scale", "100", "--dpi", "400", without.string() },
                "scale 6.35000 mm per pixel from 1/100 at 400 dpi given",
                "6.3500,12.7000,12.7000,12.7000\r\n" },
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.Note);
            std::vector<std::string> args { "-q", "-p", "0", "-f", "txt", "-o",
                (folder / "out.txt").string() };
            args.insert(args.end(), c.Args.begin(), c.Args.end());
            const auto r = Rastrel(args);
            EXPECT_EQ(r.Status, cli::ExitOk) << r.Err;
            EXPECT_EQ(r.Out, (folder / "out.txt").string() + ": 1 segments (" + c.Note + ")\n");
            EXPECT_EQ(ReadText(folder / "out.txt"), c.Line);
        }
        // Neither the file nor the arguments give a resolution. The arguments alone do not show
        // this, it depends on the picture, so the input fails with ExitFailed and not ExitUsage,
        // and the error points to --dpi as the way out.
        const auto r
            = Rastrel({ "-q", "-p", "0", "-f", "txt", "--drawing-scale", "100", without.string() });
        EXPECT_EQ(r.Status, cli::ExitFailed);
        EXPECT_NE(r.Err.find("--dpi"), std::string::npos) << r.Err;
        EXPECT_FALSE(std::filesystem::exists(folder / "plain.txt"));
    }

    TEST(RastrelCommand, BadInputsFailAloneAndNameThemselves)
    {
        TempFolder folder;
        const auto good = folder.Write("good.bmp", PairBitmap());
        const auto broken = folder.Write("broken.bmp", BitmapBuilder(4, 3, 1).Truncate(60).Build());
        // The content is a valid bitmap, so the extension .xyz is the only reason left to refuse
        // it.
        const auto other = folder.Write("notes.xyz", PairBitmap());
        const auto out = folder / "out";
        std::filesystem::create_directory(out);
        // The good input stands between bad ones, so the run has to go on after a failure, and a
        // later failure must not undo the file already written.
        const auto r = Rastrel({ "-q", "-p", "0", "-f", "txt", "-o", out.string(), broken.string(),
            (folder / "absent.bmp").string(), good.string(), other.string() });
        EXPECT_EQ(r.Status, cli::ExitFailed);
        EXPECT_EQ(r.Out, (out / "good.txt").string() + ": 1 segments\n");
        EXPECT_NE(r.Err.find(broken.string() + ": "), std::string::npos) << r.Err;
        EXPECT_NE(r.Err.find((folder / "absent.bmp").string() + ": ファイルが見つかりません"),
            std::string::npos)
            << r.Err;
        EXPECT_NE(r.Err.find(other.string() + ": 拡張子 .xyz の画像形式は処理できません"),
            std::string::npos)
            << r.Err;
        std::vector<std::string> written;
        for (const auto& e : std::filesystem::directory_iterator(out))
            written.push_back(e.path().filename().string());
        EXPECT_EQ(written, std::vector<std::string> { "good.txt" });
    }

    // Malformed pictures of several formats: each fails with an error naming it, the exit status
    // is 1, and no file at all is written, neither in place nor as a leftover temporary file.
    TEST(RastrelCommand, MalformedPicturesWriteNothing)
    {
        const RasterImage drawing = Picture({ "......", ".####.", "......" });
        // Keeps at most the first `keep` bytes. Without the min, resize would lengthen a file that
        // is already shorter and fill it with zeros.
        auto cut = [](Bytes bytes, std::size_t keep) {
            bytes.resize(std::min(bytes.size(), keep));
            return bytes;
        };
        // Each file breaks in its own way. A BMP begins with the letters BM, 0x4D42 as a
        // little-endian number, so 0x4D43 is a wrong mark. The huge one claims 0x7FFFFFFF pixels
        // each way at 3 bytes a pixel, about 1.4e19 bytes, more than a signed 64-bit number can
        // hold. The RLE one, compression 1, has a run of 200 pixels for a row of 6. The files that
        // are cut short end before their data does.
        const std::vector<std::pair<std::string, Bytes>> files {
            { "magic.bmp", BitmapBuilder(6, 3, 1).Set(BitmapField::Magic, 0x4D43).Build() },
            { "huge.bmp",
                BitmapBuilder(6, 3, 24)
                    .Set(BitmapField::Width, 0x7FFFFFFF)
                    .Set(BitmapField::Height, 0x7FFFFFFF)
                    .Build() },
            { "os2v2.dib", BitmapBuilder(6, 3, 8).HeaderSize(64).Build() },
            { "short.bmp", cut(BmpFile(drawing, 1), 70) },
            { "rle.bmp",
                BitmapBuilder(6, 3, 8)
                    .PixelData(RleWriter(8).Run(200, 1).EndOfBitmap().Bytes())
                    .Set(BitmapField::Compression, 1)
                    .Build() },
            { "short.tif", cut(TiffFile(drawing), 40) },
            { "short.png", cut(PngFile(drawing), 60) },
            { "short.gif", cut(GifFile(drawing), 30) },
            { "short.pbm", cut(NetpbmFile(drawing, 4), 8) },
            { "empty.jpg", {} },
        };
        TempFolder folder;
        std::vector<std::string> args { "-q", "-p", "0" };
        for (const auto& [name, bytes] : files)
            args.push_back(folder.Write(name, bytes).string());
        // Taken once all the inputs are written and before the command runs, so any name added
        // later was made by the command.
        const auto before = folder.Names();
        const auto r = Rastrel(args);
        EXPECT_EQ(r.Status, cli::ExitFailed);
        EXPECT_TRUE(r.Out.empty()) << r.Out;
        // All the files go through a single run, so finding every path followed by a colon shows
        // that no failure kept a later input from being tried and reported.
        for (const auto& [name, bytes] : files)
            EXPECT_NE(r.Err.find((folder / name).string() + ": "), std::string::npos)
                << name << "\n"
                << r.Err;
        EXPECT_EQ(folder.Names(), before);
    }

    TEST(RastrelCommand, ExistingReadOnlyTargetIsRefusedAndKept)
    {
        TempFolder folder;
        const auto input = folder.Write("plan.bmp", PairBitmap());
        // With -f txt and no --output, plan.bmp is saved as plan.txt beside it, so this file sits
        // exactly where the command wants to write.
        const auto target = folder.Write("plan.txt", std::vector<std::uint8_t> { 'o', 'l', 'd' });
        std::filesystem::permissions(target, std::filesystem::perms::owner_read);
        const auto r = Rastrel({ "-q", "-p", "0", "-f", "txt", input.string() });
        EXPECT_EQ(r.Status, cli::ExitFailed);
        EXPECT_NE(r.Err.find("ファイルへのアクセスが拒否されました"), std::string::npos) << r.Err;
        // The refusal must come before the old content is touched: an emptied or half-written
        // target would fail here even with the right error text.
        EXPECT_EQ(ReadText(target), "old");
        EXPECT_EQ(folder.Names(), (std::vector<std::string> { "plan.bmp", "plan.txt" }));
    }

    TEST(RastrelCommand, HelpAndVersion)
    {
        // Neither option needs an input, although a call with no arguments at all is a usage
        // error.
        const auto help = Rastrel({ "--help" });
        EXPECT_EQ(help.Status, cli::ExitOk);
        EXPECT_NE(help.Out.find("--passes"), std::string::npos);
        const auto version = Rastrel({ "--version" });
        EXPECT_EQ(version.Status, cli::ExitOk);
        // rfind with position 0 can only match at the very start, so this checks that the text
        // begins with the program's name, whatever version follows.
        EXPECT_EQ(version.Out.rfind("rastrel ", 0), 0u) << version.Out;
    }

    // Scripts act on the numbers, so a renumbered name would break them while every test that
    // compares against the name still passes.
    TEST(RastrelCommand, ExitStatusesKeepTheirNumbers)
    {
        // 130 follows the shell convention for a program ended by a signal: 128 plus 2, the number
        // of SIGINT, which Ctrl-C sends.
        EXPECT_EQ(cli::ExitOk, 0);
        EXPECT_EQ(cli::ExitFailed, 1);
        EXPECT_EQ(cli::ExitUsage, 2);
        EXPECT_EQ(cli::ExitInterrupted, 130);
    }

} // namespace
} // namespace rastrel::test
