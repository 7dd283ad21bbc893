/*
 * Checks WithExtension on sample paths and drives SafeFile through its life: construct on a
 * target, Write, then Commit or leave the scope. The SafeFile tests look at the folder's listing
 * as well as the target's content, so a temporary file left behind fails them too. Inner braces
 * end the SafeFile's life before the final checks. Refusals and failed writes are expected as an
 * Error whose text equals a shared constant or IoErrorText.
 */
#include "export/file_output.h"

#include "common/error.h"
#include "common/file_error.h"
#include "common/utf8_path.h"
#include "support/file_size_limit.h"
#include "support/os_files.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <fstream>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace rastrel {
namespace {

    namespace fs = std::filesystem;
    using test::FileSizeLimit;

    struct ExtensionCase {
        const char* name;
        const char* expected;
    };

    // The search for the dot stays inside the last path component, so dir.v2/plan gains an
    // extension and its folder keeps its dot. For .hidden this differs from replace_extension of
    // std::filesystem, which would give .hidden.dxf.
    TEST(WithExtension, ReplacesFromTheLastDotOfTheFileName)
    {
        const ExtensionCase cases[] = {
            { "plan.DXF", "plan.dxf" },
            { "plan", "plan.dxf" },
            { "plan.old.txt", "plan.old.dxf" },
            { "dir.v2/plan", "dir.v2/plan.dxf" },
            { "/home/u/dir.v2/plan.x", "/home/u/dir.v2/plan.dxf" },
            { "plan.", "plan.dxf" },
            { "図面/平面図.jwc", "図面/平面図.dxf" },
            // A leading dot is the last dot of the name like any other.
            { ".hidden", ".dxf" },
            { "dir/.hidden", "dir/.dxf" },
        };
        for (const auto& c : cases)
            EXPECT_EQ(WithExtension(Utf8Path(c.name), ".dxf"), Utf8Path(c.expected)) << c.name;
    }

    // GoogleTest builds a new fixture object for each test, so no files pass from one test to the
    // next through folder_.
    class SafeFileTest : public ::testing::Test {
    protected:
        fs::path At(const char* name) const { return folder_ / name; }
        // Tests compare this list whole, so they rely on the order of the names too. It does not
        // descend: the link test expects real, not real/plan.txt.
        std::vector<std::string> Entries() const { return folder_.Names(); }
        static std::string Read(const fs::path& path) { return test::ReadText(path); }

        static void Put(const fs::path& path, const std::string& bytes)
        {
            // The stream is a temporary object that closes at the end of this statement, so the
            // bytes are in the file before the caller goes on.
            std::ofstream(path, std::ios::binary) << bytes;
        }

#ifndef _WIN32
        static void Put(const fs::path& path, const std::string& bytes, mode_t mode)
        {
            // The bytes go in first because a mode such as 0000 would block opening the file
            // again. chmod sets the bits exactly, while a mode given at creation is cut by the
            // umask.
            Put(path, bytes);
            ::chmod(path.c_str(), mode);
        }

        static mode_t Mode(const fs::path& path)
        {
            struct stat info;
            EXPECT_EQ(::stat(path.c_str(), &info), 0);
            return info.st_mode & 07777;
        }
#endif

        test::TempFolder folder_;
    };

    TEST_F(SafeFileTest, NewFileAppearsOnlyWhenCommitted)
    {
#ifndef _WIN32
        // A fixed mask makes the expected mode independent of the user's settings: 0666 without
        // the bits of 022 is 0644. The mask belongs to the whole process, hence the restore below.
        const mode_t savedMask = ::umask(022);
#endif
        {
            SafeFile file(At("plan.txt"), 7); // a tiny buffer so that writes span several blocks
            // The two writes bring 14 and 17 bytes, 31 in all, so blocks of 7 leave a rest of 3
            // bytes that must also arrive.
            file.Write("1.5000,25.0000");
            file.Write(",4.5000,25.0000\r\n");
            EXPECT_FALSE(fs::exists(At("plan.txt")));
            EXPECT_EQ(Entries().size(), 1u);
            file.Commit();
        }
        EXPECT_EQ(Entries(), (std::vector<std::string> { "plan.txt" }));
        EXPECT_EQ(Read(At("plan.txt")), "1.5000,25.0000,4.5000,25.0000\r\n");
#ifndef _WIN32
        ::umask(savedMask);
        EXPECT_EQ(Mode(At("plan.txt")), 0644u);
#endif
    }

