/*
 * Runs whole conversions and saves through Drawing, with real files in a temporary folder and a
 * host that records events and can ask for a cancel at a chosen turn. A conversion fills the
 * drawing's segment list and, only when it completes, sets DataReady; a failed, cancelled or
 * unconvertible one must leave that flag down. PassCount picks the road: 0 reads the file by its
 * extension and traces it directly, while a positive count goes through the cleanup, which accepts
 * Windows bitmaps only. The tests compare the result, the flag, the list and the order of host
 * events, because the busy state must come down on success, cancel and error alike. Save tests
 * convert first, since SaveData writes what the last conversion left in the drawing.
 */
#include "app/drawing.h"
#include "common/error.h"
#include "export/dxf_writer.h"
#include "export/file_output.h"
#include "export/jwc_writer.h"
#include "support/bitmap_builder.h"
#include "support/fixtures.h"
#include "support/os_files.h"
#include "support/picture_files.h"
#include "support/pictures.h"
#include "support/recording_host.h"
#include "support/temp_folder.h"
#include "support/whole_picture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace rastrel::test {
namespace {

    // GoogleTest builds a new fixture for each test, so folder, host and drawing start fresh every
    // time. Inside one test the drawing and the recorded events carry over from one conversion to
    // the next, which several tests rely on and others undo by clearing host.Events.
    class DrawingTest : public testing::Test {
    protected:
        TempFolder folder;
        RecordingHost host;
        Drawing drawing;

        // Zero passes selects the direct road. Tests of the cleanup road set their own count after
        // this, so a test that sets nothing is a test of the direct road.
        void SetUp() override { drawing.PassCount = 0; }

        ConversionResult Convert(const std::filesystem::path& file)
        {
            return drawing.ScanData(file, host);
        }
    };

    TEST_F(DrawingTest, ConvertsABitmapAndMarksTheDataReady)
    {
        const auto file = folder.Write("plan.BMP", PairBitmap());
        EXPECT_EQ(Convert(file), ConversionResult::Completed);
        EXPECT_TRUE(drawing.DataReady);
        ASSERT_EQ(drawing.List.SegmentCount(), 1);
        // A segment is its two end points as x1, y1, x2, y2: this one is horizontal, from (1, 2)
        // to (2, 2).
        EXPECT_EQ(drawing.List.Segments()[0], (Segment { 1, 2, 2, 2 }));
        EXPECT_TRUE(drawing.Image6.Empty()) << "the hand-over picture is cleared";

        // Busy state with Cancel, one turn before the work, 3W + 3H line steps, completion.
        ASSERT_GE(host.Events.size(), 3u);
        // The whole event is compared here, not just its kind: the 1 goes with a busy state that
        // offers Cancel, where a save begins with 0.
        EXPECT_EQ(host.Events[0], (HostEvent { HostEvent::Begin, 1, ConvertCaption }));
        EXPECT_EQ(host.Events[1].kind, HostEvent::Turn);
        EXPECT_EQ(host.Events.back().kind, HostEvent::End);
        // The picture is 4 wide and 3 high, so 3 * 4 + 3 * 3 = 21 line steps and one for
        // completion make 22. A pass added to the trace or taken from it changes this sum.
        EXPECT_EQ(host.Steps().size(), 3u * 4 + 3u * 3 + 1);
        EXPECT_EQ(host.Steps().back(), 20);
    }

    // The first bytes of a file, as a copy cut short.
    Bytes Cut(Bytes bytes, std::size_t size)
    {
        // Works on its own copy, so the caller's full file can be cut again at another place. The
        // size must not exceed the file's, or resize would lengthen it with zeros.
        bytes.resize(size);
        return bytes;
    }

    // What the registry says of a file read from memory: the direct road, reading the file in
    // pieces, must refuse it with the same text.
    std::string DecodeError(const std::string& extension, const Bytes& bytes)
    {
        // Only Error is turned into text; another exception type escapes and fails the test. If
        // the memory reader accepts the bytes, the word returned matches no refusal, so the case
        // that uses it fails as well.
        try {
            static_cast<void>(test::ReadWholePicture(extension, bytes));
        } catch (const Error& e) {
            return e.what();
        }
        return "decoded";
    }

