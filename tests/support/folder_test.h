// A test fixture with a fresh folder of its own, for the tests that write and replace files.
#pragma once

#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace rastrel::test {

class FolderTest : public ::testing::Test {
protected:
    std::filesystem::path At(const char* name) const { return folder_ / name; }
    // The names in the folder, sorted: a leftover temporary file shows here.
    std::vector<std::string> Entries() const { return folder_.Names(); }
    static std::string Read(const std::filesystem::path& path) { return ReadText(path); }
    static void Put(const std::filesystem::path& path, const std::string& bytes)
    {
        std::ofstream(path, std::ios::binary) << bytes;
    }

    TempFolder folder_;
};

} // namespace rastrel::test