    // A name in Japanese with blanks, in a folder named so too: the temporary file and the
    // replace use the same wide name on Windows.
    TEST_F(SafeFileTest, JapaneseNamesWithBlanks)
    {
        fs::create_directory(folder_ / "図面 フォルダ");
        const fs::path target = folder_ / "図面 フォルダ/平面 図.dxf";
        Put(target, "old");
        {
            SafeFile file(target);
            file.Write("new");
            file.Commit();
        }
        EXPECT_EQ(Read(target), "new");
        // Entries() would show just the subfolder, so its content is listed here to catch a
        // leftover temporary file.
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(target.parent_path()))
            names.push_back(Utf8Text(entry.path().filename()));
        EXPECT_EQ(names, (std::vector<std::string> { "平面 図.dxf" }));
    }

    TEST_F(SafeFileTest, WithoutCommitNothingChanges)
    {
        Put(At("plan.txt"), "old");
        {
            // 39 bytes through a buffer of 4 push data out before the file is abandoned. The
            // second block covers a target that did not exist and must not come into being.
            SafeFile file(At("plan.txt"), 4);
            file.Write("new bytes that reach the temporary file");
        }
        {
            SafeFile file(At("other.txt"));
            file.Write("never committed");
        }
        EXPECT_EQ(Read(At("plan.txt")), "old");
        EXPECT_EQ(Entries(), (std::vector<std::string> { "plan.txt" }));
    }

#ifdef _WIN32
    TEST_F(SafeFileTest, ReplacesAnExistingFileKeepingItsPermissions)
    {
        GTEST_SKIP() << "Windows files have no permission bits to keep; a read-only target is "
                        "refused (RefusesTargetsThatCannotBeReplaced)";
    }

    TEST_F(SafeFileTest, ReplacesTheFileALinkPointsTo)
    {
        GTEST_SKIP() << "wine cannot make symbolic links, and a Windows user rarely meets one; "
                        "the target is replaced as named";
    }

    TEST_F(SafeFileTest, ProtectedFolderIsAccessDenied)
    {
        GTEST_SKIP() << "wine gives every file to its one user: a folder cannot be protected from "
                        "it, and the program sets no access lists";
    }

    // Another program that keeps the target open without sharing its deletion (an editor, a CAD
    // program showing the drawing) stops the replace: the save fails with the access-denied text
    // and the old file stays whole.
    TEST_F(SafeFileTest, TargetHeldOpenByAnotherProgramIsNotReplaced)
    {
        Put(At("plan.txt"), "old");
        std::string text;
        {
            // Locals are destroyed in reverse order, so other outlives file: the temporary file
            // has to go while the target is still held.
            test::HeldOpen other(At("plan.txt"));
            SafeFile file(At("plan.txt"));
            file.Write("new");
            try {
                file.Commit();
                ADD_FAILURE() << "committed";
            } catch (const Error& error) {
                text = error.what();
            }
        }
        EXPECT_EQ(text, AccessDeniedText);
        EXPECT_EQ(Read(At("plan.txt")), "old");
        EXPECT_EQ(Entries(), (std::vector<std::string> { "plan.txt" }));
        // Once the other program lets it go, the same save goes through.
        SafeFile again(At("plan.txt"));
        again.Write("new");
        again.Commit();
        EXPECT_EQ(Read(At("plan.txt")), "new");
    }
#else
    TEST_F(SafeFileTest, ReplacesAnExistingFileKeepingItsPermissions)
    {
        // The old text is longer, so an overwrite without truncation would leave a tail. Mode 0640
        // differs from the 0644 a new file gets under the common mask 022.
        Put(At("plan.txt"), "old content, longer than the new", 0640);
        {
            SafeFile file(At("plan.txt"));
            file.Write("new");
            file.Commit();
        }
        EXPECT_EQ(Read(At("plan.txt")), "new");
        EXPECT_EQ(Mode(At("plan.txt")), 0640u);
        EXPECT_EQ(Entries(), (std::vector<std::string> { "plan.txt" }));
    }

    TEST_F(SafeFileTest, ReplacesTheFileALinkPointsTo)
    {
        fs::create_directory(At("real"));
        Put(At("real/plan.txt"), "old", 0600);
        // A relative link target is resolved from the link's own folder. The second link names a
        // file that does not exist yet, and Commit has to create it inside real.
        fs::create_symlink("real/plan.txt", At("link.txt"));
        fs::create_symlink("real/new.txt", At("dangling.txt"));
        for (const char* name : { "link.txt", "dangling.txt" }) {
            SafeFile file(At(name));
            file.Write(name);
            file.Commit();
        }
        // A rename over the link itself would turn it into a regular file.
        EXPECT_TRUE(fs::is_symlink(At("link.txt")));
        EXPECT_TRUE(fs::is_symlink(At("dangling.txt")));
        EXPECT_EQ(Read(At("real/plan.txt")), "link.txt");
        EXPECT_EQ(Mode(At("real/plan.txt")), 0600u);
        EXPECT_EQ(Read(At("real/new.txt")), "dangling.txt");
        EXPECT_EQ(Entries(), (std::vector<std::string> { "dangling.txt", "link.txt", "real" }));
    }

    TEST_F(SafeFileTest, ProtectedFolderIsAccessDenied)
    {
        if (::geteuid() == 0)
            GTEST_SKIP() << "folder permissions do not bind root";
        // Mode 0555 lets the folder be entered and listed but no entry be created, so the
        // constructor must already throw, before any Write.
        fs::create_directory(At("locked"));
        ::chmod(At("locked").c_str(), 0555);
        try {
            SafeFile file(At("locked/plan.txt"));
            ADD_FAILURE() << "accepted";
        } catch (const Error& error) {
            EXPECT_STREQ(error.what(), AccessDeniedText);
        }
    }
