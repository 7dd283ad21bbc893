#include "support/bitmap_builder.h"
#include "support/fixtures.h"
#include "support/run_command.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

namespace rastrel::test {
namespace {

    CommandResult Rastrel(const std::vector<std::string>& args) { return RunCommand(RASTREL_CLI, args); }

    TEST(RastrelCommand, ConvertsBesideTheInputAndSaysWhatItWrote)
    {
        TempFolder folder;
        const auto input = folder.Write("plan.bmp", PairBitmap());
        const auto r = Rastrel({ "-q", "-p", "0", "-f", "txt", "-s", "0.5", input.string() });
        EXPECT_EQ(r.Status, 0) << r.Err;
        EXPECT_EQ(r.Out, (folder / "plan.txt").string() + ": 1 segments\n");
        EXPECT_EQ(ReadText(folder / "plan.txt"), "0.5000,1.0000,1.0000,1.0000\r\n");
        EXPECT_EQ(folder.Names(), (std::vector<std::string> { "plan.bmp", "plan.txt" }));
    }

    TEST(RastrelCommand, OutputNameGetsTheFormatsExtension)
    {
        struct Case {
            std::string Output;
            std::vector<std::string> Extra;
            std::string Written;
        };
        const Case cases[] = {
            { "out.csv", { "-f", "txt" }, "out.txt" },
            { "out.csv", {}, "out.txt" }, // any name but .dxf or .jwc means text
            { "OUT", { "-f", "TXT" }, "OUT.txt" },
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.Output);
            TempFolder folder;
            const auto input = folder.Write("plan.dib", PairBitmap());
            std::vector<std::string> args { "-q", "-p", "0", "-o", (folder / c.Output).string() };
            args.insert(args.end(), c.Extra.begin(), c.Extra.end());
            args.push_back(input.string());
            const auto r = Rastrel(args);
            EXPECT_EQ(r.Status, 0) << r.Err;
            EXPECT_EQ(r.Out, (folder / c.Written).string() + ": 1 segments\n");
            EXPECT_EQ(folder.Names(), (std::vector<std::string> { c.Written, "plan.dib" }));
        }
    }

    TEST(RastrelCommand, UsageErrorsExitWithTwoAndWriteNothing)
    {
        TempFolder folder;
        const std::string input = folder.Write("plan.bmp", PairBitmap()).string();
        const std::string second = folder.Write("more.bmp", PairBitmap()).string();
        const std::vector<std::vector<std::string>> cases {
            {},
            { "--passes", "17", input },
            { "--passes", "-1", input },
            { "--format", "svg", input },
            { "--scale", "abc", "-p", "0", "-f", "txt", input },
            { "--bogus", input },
            { "-p", "0", "-f", "txt", "-o", (folder / "one.txt").string(), input, second },
            // Not built yet: asking for them is refused before anything runs.
            { "-f", "txt", input },
            { "-p", "0", input },
            { "-p", "0", "-o", (folder / "x.DXF").string(), input },
            { "-p", "0", "-f", "jwc", input },
        };
        for (const auto& args : cases) {
            SCOPED_TRACE(testing::PrintToString(args));
            const auto r = Rastrel(args);
            EXPECT_EQ(r.Status, 2);
            EXPECT_FALSE(r.Err.empty());
            EXPECT_EQ(folder.Names(), (std::vector<std::string> { "more.bmp", "plan.bmp" }));
        }
    }

    TEST(RastrelCommand, BadInputsFailAloneAndNameThemselves)
    {
        TempFolder folder;
        const auto good = folder.Write("good.bmp", PairBitmap());
        const auto broken = folder.Write("broken.bmp", BitmapBuilder(4, 3, 1).Truncate(60).Build());
        const auto other = folder.Write("notes.xyz", PairBitmap());
        const auto out = folder / "out";
        std::filesystem::create_directory(out);
        const auto r = Rastrel({ "-q", "-p", "0", "-f", "txt", "-o", out.string(), broken.string(),
            (folder / "absent.bmp").string(), good.string(), other.string() });
        EXPECT_EQ(r.Status, 1);
        EXPECT_EQ(r.Out, (out / "good.txt").string() + ": 1 segments\n");
        EXPECT_NE(r.Err.find(broken.string() + ": "), std::string::npos) << r.Err;
        EXPECT_NE(r.Err.find((folder / "absent.bmp").string() + ": ファイルが見つかりません"), std::string::npos)
            << r.Err;
        EXPECT_NE(r.Err.find(other.string() + ": 拡張子 .xyz の画像形式は処理できません"), std::string::npos)
            << r.Err;
        std::vector<std::string> written;
        for (const auto& e : std::filesystem::directory_iterator(out))
            written.push_back(e.path().filename().string());
        EXPECT_EQ(written, std::vector<std::string> { "good.txt" });
    }

    TEST(RastrelCommand, ExistingReadOnlyTargetIsRefusedAndKept)
    {
        TempFolder folder;
        const auto input = folder.Write("plan.bmp", PairBitmap());
        const auto target = folder.Write("plan.txt", std::vector<std::uint8_t> { 'o', 'l', 'd' });
        std::filesystem::permissions(target, std::filesystem::perms::owner_read);
        const auto r = Rastrel({ "-q", "-p", "0", "-f", "txt", input.string() });
        EXPECT_EQ(r.Status, 1);
        EXPECT_NE(r.Err.find("ファイルへのアクセスが拒否されました"), std::string::npos) << r.Err;
        EXPECT_EQ(ReadText(target), "old");
        EXPECT_EQ(folder.Names(), (std::vector<std::string> { "plan.bmp", "plan.txt" }));
    }

    TEST(RastrelCommand, HelpAndVersion)
    {
        const auto help = Rastrel({ "--help" });
        EXPECT_EQ(help.Status, 0);
        EXPECT_NE(help.Out.find("--passes"), std::string::npos);
        const auto version = Rastrel({ "--version" });
        EXPECT_EQ(version.Status, 0);
        EXPECT_EQ(version.Out.rfind("rastrel ", 0), 0u) << version.Out;
    }

} // namespace
} // namespace rastrel::test
