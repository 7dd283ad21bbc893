// The failures that the DXF and JWC writers report themselves, and those they let through: the
// same routine serves both, so both are held to the same table.
#include "common/error.h"
#include "common/file_error.h"
#include "common/utf8_path.h"
#include "export/dxf_writer.h"
#include "export/jwc_writer.h"
#include "export/save_formats.h"
#include "support/file_size_limit.h"
#include "support/os_files.h"
#include "support/recording_host.h"
#include "support/temp_folder.h"
#include "trace/segment_list.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>
#include <functional>
#include <iostream>
#include <optional>
#include <stdexcept>

namespace rastrel::test {
namespace {

    namespace fs = std::filesystem;

    struct Writer {
        const char* Name;
        SaveWriter Save;
        const char* FileName; // the name the writer puts its extension on
        const char* FailureText;
    };

    const Writer Writers[] = {
        { "DXF", SaveData2, "plan.dxf", DxfSaveFailedText },
        { "JWC", SaveData3, "plan.jwc", JwcSaveFailedText },
    };

    SegmentList Repeated(int count)
    {
        return SegmentList::WithSegments(
            std::vector<Segment>(static_cast<std::size_t>(count), Segment { 3, 50, 9, 50 }), 100,
            50);
    }

    void Put(const fs::path& path, const std::string& bytes)
    {
        std::ofstream(path, std::ios::binary) << bytes;
    }

    TEST(ReportedSave, FailuresAreReportedOnceAndKeepThePreviousFile)
    {
        struct Case {
            const char* Name;
            bool InMissingFolder;
            bool ReadOnly;
            rlim_t SizeLimit; // 0: none; ShortOfTheEnd: ten bytes short of the whole file
            int Segments;
        };
        constexpr rlim_t ShortOfTheEnd = 1;
        // 100 000 segments make a file of a few megabytes, so a later full buffer meets the
        // 1.5 MiB limit while segments are still being written. A small file stays in the
        // output's buffer until its last bytes are written out: that write is the writer's too.
        const Case cases[] = {
            { "read-only target", false, true, 0, 3 },
            { "missing folder", true, false, 0, 3 },
            { "write fails part way", false, false, 3 << 19, 100000 },
            { "last write of a small file fails", false, false, ShortOfTheEnd, 3 },
            { "last write of a large file fails", false, false, ShortOfTheEnd, 60000 },
        };
        for (const auto& w : Writers)
            for (const auto& c : cases) {
                SCOPED_TRACE(testing::Message() << w.Name << ": " << c.Name);
                if (c.SizeLimit != 0 && !FileSizeLimit::Available) {
                    std::cout << c.Name << ": skipped: " << FileSizeLimit::Missing << "\n";
                    continue;
                }
                TempFolder folder;
                const fs::path old = folder / w.FileName;
                Put(old, "old");
                if (c.ReadOnly)
                    test::MakeReadOnly(old);
                const fs::path target = c.InMissingFolder ? folder / "missing" / w.FileName : old;
                RecordingHost host;
                WriterResult result = WriterResult::Written;
                rlim_t sizeLimit = c.SizeLimit;
                if (sizeLimit == ShortOfTheEnd) {
                    TempFolder whole;
                    RecordingHost quiet;
                    ASSERT_EQ(w.Save(whole / w.FileName, Repeated(c.Segments), 1.0f, quiet),
                        WriterResult::Written);
                    sizeLimit = fs::file_size(whole / w.FileName) - 10;
                }
                {
                    std::optional<FileSizeLimit> limit;
                    if (sizeLimit != 0)
                        limit.emplace(sizeLimit);
                    result = w.Save(target, Repeated(c.Segments), 1.0f, host);
                }
                EXPECT_EQ(result, WriterResult::Failed);
                EXPECT_EQ(host.Messages(), (std::vector<std::string> { w.FailureText }));
                ASSERT_FALSE(host.Events.empty());
                EXPECT_EQ(host.Events.back().kind, HostEvent::Message) << "no closing step 20";
                EXPECT_EQ(ReadText(old), "old");
                EXPECT_EQ(folder.Names(), (std::vector<std::string> { w.FileName }));
            }
    }

    // A volume with no room left: whether the first full buffer or the last bytes meet it, no
    // format's save claims success, and none leaves a file, whole or partial, behind. Windows has
    // no file size limit to stand for a full disk, so this is its test of the failed write.
    TEST(ReportedSave, FullVolumeLeavesNoFile)
    {
        const std::optional<fs::path> volume = FullVolumeFolder();
        if (!volume)
            GTEST_SKIP() << "no full volume given (RASTREL_TEST_FULL_VOLUME)";
        for (const SaveFormat& format : SaveFormats())
            for (const int segments : { 3, 60000 }) {
                SCOPED_TRACE(testing::Message() << format.Name << ", " << segments);
                RecordingHost host;
                bool written = true;
                try {
                    written = format.Save(*volume / "plan", Repeated(segments), 1.0f, host)
                        == WriterResult::Written;
                } catch (const Error&) {
                    written = false;
                }
                EXPECT_FALSE(written);
                for (const auto& entry : fs::directory_iterator(*volume))
                    EXPECT_EQ(Utf8Text(entry.path().filename()).find("plan"), std::string::npos)
                        << Utf8Text(entry.path());
            }
    }

    // Once every byte is written, putting the file in place is closing it: a target that was made
    // read-only meanwhile fails there, as an error the writer does not report itself.
    TEST(ReportedSave, FailedCompletionPassesAsErrorAndKeepsThePreviousFile)
    {
        for (const auto& w : Writers) {
            SCOPED_TRACE(w.Name);
            TempFolder folder;
            Put(folder / w.FileName, "old");
            RecordingHost host;
            host.OnTurn = [&](int) { test::MakeReadOnly(folder / w.FileName); };
            std::string text;
            try {
                static_cast<void>(w.Save(folder / w.FileName, Repeated(250), 1.0f, host));
            } catch (const Error& error) {
                text = error.what();
            }
            EXPECT_EQ(text, AccessDeniedText);
            EXPECT_EQ(host.Turns(), 2);
            EXPECT_TRUE(host.Messages().empty());
            EXPECT_EQ(ReadText(folder / w.FileName), "old");
            EXPECT_EQ(folder.Names(), (std::vector<std::string> { w.FileName }));
        }
    }

    // The command line ends a save on Ctrl-C by throwing from its host; that is not a failure of
    // the file and must not turn into the writer's message.
    TEST(ReportedSave, AnExceptionFromTheHostPassesThrough)
    {
        for (const auto& w : Writers) {
            SCOPED_TRACE(w.Name);
            TempFolder folder;
            Put(folder / w.FileName, "old");
            RecordingHost host;
            host.OnTurn = [](int) { throw std::runtime_error("interrupted"); };
            EXPECT_THROW(static_cast<void>(w.Save(folder / w.FileName, Repeated(250), 1.0f, host)),
                std::runtime_error);
            EXPECT_TRUE(host.Messages().empty());
            EXPECT_EQ(ReadText(folder / w.FileName), "old");
            EXPECT_EQ(folder.Names(), (std::vector<std::string> { w.FileName }));
        }
    }

} // namespace
} // namespace rastrel::test
