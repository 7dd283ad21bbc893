/*
 * Makes a folder with a random name, fills and lists it for a test, and deletes it with its
 * content when the object goes. Names go in and come out as UTF-8, and bytes are written and read
 * without line-end translation.
 */
#include "support/temp_folder.h"

#include "common/utf8_path.h"

#include <algorithm>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

namespace rastrel::test {

// A name no other folder has: create_directory makes it only where nothing of that name is.
TempFolder::TempFolder()
{
    // One generator serves all folders of the process, so later ones draw on from where the last
    // stopped.
    static std::mt19937_64 draw { std::random_device {}() };
    const auto base = std::filesystem::temp_directory_path();
    for (int attempt = 0; attempt < 100; ++attempt) {
        const auto candidate = base / ("rastrel-test-" + std::to_string(draw() % 1000000000));
        std::error_code ec;
        // False for a name already taken as well as for an error; both lead to another draw, up to
        // 100.
        if (std::filesystem::create_directory(candidate, ec)) {
            path_ = candidate;
            return;
        }
    }
    throw std::runtime_error("cannot make a temporary folder");
}

std::filesystem::path TempFolder::operator/(const std::string& name) const
{
    return path_ / Utf8Path(name);
}

TempFolder::~TempFolder()
{
    std::error_code ec;
    // A test may have taken away rights that deleting the content needs. The error code keeps the
    // destructor from throwing.
    std::filesystem::permissions(
        path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(path_, ec);
}

std::filesystem::path TempFolder::Write(
    const std::string& name, std::span<const std::uint8_t> bytes) const
{
    const auto path = *this / name;
    std::ofstream out(path, std::ios::binary);
    out.write(
        reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Also catches a failed open, after which the write does nothing.
    if (!out)
        throw std::runtime_error("cannot write " + Utf8Text(path));
    return path;
}

std::vector<std::string> TempFolder::Names() const
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(path_))
        names.push_back(Utf8Text(entry.path().filename()));
    // The directory iterator promises no order.
    std::sort(names.begin(), names.end());
    return names;
}

std::string ReadText(const std::filesystem::path& path)
{
    // A file that cannot be opened reads as an empty text.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

} // namespace rastrel::test
