/*
 * Gives a test a directory of its own that lives as long as its TempFolder object, while ReadText
 * loads a whole file from whatever path it is given.
 */
#include "support/temp_folder.h"

#include <algorithm>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <stdlib.h>

namespace rastrel::test {

TempFolder::TempFolder()
{
    // mkdtemp replaces the six X's in this buffer, so it must be writable, and path_ is taken from
    // it only after the call has succeeded.
    std::string pattern = (std::filesystem::temp_directory_path() / "rastrel-test-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("cannot make a temporary folder");
    path_ = pattern;
}

TempFolder::~TempFolder()
{
    // Error codes are used because an exception leaving a destructor ends the program. Owner
    // rights come back first, since entries cannot be deleted from a folder left read-only.
    std::error_code ec;
    std::filesystem::permissions(
        path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(path_, ec);
}

std::filesystem::path TempFolder::Write(
    const std::string& name, std::span<const std::uint8_t> bytes) const
{
    const auto path = path_ / name;
    std::ofstream out(path, std::ios::binary);
    out.write(
        reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out)
        throw std::runtime_error("cannot write " + path.string());
    return path;
}

std::vector<std::string> TempFolder::Names() const
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(path_))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::string ReadText(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

} // namespace rastrel::test
