// Our DXF files as real readers see them: a traced drawing is saved and read back with ezdxf (the
// Python DXF library) and with GDAL's ogrinfo. Each test is skipped only when its reader is not
// installed.
#include "exit_codes.h"
#include "export/dxf_writer.h"
#include "export/number_format.h"
#include "export/text_writer.h"
#include "raster/raster_image.h"
#include "support/picture_files.h"
#include "support/pictures.h"
#include "support/recording_host.h"
#include "support/run_command.h"
#include "support/temp_folder.h"
#include "trace/scan_line.h"
#include "trace/segment_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <optional>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#ifndef _WIN32
#include <unistd.h>
#endif

namespace rastrel::test {
namespace {

    namespace fs = std::filesystem;

    constexpr float ScaleFactor = 0.08467f; // 300 dpi at full size

#ifdef _WIN32
    // The readers are Linux programs, which a Windows program cannot start; the Windows build's
    // DXF files are checked byte for byte against the Linux build's instead
    // (scripts/windows-identity.sh).
    constexpr const char* NoReaders
        = "; the readers are Linux programs, and scripts/windows-identity.sh compares this "
          "build's files with the Linux build's instead";
    std::vector<fs::path> OnPath(const std::string&) { return {}; }
    std::optional<fs::path> PythonWithEzdxf() { return std::nullopt; }
#else
    constexpr const char* NoReaders = "";

    // Collects matches in PATH order, so the first is the one a shell would start. An empty entry
    // stands for the current folder: "/a::/b" is searched as /a, . and /b. An unset PATH gives an
    // empty list.
    std::vector<fs::path> OnPath(const std::string& name)
    {
        std::vector<fs::path> found;
        const char* path = std::getenv("PATH");
        std::stringstream folders(path ? path : "");
        for (std::string folder; std::getline(folders, folder, ':');) {
            const fs::path candidate = fs::path(folder.empty() ? "." : folder) / name;
            if (::access(candidate.c_str(), X_OK) == 0)
                found.push_back(candidate);
        }
        return found;
    }

    // The first python3 that can import ezdxf. A python3 of a version manager may shadow the
    // system's, which is the one the python3-ezdxf package installs into.
    std::optional<fs::path> PythonWithEzdxf()
    {
        auto candidates = OnPath("python3");
        candidates.push_back("/usr/bin/python3");
        for (const auto& python : candidates)
            if (::access(python.c_str(), X_OK) == 0
                && RunCommand(python.string(), { "-c", "import ezdxf" }).Status == 0)
                return python;
        return std::nullopt;
    }
#endif

    // The shortest text that reads back as the same double, so the scale reaches the command
    // without loss. 32 characters hold any double in this form, which is why the error code is not
    // looked at.
    std::string Number(double value)
    {
        char text[32];
        return std::string(text, std::to_chars(text, text + sizeof text, value).ptr);
    }

    // Repeats the rounding on the way into the file: the product is taken in double, narrowed to
    // float, formatted, then parsed again. For example, 100 becomes 8.467, is written as 8.4670
    // and comes back as 8.467.
    double Written(float coordinate)
    {
        return std::stod(
            FormatFixed(static_cast<float>(static_cast<double>(coordinate) * ScaleFactor)));
    }

    // A random drawing converted by the rastrel command into DXF and, for comparison, into
    // coordinate text; the same trace in memory gives the extents to expect.
    class DxfReaders : public ::testing::Test {
    protected:
        static void SetUpTestSuite()
        {
            std::mt19937 rng(2024);
            auto picture = std::make_unique<RasterImage>(RandomPicture(rng, 200, 150));
            RecordingHost host;
            list_ = new SegmentList;
            ASSERT_TRUE(list_->ResetSegments());
            ASSERT_EQ(ScanLine(std::move(picture), 0, *list_, host), ConversionResult::Completed);
            ASSERT_GT(list_->SegmentCount(), 100);
            folder_ = new TempFolder;
            std::mt19937 again(2024);
            const auto input
                = folder_->Write("drawing.bmp", BmpFile(RandomPicture(again, 200, 150), 24));
            const std::string scale = Number(ScaleFactor);
            for (const char* format : { "dxf", "txt" }) {
                const auto r = RunCommand(
                    RASTREL_CLI, { "-q", "-p", "0", "-s", scale, "-f", format, input.string() });
                ASSERT_EQ(r.Status, cli::ExitOk) << r.Err;
                ASSERT_NE(r.Out.find(": " + std::to_string(list_->SegmentCount()) + " segments"),
                    std::string::npos)
                    << r.Out;
            }
        }
        static void TearDownTestSuite()
        {
            delete folder_;
            delete list_;
        }

