// The one table of save formats and the rules read from it: which format a chosen name saves, the
// progress caption, the save dialog's file types and the name it proposes.
#include "common/utf8_path.h"
#include "export/file_output.h"
#include "export/save_formats.h"

#include <gtest/gtest.h>

namespace rastrel {
namespace {

    TEST(SaveModeForName, TheExtensionDecidesWhateverItsCase)
    {
        const std::pair<const char*, SaveMode> cases[] = {
            { "plan.dxf", SaveMode::Dxf },
            { "plan.DXF", SaveMode::Dxf },
            { "/scans/plan.Jwc", SaveMode::Jwc },
            { "plan.txt.DXF", SaveMode::Dxf },
            { "plan.dxf.txt", SaveMode::Text },
            { "plan.abc", SaveMode::Text },
            { "plan", SaveMode::Text },
            { "plan.", SaveMode::Text },
            { ".dxf", SaveMode::Dxf }, // the extension rule reads it as the extension .dxf
            { "folder.dxf/plan", SaveMode::Text }, // a folder's "." is never taken
            { "plan.dxfx", SaveMode::Text },
        };
        for (const auto& [name, mode] : cases)
            EXPECT_EQ(SaveModeForName(name), mode) << name;
    }

    TEST(SaveFormats, OneTableGivesNamesExtensionsAndCaptions)
    {
        ASSERT_EQ(SaveFormats().size(), 3u);
        EXPECT_EQ(SaveFormatFor(SaveMode::Dxf).Extension, std::string(".dxf"));
        EXPECT_EQ(SaveFormatFor(SaveMode::Jwc).Name, std::string("jwc"));
        // Any stored value but 2 and 3 acts as text.
        for (const int stored : { 0, 1, 4, -1 })
            EXPECT_EQ(SaveFormatFor(static_cast<SaveMode>(stored)).Mode, SaveMode::Text);
        EXPECT_EQ(SaveFormatNamed("DXF"), &SaveFormatFor(SaveMode::Dxf));
        EXPECT_EQ(SaveFormatNamed("pdf"), nullptr);
        EXPECT_EQ(
            SaveFilterText(), "座標ﾌｧｲﾙ(*.txt)|*.txt|DXFﾌｧｲﾙ(*.dxf)|*.dxf|JW_CADﾌｧｲﾙ(*.jwc)|*.jwc");
    }

    // The caption and the extension rule take the same file-name part, the platform's own.
    TEST(SaveCaption, NamesTheFileAsPassedAndTheFormat)
    {
        EXPECT_EQ(SaveCaption("/home/a/plan.csv", SaveMode::Text), "plan.csvをTxt形式で保存中");
        EXPECT_EQ(SaveCaption("plan", static_cast<SaveMode>(7)), "planをTxt形式で保存中");
#ifdef _WIN32
        EXPECT_EQ(SaveCaption("C:\\図面\\plan.DXF", SaveMode::Dxf), "plan.DXFをDXF形式で保存中");
        EXPECT_EQ(SaveCaption("d:plan", SaveMode::Jwc), "planをJWC形式で保存中");
#else
        EXPECT_EQ(SaveCaption("/図面/plan.DXF", SaveMode::Dxf), "plan.DXFをDXF形式で保存中");
        // A backslash is part of a name here: the caption shows the whole name, and the extension
        // rule reads its last "." in that same name.
        EXPECT_EQ(SaveCaption("dir.v2\\plan", SaveMode::Dxf), "dir.v2\\planをDXF形式で保存中");
        EXPECT_EQ(WithExtension("dir.v2\\plan", ".dxf").string(), "dir.dxf");
#endif
    }

    TEST(ProposeSave, TheModeGivesNameTypeAndDefaultExtension)
    {
        struct Case {
            const char* Source;
            SaveMode Mode;
            const char* Name;
            const char* Extension;
            int Index;
        };
        const Case cases[] = {
            { "/scan/plan.bmp", SaveMode::Jwc, "plan.jwc", "jwc", 3 },
            { "/scan/plan.bmp", SaveMode::Dxf, "plan.dxf", "dxf", 2 },
            { "/scan/plan.v2.bmp", SaveMode::Text, "plan.v2.txt", "txt", 1 },
            { "/scan/plan", static_cast<SaveMode>(0), "plan.txt", "txt", 1 },
            { "", SaveMode::Dxf, ".dxf", "dxf", 2 }, // nothing opened yet
            { "/図面 フォルダ/平面 図.bmp", SaveMode::Dxf, "平面 図.dxf", "dxf", 2 },
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.Source);
            const SaveProposal proposal = ProposeSave(Utf8Path(c.Source), c.Mode);
            EXPECT_EQ(proposal.FileName, c.Name);
            EXPECT_EQ(proposal.DefaultExtension, c.Extension);
            EXPECT_EQ(proposal.FilterIndex, c.Index);
        }
    }

} // namespace
} // namespace rastrel
