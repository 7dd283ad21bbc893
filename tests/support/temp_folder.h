// A fresh folder under the system's temporary folder, removed with everything in it at the end.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace rastrel::test {

class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& Path() const { return path_; }
    // `name` is UTF-8.
    std::filesystem::path operator/(const std::string& name) const;

    // Writes bytes to a file in the folder and returns its path.
    std::filesystem::path Write(const std::string& name, std::span<const std::uint8_t> bytes) const;
    // The names of the files in the folder (UTF-8), sorted.
    std::vector<std::string> Names() const;

private:
    std::filesystem::path path_;
};

std::string ReadText(const std::filesystem::path& path);

} // namespace rastrel::test