        static fs::path Dxf() { return *folder_ / "drawing.dxf"; }
        static fs::path Text() { return *folder_ / "drawing.txt"; }

        // The extent of the end points as a reader finds them in the entities: scaled, then written
        // with four decimals.
        static std::vector<double> EntityExtent()
        {
            // The limits start inverted, so the first end point replaces all four. Setup has
            // already made sure that the list is not empty.
            double minX = 1e300, minY = 1e300, maxX = -1e300, maxY = -1e300;
            for (std::int32_t i = 0; i < list_->SegmentCount(); ++i) {
                const Segment& s = (*list_)[i];
                for (const float x : { s.x1, s.x2 }) {
                    const double v = Written(x);
                    minX = std::min(minX, v);
                    maxX = std::max(maxX, v);
                }
                for (const float y : { s.y1, s.y2 }) {
                    const double v = Written(y);
                    minY = std::min(minY, v);
                    maxY = std::max(maxY, v);
                }
            }
            // The same order in which ogrinfo prints an extent, so the test can compare by index.
            return { minX, minY, maxX, maxY };
        }

        static SegmentList* list_;
        static TempFolder* folder_;
    };

    SegmentList* DxfReaders::list_ = nullptr;
    TempFolder* DxfReaders::folder_ = nullptr;

    TEST_F(DxfReaders, EzdxfReadsEveryLineAndTheHeader)
    {
        const auto python = PythonWithEzdxf();
        if (!python)
            GTEST_SKIP() << "no python3 with ezdxf (Debian package python3-ezdxf)" << NoReaders;
        const fs::path script
            = fs::path(__FILE__).parent_path().parent_path() / "readers" / "check_dxf.py";
        const auto r = RunCommand(python->string(),
            { script.string(), Dxf().string(), "--coordinates", Text().string(), "--extmax",
                Number(static_cast<double>(list_->MaxX()) * ScaleFactor),
                Number(static_cast<double>(list_->MaxY()) * ScaleFactor) });
        std::cout << "check_dxf.py on " << list_->SegmentCount() << " segments:\n"
                  << r.Out << r.Err;
        EXPECT_EQ(r.Status, 0) << r.Out << r.Err;
        EXPECT_NE(r.Out.find("audit: 0 errors"), std::string::npos);
    }

    TEST_F(DxfReaders, OgrinfoCountsTheLinesAndTheirExtent)
    {
        const auto ogrinfo = OnPath("ogrinfo");
        if (ogrinfo.empty())
            GTEST_SKIP() << "no ogrinfo (Debian package gdal-bin)" << NoReaders;
        const auto r = RunCommand(ogrinfo.front().string(), { "-al", "-so", Dxf().string() });
        std::cout << "ogrinfo -al -so:\n" << r.Out << r.Err;
        ASSERT_EQ(r.Status, 0) << r.Err;

        std::smatch match;
        ASSERT_TRUE(std::regex_search(r.Out, match, std::regex(R"(Feature Count: (\d+))")));
        EXPECT_EQ(std::stoi(match[1]), list_->SegmentCount());

        const std::string number = R"((-?[0-9.]+))";
        ASSERT_TRUE(std::regex_search(r.Out, match,
            std::regex(R"(Extent: \()" + number + ", " + number + R"(\) - \()" + number + ", "
                + number + R"(\))")));
        const auto expected = EntityExtent();
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(std::stod(match[i + 1]), expected[i], 5e-7) << "extent value " << i;

        // Every feature read in full: a two-point line on our layer with the solid line type.
        const auto full = RunCommand(ogrinfo.front().string(), { "-al", "-q", Dxf().string() });
        std::cout << "ogrinfo -al -q: " << full.Out.size() << " bytes of features\n" << full.Err;
        ASSERT_EQ(full.Status, 0) << full.Err;
        EXPECT_TRUE(full.Err.empty());
        const auto count = [&full](const std::string& pattern) {
            const std::regex re(pattern);
            return std::distance(
                std::sregex_iterator(full.Out.begin(), full.Out.end(), re), std::sregex_iterator());
        };
        EXPECT_EQ(count(R"(OGRFeature\(entities\):\d+)"), list_->SegmentCount());
        EXPECT_EQ(
            count(R"(LINESTRING \([-0-9.]+ [-0-9.]+,[-0-9.]+ [-0-9.]+\))"), list_->SegmentCount());
        EXPECT_EQ(count(R"(Layer \(String\) = RastrelTamLow\n)"), list_->SegmentCount());
        EXPECT_EQ(count(R"(Linetype \(String\) = CONTINUOUS\n)"), list_->SegmentCount());
    }

} // namespace
} // namespace rastrel::test