    // Runs a good conversion before each bad one, on the same drawing, so that a flag or segment
    // list left standing from the good one would show. The load errors and the one error raised
    // inside the trace must end in the same state: no flag, no picture, no segments, no busy
    // state.
    TEST_F(DrawingTest, FailedLoadsLeaveNothingToSave)
    {
        struct Case {
            const char* Name;
            // An empty name stands for a file that is never written, which gives the missing-file
            // case.
            std::string File;
            std::vector<std::uint8_t> Bytes;
            std::string Text;
            bool AfterFirstLine = false; // fails at the trace's first pixel read, not at the load
        };
        // A fixed seed gives the same picture on each run, so the cut points below fall at the
        // same places.
        std::mt19937 rng(3);
        const RasterImage picture = RandomPicture(rng, 40, 30);
        const Bytes png = PngFile(picture, PngOf(PngKind::Rgb));
        const Bytes tiff = TiffFile(picture, TiffOf(TiffKind::Rgb8, TiffCompression::Lzw));
        // The palette of 256 entries follows from 8 bits per pixel: 14 + 40 + 256 * 4 = 1078 bytes
        // come before the stream. Cutting at 1081 leaves 3 bytes, one whole two-byte instruction
        // and half of the next.
        const Bytes rle = BitmapBuilder(40, 30, 8).Pixel(1, 1, 7).Rle().Build();
        const std::vector<Case> cases {
            { "unknown extension", "plan.xyz", PairBitmap(),
                "拡張子 .xyz の画像形式は処理できません" },
            // The lookup ignores case; the message shows the extension as the name has it.
            { "unknown extension in capitals", "p24.XYZ", PairBitmap(),
                "拡張子 .XYZ の画像形式は処理できません" },
            { "missing file", "", {}, "ファイルが見つかりません" },
            { "not a bitmap", "plan.bmp", { 'P', '4', '\n' },
                "not a readable Windows bitmap (bad magic)" },
            { "run-length encoded dib", "plan.dib",
                BitmapBuilder(4, 3, 8).Pixel(1, 1, 0).Rle().Build(),
                "cannot read a pixel of a run-length encoded picture before converting it", true },
            // Cut files: refused while they are read, before the trace reports anything.
            { "cut 24-bit bitmap", "cut.bmp", Cut(BmpFile(picture, 24), 2000),
                "not a readable Windows bitmap (pixel data past the end of the file)" },
            // The header and palette take 1078 bytes: the stream is cut inside its second
            // instruction.
            { "cut run-length bitmap", "cut.bmp", Cut(rle, 1081),
                DecodeError("bmp", Cut(rle, 1081)) },
            { "cut PNG", "cut.png", Cut(png, png.size() / 2),
                DecodeError("png", Cut(png, png.size() / 2)) },
            { "cut TIFF", "cut.tif", Cut(tiff, tiff.size() / 2),
                DecodeError("tif", Cut(tiff, tiff.size() / 2)) },
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.Name);
            // A good conversion first: a failed one must take away the right to save it.
            ASSERT_EQ(Convert(folder.Write("good.bmp", PairBitmap())), ConversionResult::Completed);
            ASSERT_TRUE(drawing.DataReady);
            // Drops the good conversion's events; otherwise its progress steps would be counted
            // below as the failed one's.
            host.Events.clear();
            const auto file
                = c.File.empty() ? folder / "absent.bmp" : folder.Write(c.File, c.Bytes);
            try {
                static_cast<void>(Convert(file));
                // Reached only when the conversion returned instead of throwing. It records the
                // failure and goes on, so the state checks below still run for this case.
                ADD_FAILURE() << "no error";
            } catch (const Error& e) {
                EXPECT_EQ(std::string(e.what()), c.Text);
            }
            EXPECT_FALSE(drawing.DataReady);
            EXPECT_TRUE(drawing.Image6.Empty());
            // The exception leaves ScanData before this is checked, so the busy state has to be
            // taken down on the way out and not only on the normal return.
            EXPECT_EQ(host.Events.back().kind, HostEvent::End) << "busy state taken down";
            EXPECT_EQ(drawing.List.SegmentCount(), 0);
            const auto progress = std::count_if(host.Events.begin(), host.Events.end(),
                [](const HostEvent& event) { return event.kind == HostEvent::Progress; });
            // A load error must come before any progress. The run-length .dib loads and fails at
            // the first pixel the trace asks for, when one step has already been reported.
            EXPECT_EQ(progress, c.AfterFirstLine ? 1 : 0);
        }
    }

    // The three rows are finished when the cancel arrives, so the pair they found is already in
    // the list and stays there. A filled list therefore does not mean a finished conversion;
    // DataReady is what tells them apart.
    TEST_F(DrawingTest, CancelDuringTheTraceKeepsTheSegmentsButNotTheReadyFlag)
    {
        const auto file = folder.Write("plan.bmp", PairBitmap());
        host.CancelAtTurn = 1 + 3 + 1; // the driver's turn, three rows, then the first column
        EXPECT_EQ(Convert(file), ConversionResult::Cancelled);
        EXPECT_FALSE(drawing.DataReady);
        EXPECT_EQ(drawing.List.SegmentCount(), 1);
        EXPECT_EQ(host.Events.back().kind, HostEvent::End);
    }

    // The optional steps run on a trace that completed, and each conversion starts without the
    // report of the one before.
    TEST_F(DrawingTest, MergesAndMeasuresOnlyWhenAskedAndOnlyAfterACompletedTrace)
    {
        // One row of ink with a hole of one pixel: two pieces of one line.
        const auto file
            = folder.Write("gap.bmp", BmpFile(Picture({ "........", ".###.##.", "........" }), 1));
        drawing.MergeLines = true;
        drawing.Deskew = true;
        ASSERT_EQ(Convert(file), ConversionResult::Completed);
        ASSERT_EQ(drawing.List.SegmentCount(), 1);
        // The ink lies in columns 1 to 3 and 5 to 6, counted from zero. Merging bridges the empty
        // column 4, so one segment runs from x = 1 to x = 6.
        EXPECT_EQ(drawing.List[0], (Segment { 1, 2, 6, 2 }));
        // With five ink pixels the measurement gives up, but this outcome still shows that it ran,
        // unlike NotAsked.
        EXPECT_EQ(drawing.Straightening.Skew, SkewOutcome::TooLittleInk);

        // A separate host carries the cancel, because the fixture's host is used again below for a
        // conversion that must complete.
        RecordingHost cancelling;
        cancelling.CancelAtTurn = 1 + 3 + 1; // the driver's turn, three rows, the first column
        EXPECT_EQ(drawing.ScanData(file, cancelling), ConversionResult::Cancelled);
        EXPECT_EQ(drawing.List.SegmentCount(), 2) << "the row pass's two pieces, not merged";
        // Both options are still on here, so NotAsked shows two things: the report of the earlier
        // conversion was reset, and the cancelled trace did not start a new measurement.
        EXPECT_EQ(drawing.Straightening.Skew, SkewOutcome::NotAsked);

        drawing.MergeLines = false;
        drawing.Deskew = false;
        ASSERT_EQ(Convert(file), ConversionResult::Completed);
        // The same file with merging off keeps the hole, which proves that the single segment
        // above came from the merge and not from the trace.
        EXPECT_EQ(drawing.List.SegmentCount(), 2);
        EXPECT_EQ(drawing.Straightening.Skew, SkewOutcome::NotAsked);
    }

    // Turn 1 is the one given before the work starts, so the trace never runs: no segment and no
    // progress step, unlike a cancel inside the trace.
    TEST_F(DrawingTest, CancelBeforeTheTraceSkipsIt)
    {
        const auto file = folder.Write("plan.bmp", PairBitmap());
        host.CancelAtTurn = 1;
        EXPECT_EQ(Convert(file), ConversionResult::Cancelled);
        EXPECT_FALSE(drawing.DataReady);
        EXPECT_EQ(drawing.List.SegmentCount(), 0);
        EXPECT_TRUE(host.Steps().empty());
    }

    // The list grows by doubling from 1024 records, and the next conversion must give the extra
    // block back instead of keeping the largest size ever reached.
    TEST_F(DrawingTest, NextConversionStartsWithOneBlockOfStorage)
    {
        // 1100 horizontal pairs grow the list past 1024 records.
        BitmapBuilder big(3, 2200, 1);
        big.Palette({ White, Black });
        for (int y = 0; y < 2200; y += 2)
            big.Pixel(0, y, 1).Pixel(1, y, 1);
        // Ink on every second row of 2200 gives 1100 separate pairs, and the blank rows between
        // keep them from joining downwards. 1100 is more than 1024 and fits in 2048.
        ASSERT_EQ(Convert(folder.Write("big.bmp", big.Build())), ConversionResult::Completed);
        EXPECT_EQ(drawing.List.SegmentCapacity(), 2048);
        ASSERT_EQ(Convert(folder.Write("plan.bmp", PairBitmap())), ConversionResult::Completed);
        EXPECT_EQ(drawing.List.SegmentCapacity(), 1024);
        EXPECT_EQ(drawing.List.SegmentCount(), 1);
    }

    TiffOptions G4()
    {
        TiffOptions options;
        options.Compression = TiffCompression::Group4;
        return options;
    }

    PngOptions OneBitPng()
    {
        PngOptions options;
        options.BitDepth = 1;
        return options;
    }

    // Every format users scan to gives the same segment list for the same drawing.
    TEST_F(DrawingTest, EveryPictureFormatTracesTheSameDrawing)
    {
        std::mt19937 rng(41);
        // The picture is reduced to two colours before any file is made from it, so that the
        // one-bit and the full-colour files hold the same pixels. Whatever is not exactly Black
        // becomes White.
        RasterImage picture = RandomPicture(rng, 90, 70);
        // Bilevel files cannot keep a grey or red pixel: only black and white in this drawing.
        for (std::int32_t y = 0; y < picture.Height(); ++y)
            for (std::int32_t x = 0; x < picture.Width(); ++x)
                if (picture.GetPixels(x, y) != Black)
                    picture.SetPixels(x, y, White);
        const std::vector<std::pair<std::string, Bytes>> files {
            { "plan.bmp", BmpFile(picture, 1) },
            { "plan8.bmp", BmpFile(picture, 8) },
            { "plan.dib", BmpFile(picture, 24) },
            { "plan.tif", TiffFile(picture) },
            { "plan-g4.TIFF", TiffFile(picture, G4()) },
            { "plan1.png", PngFile(picture, OneBitPng()) },
            { "plan8.png", PngFile(picture) },
            { "plan.gif", GifFile(picture) },
            { "plan.pbm", NetpbmFile(picture, 4) },
        };
        ASSERT_EQ(Convert(folder.Write("reference.bmp", BmpFile(picture, 24))),
            ConversionResult::Completed);
        ASSERT_TRUE(drawing.DataReady);
        // Copied out of the drawing, because each later conversion refills the list that
        // Segments() looks at.
        const std::vector<Segment> expected(
            drawing.List.Segments().begin(), drawing.List.Segments().end());
        // Guards the comparison: if the picture gave almost no segments, formats could agree
        // without showing anything.
        ASSERT_GT(expected.size(), 10u);
        for (const auto& [name, bytes] : files) {
            SCOPED_TRACE(name);
            ASSERT_EQ(Convert(folder.Write(name, bytes)), ConversionResult::Completed);
            EXPECT_TRUE(drawing.DataReady);
            EXPECT_EQ(std::vector<Segment>(
                          drawing.List.Segments().begin(), drawing.List.Segments().end()),
                expected);
        }
    }

    // These formats load without an error but have no pixels the trace can read. The outcome is a
    // result value and one message to the user, not an exception, and the busy state still comes
    // down with no progress reported.
    TEST_F(DrawingTest, IconsAndMetafilesLoadButCannotBeTraced)
    {
        for (const auto& [name, bytes] :
            std::vector<std::pair<std::string, Bytes>> { { "plan.ico", IconFile() },
                { "plan.wmf", WindowsMetafile() }, { "plan.emf", EnhancedMetafile() } }) {
            SCOPED_TRACE(name);
            host.Events.clear();
            EXPECT_EQ(Convert(folder.Write(name, bytes)), ConversionResult::NotConvertible);
            EXPECT_FALSE(drawing.DataReady);
            EXPECT_TRUE(drawing.Image6.Empty());
            EXPECT_EQ(host.Messages(), std::vector<std::string> { NotReadableText });
            EXPECT_TRUE(host.Steps().empty());
            EXPECT_EQ(host.Events.back().kind, HostEvent::End);
        }
    }

    TEST_F(DrawingTest, CleanupRoadReadsWindowsBitmapsOnly)
    {
        std::mt19937 rng(3);
        const RasterImage picture = RandomPicture(rng, 40, 30);
        // Any count above zero would do to leave the direct road; the later reset to 0 lets the
        // very same PNG file through.
        drawing.PassCount = 3;
        ASSERT_EQ(
            Convert(folder.Write("plan.bmp", BmpFile(picture, 24))), ConversionResult::Completed);
        EXPECT_TRUE(drawing.DataReady);
        const auto steps = host.Steps();
        ASSERT_FALSE(steps.empty());
        EXPECT_EQ(steps.back(), 20);
        // A bitmap under another name is still read; a PNG is not, though the direct road reads it.
        ASSERT_EQ(
            Convert(folder.Write("plan.dat", BmpFile(picture, 1))), ConversionResult::Completed);
        EXPECT_TRUE(drawing.DataReady);
        const auto png = folder.Write("plan.png", PngFile(picture));
        EXPECT_THROW(static_cast<void>(Convert(png)), Error);
        // The two conversions before this one succeeded, so the flag was up and the refused PNG
        // had to take it down.
        EXPECT_FALSE(drawing.DataReady);
        drawing.PassCount = 0;
        ASSERT_EQ(Convert(png), ConversionResult::Completed);
        EXPECT_TRUE(drawing.DataReady);
    }

    // Current image editors write the 108- and 124-byte headers. The cleanup road and the ".dib"
    // entry read them as well as the direct road's ".bmp" does, with the same drawing.
    TEST_F(DrawingTest, ModernBitmapHeadersTakeEveryRoad)
    {
        std::mt19937 rng(108);
        // A row of 33 pixels at 3 bytes is 99 bytes, which a bitmap pads to 100, so a reader that
        // mishandles the padding would shift the rows.
        const RasterImage picture = RandomPicture(rng, 33, 21);
        std::vector<std::uint32_t> colours;
        for (std::int32_t y = 0; y < picture.Height(); ++y)
            for (std::int32_t x = 0; x < picture.Width(); ++x)
                colours.push_back(static_cast<std::uint32_t>(picture.GetPixels(x, y)));
        for (const std::uint32_t header : { 108u, 124u }) {
            SCOPED_TRACE(header);
            BitmapBuilder modern(picture.Width(), picture.Height(), 24);
            modern.HeaderSize(header).Pixels(colours);
            for (const int passes : { 0, 3 }) {
                drawing.PassCount = passes;
                // The reference is converted anew for each pass count, because the cleanup may
                // change the drawing. A modern file is compared only with a classic one that took
                // the same road.
                ASSERT_EQ(Convert(folder.Write("classic.bmp", BmpFile(picture, 24))),
                    ConversionResult::Completed);
                const std::vector<Segment> expected(
                    drawing.List.Segments().begin(), drawing.List.Segments().end());
                for (const char* name : { "modern.bmp", "modern.dib" }) {
                    SCOPED_TRACE(std::string(name) + ", passes " + std::to_string(passes));
                    ASSERT_EQ(
                        Convert(folder.Write(name, modern.Build())), ConversionResult::Completed);
                    EXPECT_EQ(std::vector<Segment>(
                                  drawing.List.Segments().begin(), drawing.List.Segments().end()),
                        expected);
                }
            }
        }
    }

    TEST_F(DrawingTest, CancelDuringTheCleanupSkipsTheTrace)
    {
        std::mt19937 rng(4);
        drawing.PassCount = 2;
        // The third turn falls within the cleanup for this picture and two passes. If the cleanup
        // gives turns at other places, this number has to move with it.
        host.CancelAtTurn = 3;
        EXPECT_EQ(Convert(folder.Write("plan.bmp", BmpFile(RandomPicture(rng, 40, 30), 24))),
            ConversionResult::Cancelled);
        EXPECT_FALSE(drawing.DataReady);
        EXPECT_EQ(drawing.List.SegmentCount(), 0);
        // Progress up to 10 belongs to the cleanup and the trace continues from there to 20, so a
        // step above 10 would mean that the trace had started.
        for (int step : host.Steps())
            EXPECT_LE(step, 10) << "no trace step after a cancelled cleanup";
        EXPECT_EQ(host.Events.back().kind, HostEvent::End);
    }

    TEST_F(DrawingTest, SaveReportsCompletionAfterTheBusyStateIsDown)
    {
        ASSERT_EQ(Convert(folder.Write("plan.bmp", PairBitmap())), ConversionResult::Completed);
        host.Events.clear();
        drawing.ScaleFactor = 0.5f;
        EXPECT_EQ(
            drawing.SaveData(folder / "plan.csv", SaveMode::Text, host), WriterResult::Written);
        // The segment 1, 2, 2, 2 times 0.5 gives 0.5, 1, 1, 1. The file asked for was plan.csv,
        // but text mode sets its own extension, while the busy caption keeps the name as given.
        EXPECT_EQ(ReadText(folder / "plan.txt"), "0.5000,1.0000,1.0000,1.0000\r\n");
        ASSERT_GE(host.Events.size(), 4u);
        EXPECT_EQ(host.Events[0].kind, HostEvent::Turn);
        EXPECT_EQ(host.Events[1], (HostEvent { HostEvent::Begin, 0, "plan.csvをTxt形式で保存中" }));
        EXPECT_EQ(host.Events[host.Events.size() - 2].kind, HostEvent::End);
        // The completion message comes after End, so the user is not asked to answer it while the
        // busy state is still showing.
        EXPECT_EQ(host.Events.back(), (HostEvent { HostEvent::Message, 0, SaveDoneText }));
    }

    TEST_F(DrawingTest, SaveErrorsLeaveWithoutTheCompletionMessage)
    {
        ASSERT_EQ(Convert(folder.Write("plan.bmp", PairBitmap())), ConversionResult::Completed);
        host.Events.clear();
        // A folder that does not exist makes the text writer throw, and the error goes on to the
        // caller; only the busy state is handled on the way.
        EXPECT_THROW(static_cast<void>(drawing.SaveData(
                         folder / "no-such-folder" / "plan.txt", SaveMode::Text, host)),
            Error);
        EXPECT_EQ(host.Events.back().kind, HostEvent::End);
        EXPECT_TRUE(host.Messages().empty());
    }

    // A writer that reports its own failure: only its message is shown, never the completion.
    TEST_F(DrawingTest, WriterReportedFailureShowsOnlyTheWritersMessage)
    {
        ASSERT_EQ(Convert(folder.Write("plan.bmp", PairBitmap())), ConversionResult::Completed);
        const std::pair<SaveMode, const char*> writers[] = {
            { SaveMode::Dxf, DxfSaveFailedText },
            { SaveMode::Jwc, JwcSaveFailedText },
        };
        for (const auto& [mode, text] : writers) {
            SCOPED_TRACE(SaveFormatFor(mode).Name);
            // The extension is the one the mode writes, so the save meets exactly the file
            // prepared here and not a new one beside it.
            const auto target = WithExtension(folder / "plan", SaveFormatFor(mode).Extension);
            // The file has to be written before it is made read-only. Its old content is checked
            // at the end, since a failed save must not damage what was there.
            folder.Write(target.filename().string(), Bytes { 'o', 'l', 'd' });
            test::MakeReadOnly(target);
            host.Events.clear();
            // These two writers return Failed where the text writer throws, so the caller must
            // look at the result as well as catch errors.
            EXPECT_EQ(drawing.SaveData(target, mode, host), WriterResult::Failed);
            EXPECT_EQ(host.Messages(), std::vector<std::string> { text });
            // The writer shows its message while the save runs; nothing follows the busy state.
            ASSERT_GE(host.Events.size(), 2u);
            EXPECT_EQ(host.Events.back().kind, HostEvent::End);
            EXPECT_EQ(
                host.Events[host.Events.size() - 2], (HostEvent { HostEvent::Message, 0, text }));
            EXPECT_EQ(ReadText(target), "old");
        }
    }

} // namespace
} // namespace rastrel::test
