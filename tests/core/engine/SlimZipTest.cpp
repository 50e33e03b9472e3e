/*
 * Drives CCSlimZip against archives built on the fly: it lists entries, matches wildcard
 * specifications, checks entry names, and extracts into a target folder that must end up either
 * complete or untouched. Archives come from twtest::MakeZip or from MakeLyingZip, which writes raw
 * deflate data under whatever uncompressed size is wanted. Several tests also patch the bytes of a
 * finished archive to damage it or to inflate its sizes. FileFindBase reads the directory that
 * Entries and FileListGet then report, FileGet extracts, and Problem holds the text of a refusal.
 * CountFiles proves that a refused extraction wrote nothing.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include <sys/stat.h>

#include <zip.h>

#include "TestSupport.h"
#include "engine/SlimZip.h"
#include "public/Tarnwell.h"

namespace fs = std::filesystem;

namespace {

using Entry = twtest::ZipEntry;
using twtest::MakeZip;

// Raw deflate of `data`, as an archive stores it.
std::string Deflate(const std::string& data) {
    z_stream z{};
    // Negative window bits give a bare deflate stream with no zlib header or trailer, which is the
    // form a zip entry stores. The buffer is sized by deflateBound, so the single Z_FINISH call
    // finishes the whole stream and total_out is its exact length.
    deflateInit2(&z, 9, Z_DEFLATED, -MAX_WBITS, DEF_MEM_LEVEL, Z_DEFAULT_STRATEGY);
    std::string out(deflateBound(&z, data.size()), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// An archive of one deflated entry whose header gives `declaredSize`, whatever the data holds.
void MakeLyingZip(const std::string& path, const std::string& data, uint64_t declaredSize) {
    zipFile zip = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
    ASSERT_NE(zip, nullptr);
    zip_fileinfo info{};
    // The raw argument of 1 tells minizip that the bytes written are already compressed, so it
    // neither deflates them nor works out their sizes itself.
    ASSERT_EQ(zipOpenNewFileInZip4_64(zip, "payload.bin", &info, nullptr, 0, nullptr, 0, nullptr,
                                      Z_DEFLATED, 9, 1, -MAX_WBITS, DEF_MEM_LEVEL,
                                      Z_DEFAULT_STRATEGY, nullptr, 0, (3 << 8) | 45, 0, 1),
              ZIP_OK);
    std::string raw = Deflate(data);
    zipWriteInFileInZip(zip, raw.data(), static_cast<unsigned>(raw.size()));
    // Records declaredSize together with the CRC of the true data, so only the size can lie; this
    // is why the 'lying header' case below expects a check sum failure rather than a size one.
    zipCloseFileInZipRaw64(
        zip, declaredSize,
        crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
    zipClose(zip, nullptr);
}

// Counts regular files only, so empty folders left behind are not counted. The error_code
// overloads make a missing folder count as 0 instead of throwing, which lets tests check an out
// folder that should never have been made.
size_t CountFiles(const std::string& folder) {
    size_t n = 0;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(folder, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        n += it->is_regular_file() ? 1 : 0;
    }
    return n;
}

}  // namespace

TEST(SlimZip, ListsEntriesWithTheirFields) {
    twtest::TempDir dir;
    MakeZip(dir / "p.zip",
            {{"drivers/net.inf", std::string(1000, 'a')}, {"empty.txt", ""}, {"sub/", ""}});
    CCSlimZip zip(dir / "p.zip");
    ASSERT_EQ(zip.FileFindBase(), CCSlimZip::SLIM_ZIP_OK);
    // The three entries come back in archive order, and the empty file and the folder entry 'sub/'
    // are counted among them.
    ASSERT_EQ(zip.Entries().size(), 3u);
    const auto& inf = zip.Entries()[0];
    EXPECT_EQ(inf.name, "drivers/net.inf");
    EXPECT_EQ(inf.uncompressedSize, 1000u);
    EXPECT_LT(inf.ratio, 10u);
    EXPECT_EQ(inf.method, "Defl:X") << "level 9 is the maximum class";
    EXPECT_EQ(zip.Entries()[1].ratio, 0u) << "an empty entry has ratio 0";
    EXPECT_EQ(zip.Entries()[1].method, "Stored");
    EXPECT_FALSE(inf.encrypted);

    std::vector<CCSlimZip::CZipFileInfo> found;
    // '*.INF' finds 'drivers/net.inf' although the cases differ and the name has a folder part,
    // while neither of the other two entries matches.
    EXPECT_EQ(zip.FileListGet("*.INF", found), CCSlimZip::SLIM_ZIP_OK);
    ASSERT_EQ(found.size(), 1u);
    // A missing file is an operating-system error, while a file that exists but is not an archive
    // is a bad archive.
    EXPECT_EQ(CCSlimZip(dir / "missing.zip").FileFindBase(), CCSlimZip::SLIM_ZIP_ERRNO);
    twtest::WriteFile(dir / "text.zip", "not an archive");
    EXPECT_EQ(CCSlimZip(dir / "text.zip").FileFindBase(), CCSlimZip::SLIM_ZIP_BADZIPFILE);
}

TEST(SlimZip, SpecificationsAndEntryNames) {
    struct Spec {
        const char* name;
        const char* spec;
        bool matches;
    } specs[] = {
        {".inf", "*.inf", false}, {"a.inf", "*.inf", true}, {"A.INF", "*.inf", true},
        {"ab", "a?", true},       {"a", "a?", false},       {"abc", "a?", false},
        {"x/y.sys", "*", true},   {"", "*", false},         {"net.inf", "n*t.i*f", true},
    };
    // The table expects '*' to match neither the empty name nor the empty prefix of '.inf', '?' to
    // match exactly one character, and matching to ignore case.
    for (const Spec& s : specs)
        EXPECT_EQ(CCSlimZip::MatchesSpec(s.name, s.spec), s.matches) << s.name << " " << s.spec;
    struct Name {
        const char* name;
        bool safe;
    } names[] = {{"a/b.inf", true},      {"..\\evil.txt", false}, {"a/../../b", false},
                 {"/etc/passwd", false}, {"\\windows\\x", false}, {"C:\\x.sys", false},
                 {"c:x", false},         {"a..b/c", true},        {"", false}};
    // Refused names climb out with a '..' component, start at a root with either slash, carry a
    // drive letter with or without a slash, or are empty; '..' inside a component, as in 'a..b',
    // is allowed.
    for (const Name& n : names)
        EXPECT_EQ(CCSlimZip::IsSafeEntryName(n.name), n.safe) << n.name;
}

TEST(SlimZip, ExtractsWithFoldersAndOverwritesOnTheSecondRun) {
    twtest::TempDir dir;
    MakeZip(dir / "p.zip", {{"drivers/x64/net.inf", "inf"}, {"setup.exe", "exe"}, {"docs/", ""}});
    CCSlimZip zip(dir / "p.zip");
    // An empty specification extracts every entry, including the folder entry 'docs/', and creates
    // the intermediate folders.
    ASSERT_EQ(zip.FileGet({}, dir / "out/1001010"), CCSlimZip::SLIM_ZIP_OK) << zip.Problem();
    EXPECT_EQ(twtest::ReadFile(dir / "out/1001010/drivers/x64/net.inf"), "inf");
    EXPECT_TRUE(fs::is_directory(dir / "out/1001010/docs"));
    // The local change must be replaced by the archive's content on the second run. Extraction
    // stages into '.1001010.extracting' beside the target, and that folder must be gone
    // afterwards.
    twtest::WriteFile(dir / "out/1001010/setup.exe", "changed");
    ASSERT_EQ(CCSlimZip(dir / "p.zip").FileGet({}, dir / "out/1001010"), CCSlimZip::SLIM_ZIP_OK);
    EXPECT_EQ(twtest::ReadFile(dir / "out/1001010/setup.exe"), "exe");
    EXPECT_FALSE(fs::exists(dir / "out/.1001010.extracting")) << "no staging folder stays";
}

TEST(SlimZip, HostileArchivesAreRefusedWhole) {
    struct Case {
        std::vector<Entry> entries;
        const char* why;
    } cases[] = {
        {{{"ok.txt", "x"}, {"../evil.txt", "x"}}, "leave the target folder"},
        {{{"ok.txt", "x"}, {"/tmp/abs-evil.txt", "x"}}, "leave the target folder"},
        {{{"ok.txt", "x"}, {"C:\\evil.txt", "x"}}, "leave the target folder"},
        {{{"ok.txt", "x"}, {"link", "/etc/passwd", true}}, "symbolic link"},
    };
    for (const Case& c : cases) {
        twtest::TempDir dir;
        // Each case puts a harmless entry first, so a pass proves the archive is judged as a whole
        // before anything is written: even 'ok.txt' must not appear.
        MakeZip(dir / "evil.zip", c.entries);
        CCSlimZip zip(dir / "evil.zip");
        EXPECT_EQ(zip.FileGet({}, dir / "out/pkg"), CCSlimZip::SLIM_ZIP_BADZIPFILE) << c.why;
        EXPECT_NE(zip.Problem().find(c.why), std::string::npos) << zip.Problem();
        // Counting from the temporary folder's root catches files written anywhere in it, not only
        // under out/pkg.
        EXPECT_EQ(CountFiles(dir.path()), 1u) << "only the archive itself: " << c.why;
    }
    // The absolute-path entry must not have been written at its own path outside the temporary
    // folder.
    EXPECT_FALSE(fs::exists("/tmp/abs-evil.txt"));
}

TEST(SlimZip, LinksInTheTargetAreNotFollowed) {
#if defined(_WIN32)
    GTEST_SKIP() << "POSIX only: the Windows C++ library makes no links (junctions are another "
                    "kind of object)";
#endif
    twtest::TempDir dir;
    MakeZip(dir / "p.zip", {{"sub/file.txt", "x"}});
    fs::create_directories(dir / "out/pkg");
    fs::create_directories(dir / "elsewhere");
    // 'sub' inside the target is a link to a folder outside it. Extracting 'sub/file.txt' through
    // it would write into 'elsewhere', so the extraction must be refused with an access error
    // instead.
    fs::create_directory_symlink(dir / "elsewhere", dir / "out/pkg/sub");
    CCSlimZip zip(dir / "p.zip");
    EXPECT_EQ(zip.FileGet({}, dir / "out/pkg"), CCSlimZip::SLIM_ZIP_ACCESS_DENIED)
        << "links in the target are not followed";
    EXPECT_FALSE(fs::exists(dir / "elsewhere/file.txt"));
}

TEST(SlimZip, ArchivesThatWouldFloodTheDiskAreRefusedBeforeWriting) {
    // A header may declare any size; what is written must be exactly that, and the total must
    // fit the disk and the ceiling. How well a file compresses says nothing about it.
    struct Case {
        const char* name;
        std::string data;
        uint64_t declared;
        int code;
        const char* why;
    } cases[] = {
        {"900 KB of zeros", std::string(900 << 10, '\0'), 900 << 10, CCSlimZip::SLIM_ZIP_OK, ""},
        {"10 MB of zeros", std::string(10 << 20, '\0'), 10 << 20, CCSlimZip::SLIM_ZIP_OK, ""},
        {"declares more than it holds", std::string(4096, 'x'), uint64_t(1) << 30,
         CCSlimZip::SLIM_ZIP_BADZIPFILE, "4096 of 1073741824 bytes"},
        {"lying header", std::string(1 << 20, 'y'), 1000, CCSlimZip::SLIM_ZIP_CRCERROR,
         "fails its check sum"},
    };
    for (const Case& c : cases) {
        twtest::TempDir dir;
        // Each case writes the data's true CRC with the chosen size. 4096 bytes declared as 1 <<
        // 30 = 1073741824 must be refused as a bad archive that names both numbers, and 1 MiB
        // declared as 1000 bytes must fail its check sum. The zero-filled cases declare their true
        // sizes and must come back intact, however well they compress.
        MakeLyingZip(dir / "p.zip", c.data, c.declared);
        CCSlimZip zip(dir / "p.zip");
        EXPECT_EQ(zip.FileGet({}, dir / "out/pkg"), c.code) << c.name << ": " << zip.Problem();
        // For the cases whose why text is empty, this check passes trivially, because find of an
        // empty string returns 0.
        EXPECT_NE(zip.Problem().find(c.why), std::string::npos) << c.name << ": " << zip.Problem();
        // A refused case must leave no file under out, whether the whole payload or a partial one.
        if (c.code == CCSlimZip::SLIM_ZIP_OK)
            EXPECT_EQ(twtest::ReadFile(dir / "out/pkg/payload.bin"), c.data) << c.name;
        else
            EXPECT_EQ(CountFiles(dir / "out"), 0u) << c.name;
    }
    {
        // More than the ceiling, on any disk: entries that claim 4 GB each.
        twtest::TempDir dir;
        std::vector<Entry> entries;
        for (int i = 0; i < 3; ++i)
            entries.push_back({"part" + std::to_string(i), "tiny"});
        MakeZip(dir / "three.zip", entries);
        // Each central directory record starts with the signature PK\x01\x02, and its uncompressed
        // size field sits 24 bytes in. Writing 0xEE to all four bytes claims 0xEEEEEEEE, about
        // 4.0e9 bytes, per entry and about 12e9 in all, while each entry still holds 4 bytes.
        std::string bytes = twtest::ReadFile(dir / "three.zip");
        for (size_t at = bytes.find("PK\x01\x02"); at != std::string::npos;
             at = bytes.find("PK\x01\x02", at + 4)) {
            for (int b = 0; b < 4; ++b)
                bytes[at + 24 + b] = static_cast<char>(0xEE);  // about 4 GB each
        }
        twtest::WriteFile(dir / "three.zip", bytes);
        CCSlimZip zip(dir / "three.zip");
        // Either a size refusal or a disk-space refusal is accepted, as long as nothing is
        // written.
        const int rc = zip.FileGet({}, dir / "out");
        EXPECT_TRUE(rc == CCSlimZip::SLIM_ZIP_BADZIPFILE ||
                    rc == CCSlimZip::SLIM_ZIP_INSUFFICIENT_DISK_SPACE)
            << rc << " " << zip.Problem();
        EXPECT_EQ(CountFiles(dir / "out"), 0u);
    }

    // Entries whose headers are each plausible but that together need more than the disk has:
    // the central directory claims 4 MB stored as 4 GB for each.
    twtest::TempDir dir;
    // The archive is sized to the disk under test. Entries are added while i * claimed <= free,
    // which gives floor(free / claimed) + 1 of them, and their total claim then exceeds free. With
    // 10e9 bytes free, i runs 0, 1 and 2, giving 3 entries that claim 12e9.
    const uint64_t free = fs::space(dir.path()).available;
    // Each entry will claim 4,000,000,000 bytes from 4,000,000 stored, a ratio of 1000, and both
    // values fit a 32-bit header field.
    const uint32_t claimed = 4000000000u, stored = claimed / 1000;
    std::vector<Entry> entries;
    for (uint64_t i = 0; i * claimed <= free; ++i)
        entries.push_back({"part" + std::to_string(i), "tiny"});
    MakeZip(dir / "many.zip", entries);
    std::string bytes = twtest::ReadFile(dir / "many.zip");
    // Writes v little-endian, the order in which zip headers store numbers.
    auto put32 = [&](size_t at, uint32_t v) {
        for (int b = 0; b < 4; ++b)
            bytes[at + b] = static_cast<char>((v >> (8 * b)) & 0xFF);
    };
    for (size_t at = bytes.find("PK\x01\x02"); at != std::string::npos;
         at = bytes.find("PK\x01\x02", at + 4)) {
        // Offset 20 in each central directory record holds the compressed size and offset 24 the
        // uncompressed size.
        put32(at + 20, stored);
        put32(at + 24, claimed);
    }
    twtest::WriteFile(dir / "many.zip", bytes);
    CCSlimZip zip(dir / "many.zip");
    // No single header need exceed the free space, so only a check of the summed sizes against the
    // disk refuses this archive.
    EXPECT_EQ(zip.FileGet({}, dir / "out"), CCSlimZip::SLIM_ZIP_INSUFFICIENT_DISK_SPACE)
        << zip.Problem();
    EXPECT_EQ(CountFiles(dir / "out"), 0u);
}

TEST(SlimZip, ATruncatedOrDamagedArchiveLeavesNoHalfPackage) {
    twtest::TempDir dir;
    std::string big(200000, 'q');
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<char>('a' + (i * 7919) % 26);
    MakeZip(dir / "p.zip", {{"first.txt", "first"}, {"big.bin", big}, {"last.txt", "last"}});
    std::string bytes = twtest::ReadFile(dir / "p.zip");
    // cut.zip keeps only the first half of the bytes and so loses the central directory at the
    // archive's end. damaged.zip keeps the full layout but corrupts compressed data, so the two
    // fail at different stages.
    twtest::WriteFile(dir / "cut.zip", bytes.substr(0, bytes.size() / 2));
    std::string damaged = bytes;
    damaged[damaged.find("first") + 60] ^= 0x55;  // inside the compressed data of big.bin
    twtest::WriteFile(dir / "damaged.zip", damaged);
    // Both runs count the whole out folder, so neither may leave anything behind, not even
    // 'first.txt', which comes before the damage.
    for (const char* name : {"cut.zip", "damaged.zip"}) {
        CCSlimZip zip(dir / name);
        EXPECT_NE(zip.FileGet({}, dir / ("out/" + std::string(name))), CCSlimZip::SLIM_ZIP_OK)
            << name;
        EXPECT_EQ(CountFiles(dir / "out"), 0u) << name;
    }
}

TEST(SlimZip, TheEngineExtractsIntoTheFolderItIsGiven) {
    twtest::TempDir dir;
    MakeZip(dir / "p.zip", {{"a/b.txt", "b"}});
    CTarnwell& engine = CTarnwell::Instance();
    // An empty archive path must fail before the target folder is created.
    EXPECT_FALSE(engine.ExtractZip("", dir / "out"));
    EXPECT_FALSE(fs::exists(dir / "out")) << "an empty path touches nothing";
    EXPECT_TRUE(engine.ExtractZip(dir / "p.zip", dir / "out"));
    EXPECT_EQ(twtest::ReadFile(dir / "out/a/b.txt"), "b");
    EXPECT_FALSE(engine.ExtractZip(dir / "none.zip", dir / "out2"));
}

namespace {

// The offset of the first entry's compressed data in an archive.
size_t DataOffset(const std::string& bytes) {
    // Casting through unsigned char keeps bytes above 0x7F from sign-extending into the high bits.
    auto le16 = [&](size_t at) {
        return static_cast<size_t>(static_cast<unsigned char>(bytes[at])) |
               static_cast<size_t>(static_cast<unsigned char>(bytes[at + 1])) << 8;
    };
    // The first local file header starts at offset 0 and is 30 bytes long, followed by the name
    // and the extra field. Their lengths are the 16-bit values at offsets 26 and 28, so the data
    // begin at 30 + name length + extra length.
    return 30 + le16(26) + le16(28);
}

// The size raw inflate gives for `data`, and whether it reached the stream's end.
std::pair<size_t, bool> Inflated(const std::string& data, size_t limit) {
    z_stream z{};
    inflateInit2(&z, -MAX_WBITS);
    // The 1024 spare bytes let a stream that inflates to more than limit show a size above limit
    // instead of stopping exactly at it. The single Z_FINISH call inflates as far as the data go,
    // and rc is Z_STREAM_END only when the stream's end marker was reached.
    std::string out(limit + 1024, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    int rc = inflate(&z, Z_FINISH);
    size_t n = z.total_out;
    inflateEnd(&z);
    return {n, rc == Z_STREAM_END};
}

}  // namespace

TEST(SlimZip, AnEntryWhoseDataEndsEarlyIsRefused) {
    // Text whose deflated form, with one bit flipped, still ends cleanly but too soon: the
    // unzip library then skips its own CRC check.
    std::string text;
    for (int i = 0; text.size() < 100000; ++i)
        text += "line " + std::to_string(i * 7919 % 100003) + " of the setup notes\n";
    text.resize(100000);
    twtest::TempDir dir;
    MakeZip(dir / "p.zip", {{"setup.txt", text}});
    const std::string good = twtest::ReadFile(dir / "p.zip");
    const size_t start = DataOffset(good);
    CCSlimZip listing(dir / "p.zip");
    ASSERT_EQ(listing.FileFindBase(), CCSlimZip::SLIM_ZIP_OK);
    const size_t compressed = static_cast<size_t>(listing.Entries()[0].compressedSize);
    std::string damaged;
    // Flips one bit at a time, from byte 40 onward, each time on a fresh copy of the good data. It
    // keeps the first flip whose stream still ends cleanly yet yields fewer than 100000 bytes, and
    // the loop stops once damaged is filled.
    for (size_t bit = 8 * 40; bit < 8 * compressed && damaged.empty(); ++bit) {
        std::string raw = good.substr(start, compressed);
        raw[bit / 8] = static_cast<char>(raw[bit / 8] ^ (1 << (bit % 8)));
        auto [size, ended] = Inflated(raw, text.size());
        if (ended && size < text.size()) {
            damaged = good;
            // Only the compressed bytes change, so the entry still declares 100000 bytes and the
            // original CRC.
            damaged.replace(start, compressed, raw);
        }
    }
    ASSERT_FALSE(damaged.empty()) << "no flip that ends the data early";
    twtest::WriteFile(dir / "damaged.zip", damaged);
    CCSlimZip zip(dir / "damaged.zip");
    EXPECT_NE(zip.FileGet({}, dir / "out/pkg"), CCSlimZip::SLIM_ZIP_OK);
    // The problem text must name the failing entry.
    EXPECT_NE(zip.Problem().find("setup.txt"), std::string::npos) << zip.Problem();
    EXPECT_EQ(CountFiles(dir / "out"), 0u) << "nothing of a damaged entry is kept";
}

TEST(SlimZip, NamesAlikeButForCaseAreOneFileAndTheLaterEntryWins) {
    for (bool replace : {false, true}) {
        twtest::TempDir dir;
        MakeZip(dir / "p.zip",
                {{"Disk1/setup.exe", "first"}, {"readme.txt", "r"}, {"disk1/SETUP.EXE", "second"}});
        CCSlimZip zip(dir / "p.zip");
        // With or without replace, 'Disk1/setup.exe' and 'disk1/SETUP.EXE' land in one file. That
        // makes two files in all, and the later entry's data can be read under the later entry's
        // spelling.
        ASSERT_EQ(zip.FileGet({}, dir / "out/pkg", replace), CCSlimZip::SLIM_ZIP_OK)
            << zip.Problem();
        EXPECT_EQ(CountFiles(dir / "out/pkg"), 2u) << replace;
        EXPECT_EQ(twtest::ReadFile(dir / "out/pkg/disk1/SETUP.EXE"), "second") << replace;
    }
}

TEST(SlimZip, ReplacingTheFolderLeavesNothingOfTheOldVersion) {
    twtest::TempDir dir;
    MakeZip(dir / "old.zip", {{"setup.exe", "old setup"}, {"Disk1/data.cab", "old"}});
    MakeZip(dir / "new.zip", {{"Disk1/setup.exe", "new setup"}});
    // With replace set, the second extraction leaves the folder holding only the new archive's
    // files: the old top-level setup.exe and Disk1/data.cab must be gone.
    ASSERT_EQ(CCSlimZip(dir / "old.zip").FileGet({}, dir / "out/1001010", true),
              CCSlimZip::SLIM_ZIP_OK);
    ASSERT_EQ(CCSlimZip(dir / "new.zip").FileGet({}, dir / "out/1001010", true),
              CCSlimZip::SLIM_ZIP_OK);
    EXPECT_FALSE(fs::exists(dir / "out/1001010/setup.exe")) << "the old setup would run";
    EXPECT_FALSE(fs::exists(dir / "out/1001010/Disk1/data.cab"));
    EXPECT_EQ(twtest::ReadFile(dir / "out/1001010/Disk1/setup.exe"), "new setup");
    EXPECT_EQ(CountFiles(dir / "out"), 1u) << "no staging or old folder stays";

    // A broken archive leaves the folder as it was.
    twtest::WriteFile(dir / "broken.zip", twtest::ReadFile(dir / "old.zip").substr(0, 40));
    EXPECT_NE(CCSlimZip(dir / "broken.zip").FileGet({}, dir / "out/1001010", true),
              CCSlimZip::SLIM_ZIP_OK);
    EXPECT_EQ(twtest::ReadFile(dir / "out/1001010/Disk1/setup.exe"), "new setup");
}

TEST(SlimZip, UnpackedFilesGetTheirModesWhateverTheMask) {
#if defined(_WIN32)
    GTEST_SKIP() << "POSIX only: Windows files have access lists, not modes and a mask";
#endif
    // With a mask of 0, nothing from the mask can narrow the modes, so the exact values checked
    // below must come from the extraction itself.
    const mode_t previous = umask(0);
    twtest::TempDir dir;
    // The fourth field of the setup.exe entry makes it come out 0755 while readme.txt gets 0644.
    // Created folders, the target included, get 0755.
    MakeZip(dir / "p.zip", {{"Disk1/setup.exe", "#!/bin/sh\n", false, true}, {"readme.txt", "r"}});
    const int rc = CCSlimZip(dir / "p.zip").FileGet({}, dir / "out/pkg", true);
    // The mask is restored before the ASSERT, which could return early and leave the rest of the
    // test process with a mask of 0.
    umask(previous);
    ASSERT_EQ(rc, CCSlimZip::SLIM_ZIP_OK);
    auto mode = [](const fs::path& p) { return fs::status(p).permissions() & fs::perms::all; };
    EXPECT_EQ(mode(dir / "out/pkg/readme.txt"), fs::perms(0644));
    EXPECT_EQ(mode(dir / "out/pkg/Disk1/setup.exe"), fs::perms(0755));
    EXPECT_EQ(mode(dir / "out/pkg/Disk1"), fs::perms(0755));
    EXPECT_EQ(mode(dir / "out/pkg"), fs::perms(0755));
}
