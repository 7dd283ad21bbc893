#include "app/drawing.h"
#include "support/fixtures.h"
#include "support/os_files.h"
#include "support/temp_folder.h"
#include "terminal_host.h"

#include <gtest/gtest.h>

#include <csignal>

namespace rastrel::test {
namespace {

    // Ctrl-C arrives during the n-th turn of the user interface.
    class InterruptingHost : public cli::TerminalHost {
    public:
        explicit InterruptingHost(int turn)
            : TerminalHost(false)
            , turn_(turn)
        {
        }
        void ProcessMessages() override
        {
            if (++turns_ == turn_)
                std::raise(SIGINT);
            TerminalHost::ProcessMessages();
        }

    private:
        int turn_;
        int turns_ = 0;
    };

    // The handler stays installed for the rest of this test program: after one Ctrl-C every later
    // turn sees it, which is what the command relies on too.
    TEST(TerminalHost, CtrlCCancelsTheConversionAndAbandonsTheSave)
    {
        cli::CatchInterrupt();
        TempFolder folder;
        const auto input = folder.Write("plan.bmp", PairBitmap());
        Drawing drawing;
        drawing.PassCount = 0;

        {
            cli::TerminalHost quiet(false);
            ASSERT_EQ(drawing.ScanData(input, quiet), ConversionResult::Completed);
        }
        InterruptingHost host(5);
        EXPECT_EQ(drawing.ScanData(input, host), ConversionResult::Cancelled);
        EXPECT_TRUE(host.Cancelled);
        EXPECT_FALSE(drawing.DataReady);
        ASSERT_TRUE(cli::InterruptRequested());

        // A save has no Cancel: the interrupt leaves it as an exception and no file is left.
        drawing.DataReady = true;
        EXPECT_THROW(static_cast<void>(drawing.SaveData(folder / "plan.txt", SaveMode::Text, host)),
            cli::Interrupted);
        EXPECT_EQ(folder.Names(), std::vector<std::string> { "plan.bmp" });
    }

    // Exactly the steps passed are done, and nothing turns back: steps that were skipped stay open,
    // a lower step after a higher one changes nothing that was done.
    TEST(TerminalHost, BarShowsTheStepsPassed)
    {
        struct Case {
            std::vector<int> Steps;
            const char* Bar;
        };
        const Case cases[] = {
            { {}, "...................." },
            { { 0 }, "...................." },
            { { 1, 2, 3 }, "###................." },
            { { 10, 20 }, ".........#.........#" },
            { { 5, 3 }, "..#.#..............." },
            { { 21, -1, 0 }, "...................." },
        };
        for (const Case& c : cases) {
            cli::TerminalHost host(false);
            host.BeginWork("plan", true);
            for (const int step : c.Steps)
                host.Progress1(step);
            EXPECT_EQ(host.Bar(), c.Bar);
            host.EndWork();
        }
    }

    // Where the output goes decides whether the bar is drawn: never into the null device, which
    // Windows' C runtime takes for a terminal (the case of "rastrel scan.bmp 2>NUL").
    TEST(TerminalHost, TheNullDeviceIsNoTerminal)
    {
        const bool looksLikeOne = ErrorOutputToNullDevice::NullDeviceLooksLikeATerminal();
#ifdef _WIN32
        EXPECT_TRUE(looksLikeOne) << "the risk this guards against is gone";
#else
        EXPECT_FALSE(looksLikeOne);
#endif
        ErrorOutputToNullDevice null;
        EXPECT_FALSE(cli::ErrorOutputIsTerminal());
    }

} // namespace
} // namespace rastrel::test
