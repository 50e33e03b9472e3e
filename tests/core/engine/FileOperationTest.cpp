/*
 * Tests CFileOperation's copy, delete and search helpers and CFilesSource's lookups on real
 * temporary folders. Copying onto a name that already exists writes under a generated copy name
 * unless m_bOverwrite is set. When m_bConfirmReadOnly holds, Delete asks through a platform
 * message box before removing a read-only file; the answer comes from the machine profile and the
 * question is logged to its events.log. A source searches its folders depth first and without
 * case, with later folders winning, or in internet mode looks in its download folder. Lookups
 * inside a CScopedLookupCache must match plain ones.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "ScopedPlatform.h"
#include "StringUtil.h"
#include "TestSupport.h"
#include "public/FileOperation.h"
#include "public/FilesSource.h"

namespace fs = std::filesystem;

namespace {

// Removing every write bit is what makes Delete treat the file as read-only.
void MakeReadOnly(const std::string& path) {
    fs::permissions(path, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
}

}  // namespace

TEST(FileOperation, CopiesIntoAFolderThatHoldsTheNameGetCopyOfNames) {
    twtest::TempDir dir;
    twtest::WriteFile(dir / "src/report.txt", "new");
    twtest::WriteFile(dir / "dst/report.txt", "old");
    CFileOperation op;
    // Each further copy onto an existing name takes the next free name: first Copy of, then Copy
    // (1) of, then Copy (2) of.
    const char* expected[] = {"Copy of report.txt", "Copy (1) of report.txt",
                              "Copy (2) of report.txt"};
    for (const char* name : expected) {
        ASSERT_TRUE(op.Copy(dir / "src/report.txt", dir / "dst"));
        EXPECT_EQ(twtest::ReadFile(dir / ("dst/" + std::string(name))), "new") << name;
    }
    EXPECT_EQ(twtest::ReadFile(dir / "dst/report.txt"), "old");
    // Only with overwrite set does the copy replace report.txt itself.
    op.m_bOverwrite = true;
    ASSERT_TRUE(op.Copy(dir / "src/report.txt", dir / "dst"));
    EXPECT_EQ(twtest::ReadFile(dir / "dst/report.txt"), "new");
}

TEST(FileOperation, CopyNames) {
    struct Case {
        const char* path;
        const char* expected;
    } cases[] = {
        {"/d/report.txt", "/d/Copy of report.txt"},
        {"/d/Copy of report.txt", "/d/Copy (1) of report.txt"},
        {"/d/Copy (9) of report.txt", "/d/Copy (10) of report.txt"},
        {"/d/Copy (report.txt", "/d/Copy of Copy (report.txt"},
        {"noext", "Copy of noext"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CFileOperation::GetCopyName(c.path), c.expected);
}

TEST(FileOperation, CopiesFolderTreesAndRefusesImpossibleTargets) {
    twtest::TempDir dir;
    twtest::WriteFile(dir / "pkg/a.inf", "a");
    twtest::WriteFile(dir / "pkg/sub/deep/b.sys", "b");
    fs::create_directories(dir / "out");
    CFileOperation op;
    ASSERT_TRUE(op.Copy(dir / "pkg", dir / "out"));
    EXPECT_EQ(twtest::ReadFile(dir / "out/pkg/sub/deep/b.sys"), "b");
    // The target is the folder pkg already sits in, so nothing is written; the upper-cased path
    // counts as the same folder, so names are compared without case.
    EXPECT_TRUE(op.Copy(dir / "pkg", dir.path())) << "into its own parent: nothing to do";
    EXPECT_TRUE(op.Copy(dir / "pkg", tw::ToUpper(dir.path()))) << "the parent in other case";
    EXPECT_FALSE(twtest::Exists(tw::ToUpper(dir.path()) + "/pkg"));
    EXPECT_FALSE(op.Copy(dir / "pkg", dir / "missing")) << "the target must exist";
    EXPECT_FALSE(op.Copy(dir / "missing", dir / "out"));
    EXPECT_FALSE(op.Copy(dir / "pkg", dir / "pkg/a.inf")) << "a folder onto a file";
}

TEST(FileOperation, CopyIntoItsOwnSubtreeStops) {
    twtest::TempDir dir;
    twtest::WriteFile(dir / "tree/x.txt", "x");
    twtest::WriteFile(dir / "tree/sub/y.txt", "y");
    CFileOperation op;
    // Copying tree into tree/sub would meet its own output; the result holds tree/sub/tree with
    // x.txt.
    ASSERT_TRUE(op.Copy(dir / "tree", dir / "tree/sub"));
    EXPECT_TRUE(twtest::Exists(dir / "tree/sub/tree/x.txt"));
    EXPECT_EQ(op.m_nDepthLimit, -1) << "the limit is reset after the copy";
}

TEST(FileOperation, DeleteAsksBeforeReadOnlyFiles) {
    struct Case {
        const char* answer;
        bool result;
        bool fileKept;
        bool laterFileKept;
    } cases[] = {
        {"yes", true, false, false}, {"no", true, true, false}, {"cancel", true, true, true}};
    for (const Case& c : cases) {
        twtest::TempDir dir;
        std::string profile = twtest::MakeProfile(
            dir / "m", std::string(R"({"messageBoxAnswers": {"Warning": ")") + c.answer + "\"}}");
        twtest::ScopedPlatform platform(profile);
        twtest::WriteFile(dir / "t/a_readonly.txt", "r");
        twtest::WriteFile(dir / "t/b_later.txt", "w");
        MakeReadOnly(dir / "t/a_readonly.txt");
        CFileOperation op;
        EXPECT_EQ(op.Delete(dir / "t"), c.result) << c.answer;
        EXPECT_EQ(twtest::Exists(dir / "t/a_readonly.txt"), c.fileKept) << c.answer;
        EXPECT_EQ(twtest::Exists(dir / "t/b_later.txt"), c.laterFileKept) << c.answer;
        EXPECT_NE(twtest::ReadFile(profile + "/events.log")
                      .find("a_readonly.txt is read olny. Do you want delete it?"),
                  std::string::npos);
    }
}

TEST(FileOperation, DeleteWithoutConfirmationAndDeleteDirectory) {
    twtest::TempDir dir;
    twtest::WriteFile(dir / "t/r.txt", "r");
    twtest::WriteFile(dir / "t/s/q.txt", "q");
    MakeReadOnly(dir / "t/r.txt");
    CFileOperation op;
    // With confirmation off, the read-only file is removed without a question.
    op.m_bConfirmReadOnly = false;
    EXPECT_TRUE(op.Delete(dir / "t"));
    EXPECT_FALSE(twtest::Exists(dir / "t"));
    EXPECT_FALSE(op.Delete(dir / "absent")) << "a missing path is a system error";

    twtest::WriteFile(dir / "u/r.txt", "r");
    MakeReadOnly(dir / "u/r.txt");
    // DeleteDirectory returns nonzero when it removed the tree, read-only files included, and zero
    // for a missing path.
    EXPECT_NE(CFileOperation::DeleteDirectory(dir / "u"), 0);
    EXPECT_FALSE(twtest::Exists(dir / "u"));
    EXPECT_EQ(CFileOperation::DeleteDirectory(dir / "absent"), 0);
}

TEST(FileOperation, FindFileSearchesDepthFirstWithoutCase) {
    twtest::TempDir dir;
    twtest::WriteFile(dir / "a/b/c/SETUP.EXE", "1");
    twtest::WriteFile(dir / "z/setup.exe", "2");
    bool found = false;
    std::string result;
    CFileOperation::FindFile(dir.path(), "setup.exe", found, result);
    EXPECT_TRUE(found);
    EXPECT_EQ(result, "file://" + dir / "a/b/c/SETUP.EXE");
    // A miss sets found back to false, clearing the earlier hit.
    CFileOperation::FindFile(dir.path(), "none.exe", found, result);
    EXPECT_FALSE(found);
    EXPECT_FALSE(CFileOperation::FileExists(dir / "a")) << "a folder is not a file";
    EXPECT_TRUE(CFileOperation::FileExists(dir / "z/setup.exe"));
}

TEST(FilesSource, LaterFoldersWinAndWebModeLooksInTheDownloadFolder) {
    twtest::TempDir dir;
    twtest::WriteFile(dir / "driver/pkg.zip", "first");
    twtest::WriteFile(dir / "dvd/x/y/PKG.ZIP", "second");
    CFilesSource source({dir / "driver", dir / "dvd", dir / "absent"});
    // dvd comes after driver in the list, so its deeper PKG.ZIP wins; the absent folder is
    // skipped.
    EXPECT_EQ(source.FindFilesFullPath("pkg.zip"), dir / "dvd/x/y/PKG.ZIP");
    EXPECT_EQ(source.FindFilesFolder("pkg.zip"), dir / "dvd/x/y");
    EXPECT_EQ(source.FindFilesFullPath("other.zip"), "");
    EXPECT_EQ(CFilesSource().FindFilesFullPath("pkg.zip"), "");

    source.SetInternetMode(true);
    source.SetInternetFolder(dir / "download/files");
    // In internet mode the full path names where the download will go, but the folder stays empty
    // until the file is there.
    EXPECT_EQ(source.FindFilesFullPath("pkg.zip"), dir / "download/files/pkg.zip")
        << "where the download will go";
    EXPECT_EQ(source.FindFilesFolder("pkg.zip"), "");
    twtest::WriteFile(dir / "download/files/pkg.zip", "downloaded");
    EXPECT_EQ(source.FindFilesFolder("pkg.zip"), dir / "download/files");
    EXPECT_EQ(source.Describe(), "internet mode: '" + dir / "download/files" + "'");
}

TEST(FilesSource, CachedLookupsFindWhatTheSearchFinds) {
    twtest::TempDir dir;
    for (const char* file :
         {"a/b/Setup.exe", "a/setup.EXE", "a/c/d/readme.txt", "b/setup.exe/inner.txt", "b/x.zip",
          "c/X.ZIP", "c/deep/deeper/x.zip", "c/dir.zip/x.zip"}) {
        twtest::WriteFile(dir / file, "x");
    }
    CFilesSource source({dir / "a", dir / "b", dir / "c", dir / "none"});
    const char* names[] = {"setup.exe", "SETUP.EXE", "readme.txt", "x.zip",
                           "inner.txt", "dir.zip",   "deeper",     "nothing"};
    std::vector<std::string> plain;
    for (const char* name : names)
        plain.push_back(source.FindFilesFullPath(name) + "|" + source.FindFilesFolder(name));
    {
        // The cache lives only inside this block; each lookup must give the same path and folder
        // as the plain search, including case, subfolders named like files, and misses.
        CScopedLookupCache cache({&source});
        for (size_t i = 0; i < std::size(names); ++i) {
            EXPECT_EQ(source.FindFilesFullPath(names[i]) + "|" + source.FindFilesFolder(names[i]),
                      plain[i])
                << names[i];
        }
    }
    // A file written after the block is still found, so nothing stale remains from the cache.
    twtest::WriteFile(dir / "a/late.txt", "x");
    EXPECT_EQ(source.FindFilesFullPath("late.txt"), dir / "a/late.txt")
        << "outside the span nothing is remembered";
}
