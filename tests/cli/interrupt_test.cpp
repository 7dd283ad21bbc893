// Ctrl-C on a running conversion, as a user gives it: the command stops, says so, exits with 130
// and leaves no file behind, neither the output nor a temporary one.
#include "exit_codes.h"
#include "support/fixtures.h"
#include "support/run_command.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace rastrel::test {
namespace {

    TEST(RastrelInterrupt, CtrlCStopsTheConversionAndWritesNothing)
    {
        if (!StartedCommand::CanInterrupt())
            GTEST_SKIP() << StartedCommand::NoConsole;
        TempFolder folder;
        const auto input = folder.Write("bars.bmp", BarsBitmap(6000, 6000));
        const std::string out = (folder / "out.dxf").string();
        const auto err = folder / "err.log";
        // On one thread, so that the conversion is still running when the signal comes: on every
        // core this machine would finish it first.
        StartedCommand rastrel(
            RASTREL_CLI, { "-q", "-t", "1", "-p", "16", "-o", out, input.string() }, err);

        // Whether the signal comes during the reading or during the cleanup, the outcome must be
        // the same; only a machine that finishes the whole conversion first would see another.
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        rastrel.Interrupt();
        const int code = rastrel.Wait();
        EXPECT_EQ(code, cli::ExitInterrupted) << ReadText(err);
        EXPECT_EQ(folder.Names(), (std::vector<std::string> { "bars.bmp", "err.log" }));
    }

} // namespace
} // namespace rastrel::test
