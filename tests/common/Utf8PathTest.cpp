/*
 * Checks that UTF-8 path text reaches the file system and comes back unchanged through tw::FsPath,
 * PathText, OpenFile and the whole-file helpers. It also checks the helpers that copy over
 * existing files and folders. Each test runs in its own temporary folder with a non-ASCII name.
 * The constructor creates that folder and the destructor removes it.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "FileText.h"
#include "Utf8Path.h"

namespace {

// A folder of its own, with a name no ANSI code page spells, removed afterwards.
struct Utf8PathFixture : ::testing::Test {
    std::string folder;
    Utf8PathFixture() {
        // A steady clock count is added to the name so separate runs get separate folders.
        const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
        folder = tw::PathText(std::filesystem::temp_directory_path()) + "/tw Ω ä " +
                 std::to_string(stamp);
        std::filesystem::create_directories(tw::FsPath(folder));
    }
    ~Utf8PathFixture() override {
        std::error_code ignored;
        // The error_code overload keeps a failed removal from throwing in the destructor.
        std::filesystem::remove_all(tw::FsPath(folder), ignored);
    }
};

}  // namespace

TEST_F(Utf8PathFixture, NonAsciiNamesReachTheFileSystemAndComeBack) {
    const std::string file = folder + "/Größe 日本.txt";
    std::FILE* out = tw::OpenFile(file, "wb");
    ASSERT_NE(out, nullptr);
    std::fputs("x", out);
    std::fclose(out);
    std::string bytes;
    EXPECT_TRUE(tw::ReadWholeFile(file, &bytes));
    EXPECT_EQ(bytes, "x");
    std::vector<std::string> names;
    // The directory listing must give back exactly the UTF-8 name that was written.
    for (const auto& entry : std::filesystem::directory_iterator(tw::FsPath(folder)))
        names.push_back(tw::PathText(entry.path().filename()));
    EXPECT_EQ(names, std::vector<std::string>{"Größe 日本.txt"});
    EXPECT_EQ(tw::PathText(tw::FsPath("a/Ω/b")), "a/Ω/b");
}

TEST_F(Utf8PathFixture, BrokenUtf8IsAPathNotAnException) {
    // The length is given because the six bytes include invalid sequences; building a path from
    // them must not throw.
    EXPECT_NO_THROW(tw::FsPath(std::string("bad\xC3(\xFF", 6)));
}

TEST_F(Utf8PathFixture, ACopyReplacesAnExistingTarget) {
    const std::string from = folder + "/from ä", to = folder + "/to ä";
    ASSERT_TRUE(tw::ReplaceWholeFile(from, "new"));
    ASSERT_TRUE(tw::ReplaceWholeFile(to, "old and longer"));
    std::error_code ec;
    // The target is longer than the source, so reading back exactly "new" shows it was replaced,
    // not overwritten in place.
    EXPECT_TRUE(tw::CopyFileReplacing(tw::FsPath(from), tw::FsPath(to), ec)) << ec.message();
    std::string bytes;
    EXPECT_TRUE(tw::ReadWholeFile(to, &bytes));
    EXPECT_EQ(bytes, "new");
    // A missing source returns false and sets ec.
    EXPECT_FALSE(tw::CopyFileReplacing(tw::FsPath(folder + "/missing"), tw::FsPath(to), ec));
    EXPECT_TRUE(ec);
}

TEST_F(Utf8PathFixture, AFolderCopyReplacesFilesAllTheWayDown) {
    const std::string from = folder + "/update ä", to = folder + "/1001 ä";
    std::filesystem::create_directories(tw::FsPath(from + "/de"));
    ASSERT_TRUE(tw::ReplaceWholeFile(from + "/kb.msu", "new"));
    ASSERT_TRUE(tw::ReplaceWholeFile(from + "/de/text.txt", "new text"));
    std::filesystem::create_directories(tw::FsPath(to + "/de"));
    ASSERT_TRUE(tw::ReplaceWholeFile(to + "/kb.msu", "old"));  // an earlier run's copy
    ASSERT_TRUE(tw::ReplaceWholeFile(to + "/de/text.txt", "old text"));
    std::error_code ec;
    // The copy reaches into the nested "de" folder and replaces files that already exist there.
    EXPECT_TRUE(tw::CopyContentsReplacing(tw::FsPath(from), tw::FsPath(to), ec)) << ec.message();
    std::string bytes;
    EXPECT_TRUE(tw::ReadWholeFile(to + "/kb.msu", &bytes));
    EXPECT_EQ(bytes, "new");
    EXPECT_TRUE(tw::ReadWholeFile(to + "/de/text.txt", &bytes));
    EXPECT_EQ(bytes, "new text");
    EXPECT_FALSE(tw::CopyContentsReplacing(tw::FsPath(folder + "/missing"), tw::FsPath(to), ec));
}

TEST_F(Utf8PathFixture, AFileThatCannotTakeThePlaceOfItsTargetIsNotWritten) {
    // A folder stands where the file should go: the rename fails, and so does the write.
    const std::string target = folder + "/report.json";
    std::filesystem::create_directories(tw::FsPath(target + "/inside"));
    // The write fails and the folder standing at the target survives.
    EXPECT_FALSE(tw::ReplaceWholeFile(target, "text"));
    EXPECT_TRUE(std::filesystem::is_directory(tw::FsPath(target)));
    size_t entries = 0;
    for (const auto& entry : std::filesystem::directory_iterator(tw::FsPath(folder))) {
        (void)entry;
        ++entries;
    }
    // The single entry is the report.json folder itself.
    EXPECT_EQ(entries, 1u) << "no temporary file is left beside it";
}
