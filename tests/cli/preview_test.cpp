/*
 * Runs the built command with --preview and checks the picture it draws in addition to the saved
 * segments: its size, its colours, its name and the cases where it is refused. The tests write
 * small inputs into a TempFolder, call Rastrel, then compare the exit status, the printed text and
 * the names left in the folder, so a stray file fails a test just as a wrong pixel does. The
 * preview comes after the save, so a preview that cannot be written makes the command fail but
 * leaves the converted file in place. A usage error stops the command before any conversion.
 */
#include "common/file_error.h"
#include "exit_codes.h"
#include "formats/picture_formats.h"
#include "rastrel.h"
#include "support/fixtures.h"
#include "support/picture_files.h"
#include "support/pictures.h"
#include "support/run_command.h"
#include "support/temp_folder.h"
#include "support/whole_picture.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace rastrel::test {
namespace {

    TEST(RastrelPreview, WritesThePreviewAfterTheSave)
    {
        TempFolder folder;
        const auto input = folder.Write("plan.bmp", PairBitmap()); // 4 x 3, ink at (1, 1), (2, 1)
        const auto look = folder / "look.png";
        struct Case {
            std::vector<std::string> Size;
            std::int32_t Width, Height;
        };
        // The longer side is fitted to the size given: for 2 the width 4 becomes 2, and the height
        // 3 * 2 / 4 = 1.5 is expected as 2. A size of 4 and the default both leave the picture at
        // 4 x 3. A full-size case has to stay last, because the pixel check after the loop reads
        // the look.png that the last run left behind.
        const Case cases[] = {
            { { "--preview-size", "2" }, 2, 2 },
            { { "--preview-size", "4" }, 4, 3 },
            { {}, 4, 3 },
        };
        for (const auto& c : cases) {
            // The default case has no words at all, so Size[1] may only be read once Size is known
            // not to be empty.
            SCOPED_TRACE(c.Size.empty() ? "default size" : c.Size[1]);
            std::vector<std::string> args { "-q", "-p", "0", "-f", "txt", "--preview",
                look.string() };
            args.insert(args.end(), c.Size.begin(), c.Size.end());
            args.push_back(input.string());
            const auto r = Rastrel(args);
            EXPECT_EQ(r.Status, cli::ExitOk) << r.Err;
            EXPECT_EQ(r.Out,
                (folder / "plan.txt").string() + ": 1 segments\n" + look.string() + ": preview\n");
            const RasterImage preview = test::LoadWholePicture(look).Raster;
            EXPECT_EQ(preview.Width(), c.Width);
            EXPECT_EQ(preview.Height(), c.Height);
            EXPECT_EQ(
                folder.Names(), (std::vector<std::string> { "look.png", "plan.bmp", "plan.txt" }));
        }
        // At full size the pair's segment is its two pixels, in red on white.
        const RasterImage preview = test::LoadWholePicture(look).Raster;
        for (std::int32_t y = 0; y < 3; ++y)
            for (std::int32_t x = 0; x < 4; ++x)
                EXPECT_EQ(preview.GetPixels(x, y), y == 1 && (x == 1 || x == 2) ? Red : White)
                    << x << ", " << y;
    }

    TEST(RastrelPreview, WithoutTheOptionTheSameFileAndNothingMore)
    {
        // Both inputs are called plan.bmp and both runs write plan.dxf beside their input, so in a
        // single folder the second save would replace the first and the comparison at the end
        // would compare a file with itself.
        TempFolder with;
        TempFolder without;
        const auto withInput = with.Write("plan.bmp", PairBitmap());
        const auto withoutInput = without.Write("plan.bmp", PairBitmap());
        const auto previewed
            = Rastrel({ "-q", "--preview", (with / "p.png").string(), withInput.string() });
        // An ASSERT, since the comparison at the end needs the plan.dxf of this run.
        ASSERT_EQ(previewed.Status, cli::ExitOk) << previewed.Err;
        const auto r = Rastrel({ "-q", withoutInput.string() });
        EXPECT_EQ(r.Status, cli::ExitOk) << r.Err;
        EXPECT_EQ(r.Out, (without / "plan.dxf").string() + ": 1 segments\n");
        EXPECT_EQ(without.Names(), (std::vector<std::string> { "plan.bmp", "plan.dxf" }));
        EXPECT_EQ(ReadText(with / "plan.dxf"), ReadText(without / "plan.dxf"));
    }

