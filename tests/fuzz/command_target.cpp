// A fuzz target for the rastrel command end to end. The input's first byte chooses the options:
// no cleanup or one iteration, no threshold, `--threshold T` or `--threshold auto`, a preview or
// none, and the output's format; its second byte is T; the rest is the picture, written into a
// folder under the extension its first bytes call for. The command's entry point runs as main()
// runs it, with its output and error text silenced. It must end with status 0 or 1; after 0 the
// output is there (and the preview, when one was asked for), after 1 neither is; and the folder
// holds nothing else, no temporary file that a failed save left behind.
#include "fuzz_conversion.h"

#include "common/error.h"
#include "formats/byte_source.h"
#include "formats/picture_formats.h"
#include "run.h"
#include "support/temp_folder.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <span>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace rastrel;
namespace fs = std::filesystem;

constexpr std::size_t ControlBytes = 2;

[[noreturn]] void Broken(const std::string& what)
{
    std::fprintf(stderr, "fuzz_command: %s\n", what.c_str());
    std::abort();
}

// The extension a file of these first bytes would have; a bitmap's for any other.
std::string ExtensionFor(std::span<const std::uint8_t> file)
{
    auto starts = [&file](std::initializer_list<std::uint8_t> bytes) {
        return file.size() >= bytes.size() && std::equal(bytes.begin(), bytes.end(), file.begin());
    };
    if (starts({ 'I', 'I' }) || starts({ 'M', 'M' }))
        return "tif";
    if (starts({ 0x89, 'P', 'N', 'G' }))
        return "png";
    if (starts({ 0xFF, 0xD8 }))
        return "jpg";
    if (starts({ 'G', 'I', 'F' }))
        return "gif";
    if (file.size() >= 2 && file[0] == 'P' && file[1] >= '1' && file[1] <= '6')
        return "pnm";
    return "bmp";
}

// Whether the picture's header claims more pixels than a run may clean and trace.
bool TooLargeToConvert(const std::string& extension, std::span<const std::uint8_t> file)
{
    try {
        MemorySource source(file);
        const PictureInfo info = StandardPictureFormats().ReadInfo(extension, source);
        return std::uint64_t(std::max(info.Width, 0)) * std::uint64_t(std::max(info.Height, 0))
            > fuzz::MaxCleanedPixels;
    } catch (const Error&) {
        return false; // refused at its header: quick, and worth running
    }
}

// Runs the command's entry point with these arguments; what it prints is dropped.
int RunCommand(const std::vector<std::string>& args)
{
    std::ostringstream dropped;
    std::streambuf* out = std::cout.rdbuf(dropped.rdbuf());
    std::streambuf* err = std::cerr.rdbuf(dropped.rdbuf());
    const int status = cli::RunCommandLine(args);
    std::cout.rdbuf(out);
    std::cerr.rdbuf(err);
    return status;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const test::TempFolder folder;
    if (size < ControlBytes || size > fuzz::MaxInputBytes)
        return 0;
    const std::span<const std::uint8_t> picture(data + ControlBytes, size - ControlBytes);
    const std::string extension = ExtensionFor(picture);
    if (TooLargeToConvert(extension, picture))
        return 0;

    const std::uint8_t options = data[0];
    static const char* const formats[] = { "txt", "dxf", "jwc" };
    const std::string format = formats[(options >> 4 & 3) % 3];
    const std::string input = "picture." + extension;
    const std::string output = "out." + format;
    const std::string preview = "look.png";
    std::vector<std::string> args = { "rastrel", "-q", "-p", options & 1 ? "1" : "0", "-f", format,
        "-o", (folder / "out").string() };
    switch (options >> 1 & 3) {
    case 1:
        args.insert(args.end(), { "--threshold", std::to_string(data[1]) });
        break;
    case 2:
        args.insert(args.end(), { "--threshold", "auto" });
        break;
    default:
        break;
    }
    const bool withPreview = options & 8;
    if (withPreview)
        args.insert(args.end(), { "--preview", (folder / preview).string() });
    args.push_back(folder.Write(input, picture).string());

    const int status = RunCommand(args);
    if (status != 0 && status != 1)
        Broken("the command ended with status " + std::to_string(status));
    std::vector<std::string> expected = { input };
    if (status == 0) {
        expected.push_back(output);
        if (withPreview)
            expected.push_back(preview);
    }
    std::sort(expected.begin(), expected.end());
    const std::vector<std::string> left = folder.Names();
    if (left != expected) {
        std::string names;
        for (const std::string& name : left)
            names += " " + name;
        Broken("after status " + std::to_string(status) + " the folder holds" + names);
    }
    for (const std::string& name : left)
        fs::remove(folder / name);
    return 0;
}
