// Ctrl-C on a running conversion, as a user gives it: the command stops, says so, exits with 130
// and leaves no file behind, neither the output nor a temporary one.
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdint>
#include <fcntl.h>
#include <fstream>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace rastrel::test {
namespace {

    // A 1-bit bitmap of thick bars in both directions: sixteen cleanup iterations have work to do
    // in every one of them, so the conversion lasts long enough to be interrupted.
    void WriteBars(const std::filesystem::path& path, std::int32_t width, std::int32_t height)
    {
        const std::uint32_t stride = (static_cast<std::uint32_t>(width) + 31) / 32 * 4;
        const std::uint32_t offset = 14 + 40 + 8;
        std::vector<std::uint8_t> file(offset + stride * static_cast<std::uint32_t>(height));
        auto put32 = [&](std::size_t at, std::uint32_t v) {
            for (int i = 0; i < 4; ++i)
                file[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
        };
        file[0] = 'B';
        file[1] = 'M';
        put32(2, static_cast<std::uint32_t>(file.size()));
        put32(10, offset);
        put32(14, 40);
        put32(18, static_cast<std::uint32_t>(width));
        put32(22, static_cast<std::uint32_t>(height));
        file[26] = 1; // planes
        file[28] = 1; // bits per pixel
        put32(54, 0xFFFFFF); // index 0 white
        put32(58, 0); // index 1 black
        for (std::int32_t y = 0; y < height; ++y)
            for (std::int32_t x = 0; x < width; ++x)
                if (x % 100 < 40 || y % 100 < 40)
                    file[offset + y * stride + x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(file.data()),
                static_cast<std::streamsize>(file.size()));
    }

    TEST(RastrelInterrupt, CtrlCStopsTheConversionAndWritesNothing)
    {
        TempFolder folder;
        const auto input = folder / "bars.bmp";
        WriteBars(input, 6000, 6000);
        const std::string out = (folder / "out.dxf").string();
        const std::string err = (folder / "err.log").string();

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(
            &actions, STDERR_FILENO, err.c_str(), O_WRONLY | O_CREAT, 0644);
        std::vector<std::string> args { RASTREL_CLI, "-q", "-p", "16", "-o", out, input.string() };
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        pid_t pid = 0;
        ASSERT_EQ(posix_spawn(&pid, RASTREL_CLI, &actions, nullptr, argv.data(), environ), 0);
        posix_spawn_file_actions_destroy(&actions);

        // Whether the signal comes during the reading or during the cleanup, the outcome must be
        // the same; only a machine that finishes the whole conversion first would see another.
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        kill(pid, SIGINT);
        int status = 0;
        waitpid(pid, &status, 0);
        const int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        EXPECT_EQ(code, 130) << ReadText(err);
        EXPECT_EQ(folder.Names(), (std::vector<std::string> { "bars.bmp", "err.log" }));
    }

} // namespace
} // namespace rastrel::test