    TEST(RastrelPreview, SeveralInputsNameTheirPreviewsInsideAFolder)
    {
        TempFolder folder;
        // The input second.png has the same file name as its own preview, so the previews need a
        // folder apart from the inputs. APreviewNeverReplacesItsInput covers the two meeting in
        // one folder.
        TempFolder looks;
        const auto first = folder.Write("first.bmp", PairBitmap());
        const auto second = folder.Write("second.png", PngFile(Picture({ "...", "###" })));
        const auto r = Rastrel({ "-q", "-p", "0", "--preview", looks.Path().string(),
            first.string(), second.string() });
        EXPECT_EQ(r.Status, cli::ExitOk) << r.Err;
        EXPECT_EQ(looks.Names(), (std::vector<std::string> { "first.png", "second.png" }));
        EXPECT_NE(r.Out.find((looks / "second.png").string() + ": preview\n"), std::string::npos)
            << r.Out;

        // Several inputs and a file name: a usage error before anything is converted.
        const auto before = folder.Names();
        const auto refused = Rastrel({ "-q", "-p", "0", "--preview", (looks / "one.png").string(),
            first.string(), second.string() });
        EXPECT_EQ(refused.Status, cli::ExitUsage);
        EXPECT_NE(refused.Err.find("--preview must be an existing folder"), std::string::npos)
            << refused.Err;
        EXPECT_EQ(folder.Names(), before);
    }

    TEST(RastrelPreview, ABadPathFailsLikeAnySaveAndLeavesNoFile)
    {
        TempFolder folder;
        const auto input = folder.Write("plan.bmp", PairBitmap());
        const auto readOnly = folder.Write("kept.png", std::vector<std::uint8_t> { 'o', 'l', 'd' });
        std::filesystem::permissions(readOnly, std::filesystem::perms::owner_read);
        struct Case {
            std::filesystem::path Target;
            std::string Text;
        };
        // The first target lies in a folder that does not exist; the second exists but may only be
        // read.
        const Case cases[] = {
            { folder / "missing" / "look.png", PathNotFoundText },
            { readOnly, AccessDeniedText },
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.Target.string());
            const auto r = Rastrel(
                { "-q", "-p", "0", "-f", "txt", "--preview", c.Target.string(), input.string() });
            EXPECT_EQ(r.Status, cli::ExitFailed);
            // The whole error text is compared: one line, which names the input being converted
            // and not the preview path that caused the failure.
            EXPECT_EQ(r.Err, "rastrel: " + input.string() + ": " + c.Text + "\n");
            // The save itself went through; the preview left nothing, not even a temporary file.
            EXPECT_EQ(
                folder.Names(), (std::vector<std::string> { "kept.png", "plan.bmp", "plan.txt" }));
        }
        EXPECT_EQ(ReadText(readOnly), "old");
    }

    TEST(RastrelPreview, APreviewNeverReplacesItsInput)
    {
        TempFolder folder;
        const auto bmp = folder.Write("first.bmp", PairBitmap());
        const auto png = folder.Write("second.png", PngFile(Picture({ "...", "###" })));
        const std::string before = ReadText(png);
        // A preview is named after its input's stem, so in the inputs' own folder first.bmp leads
        // to the free name first.png, while second.png leads to itself and is refused.
        const auto r = Rastrel(
            { "-q", "-p", "0", "--preview", folder.Path().string(), bmp.string(), png.string() });
        EXPECT_EQ(r.Status, cli::ExitFailed);
        EXPECT_EQ(
            r.Err, "rastrel: " + png.string() + ": the preview would replace the input picture\n");
        EXPECT_EQ(ReadText(png), before);
        // second.dxf belongs in the list: only the preview of that input is refused, its save has
        // already been done.
        EXPECT_EQ(folder.Names(),
            (std::vector<std::string> {
                "first.bmp", "first.dxf", "first.png", "second.dxf", "second.png" }));
    }

    TEST(RastrelPreview, SizeOptionIsCheckedAsUsage)
    {
        TempFolder folder;
        const auto input = folder.Write("plan.bmp", PairBitmap()).string();
        const auto look = (folder / "look.png").string();
        // The first three fail on the value itself. In the last one 100 would be a valid size, but
        // there is no --preview for it to apply to.
        const std::vector<std::string> cases[] = {
            { "--preview", look, "--preview-size", "0" },
            { "--preview", look, "--preview-size", "-3" },
            { "--preview", look, "--preview-size", "big" },
            { "--preview-size", "100" }, // a size without a preview
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.back());
            std::vector<std::string> args { "-q", "-p", "0" };
            args.insert(args.end(), c.begin(), c.end());
            args.push_back(input);
            EXPECT_EQ(Rastrel(args).Status, cli::ExitUsage);
            EXPECT_EQ(folder.Names(), (std::vector<std::string> { "plan.bmp" }));
        }
    }

} // namespace
} // namespace rastrel::test