#endif

    struct RefusedCase {
        const char* target;
        const char* text;
    };

    // Every refusal comes before anything is written: the folder holds exactly what the test put
    // in.
    TEST_F(SafeFileTest, RefusesTargetsThatCannotBeReplaced)
    {
        Put(At("readonly.txt"), "keep");
        test::MakeReadOnly(At("readonly.txt"));
        Put(At("plain.txt"), "keep");
        fs::create_directory(At("folder.txt"));
#ifndef _WIN32
        Put(At("nobits.txt"), "keep", 0000);
        fs::create_symlink("readonly.txt", At("link-to-readonly.txt"));
#endif
        // Taken after the setup, since the set of files differs by platform.
        const auto before = Entries();

        const RefusedCase cases[] = {
            { "readonly.txt", AccessDeniedText },
#ifndef _WIN32
            { "nobits.txt", AccessDeniedText },
            { "link-to-readonly.txt", AccessDeniedText },
#endif
            { "folder.txt", AccessDeniedText },
            { "missing/plan.txt", PathNotFoundText },
            { "plain.txt/plan.txt", PathNotFoundText },
        };
        // A folder as the target counts as denied access, while a missing parent, or a plain file
        // used as one, counts as a path not found.
        for (const auto& c : cases) {
            SCOPED_TRACE(c.target);
            try {
                SafeFile file(At(c.target));
                ADD_FAILURE() << "accepted";
            } catch (const Error& error) {
                EXPECT_STREQ(error.what(), c.text);
            }
        }
        EXPECT_EQ(Entries(), before);
        EXPECT_EQ(Read(At("readonly.txt")), "keep");
    }

    TEST_F(SafeFileTest, TargetMadeReadOnlyWhileWritingIsNotReplaced)
    {
        Put(At("plan.txt"), "old");
        {
            SafeFile file(At("plan.txt"));
            file.Write("new");
            // The constructor has accepted the target by now, so Commit has to look again. On
            // POSIX a rename needs rights on the folder and ignores the mode of the file it
            // replaces.
            test::MakeReadOnly(At("plan.txt"));
            try {
                file.Commit();
                ADD_FAILURE() << "committed";
            } catch (const Error& error) {
                EXPECT_STREQ(error.what(), AccessDeniedText);
            }
        }
        EXPECT_EQ(Read(At("plan.txt")), "old");
        EXPECT_EQ(Entries(), (std::vector<std::string> { "plan.txt" }));
    }

    TEST_F(SafeFileTest, FailedWriteLeavesThePreviousFile)
    {
        if (!FileSizeLimit::Available)
            GTEST_SKIP() << FileSizeLimit::Missing;
        Put(At("plan.txt"), "old");
        const std::string block(1000, 'x');
        std::string writeError;
        std::string commitError;
        {
            SafeFile file(At("plan.txt"), 64);
            {
                // With a buffer of 64, the 1000 bytes pass the limit during Write. The limit is
                // lifted before Commit, so the same error there must be the one SafeFile
                // remembered.
                FileSizeLimit limit(100);
                try {
                    file.Write(block);
                } catch (const Error& error) {
                    writeError = error.what();
                }
            }
            try {
                file.Commit();
            } catch (const Error& error) {
                commitError = error.what();
            }
        }
        EXPECT_EQ(writeError, IoErrorText(EFBIG));
        EXPECT_EQ(commitError, writeError) << "a failed file must never be committed";
        EXPECT_EQ(Read(At("plan.txt")), "old");
        EXPECT_EQ(Entries(), (std::vector<std::string> { "plan.txt" }));
    }

    TEST_F(SafeFileTest, FailedCommitLeavesThePreviousFile)
    {
        if (!FileSizeLimit::Available)
            GTEST_SKIP() << FileSizeLimit::Missing;
        Put(At("plan.txt"), "old");
        std::string commitError;
        {
            SafeFile file(At("plan.txt"));
            file.Write(std::string(500, 'x'));
            // The limit starts after Write, so this test relies on the default buffer still
            // holding bytes for Commit to write. Declared after file, the limit is lifted before
            // file is destroyed.
            FileSizeLimit limit(100);
            try {
                file.Commit();
            } catch (const Error& error) {
                commitError = error.what();
            }
        }
        EXPECT_EQ(commitError, IoErrorText(EFBIG));
        EXPECT_EQ(Read(At("plan.txt")), "old");
        EXPECT_EQ(Entries(), (std::vector<std::string> { "plan.txt" }));
    }

} // namespace
} // namespace rastrel
