/*
 * Tests tw::repo::Check and tw::repo::WriteHashes and the twrepo and twservice programs against a
 * fresh copy of the demo repository for each test. RepositoryFixture copies the repository in its
 * constructor and gives helpers to read, write and change one file, and to turn Check's faults
 * into the lines the programs print. One test breaks exactly one thing per case on a copy restored
 * each time, and expects exactly that one line. Others check the exit codes and output of twrepo,
 * that WriteHashes adds only SHA256 lines, and that twservice refuses a broken repository unless
 * "--allow-faults" is given.
 */
#include <gtest/gtest.h>

#include <signal.h>

#include <filesystem>
#include <functional>

#include "HashWriter.h"
#include "RepositoryCheck.h"
#include "TestSupport.h"
#include "engine/Digest.h"

namespace fs = std::filesystem;

namespace {

// A copy of the demo repository, clean as shipped, to break one thing in.
struct RepositoryFixture : ::testing::Test {
    // dir must be declared before root, because root's initializer uses dir and members are
    // initialized in declaration order.
    twtest::TempDir dir;
    std::string root = dir / "repository";

    RepositoryFixture() { fs::copy(TW_TEST_DEMO_REPOSITORY, root, fs::copy_options::recursive); }
    std::string Read(const std::string& file) { return twtest::ReadFile(root + "/" + file); }
    void Write(const std::string& file, const std::string& text) {
        twtest::WriteFile(root + "/" + file, text);
    }
    // Replaces the first `from` in the file by `to`.
    void Change(const std::string& file, const std::string& from, const std::string& to) {
        std::string text = Read(file);
        const size_t at = text.find(from);
        ASSERT_NE(at, std::string::npos) << file << ": " << from;
        Write(file, text.replace(at, from.size(), to));
    }
    // Each fault is formatted as the programs print it, so cases compare whole lines.
    std::vector<std::string> Faults() {
        std::vector<std::string> lines;
        for (const tw::repo::Fault& fault : tw::repo::Check(root).faults)
            lines.push_back(tw::repo::Format(fault));
        return lines;
    }
};

const std::string kApp = "html/xml/2001010.xml";  // the Power Manager's description

}  // namespace

TEST_F(RepositoryFixture, TheDemoRepositoryIsClean) {
    const tw::repo::Report report = tw::repo::Check(root);
    EXPECT_TRUE(report.readable);
    // The streamed message is only evaluated when the expectation fails, so front() is called only
    // when faults is not empty.
    EXPECT_TRUE(report.faults.empty()) << tw::repo::Format(report.faults.front());
    // The demo repository has 15 descriptions and 15 package files.
    EXPECT_EQ(report.descriptions, 15);
    EXPECT_EQ(report.files, 15);
}

// One fault broken into the repository each time: found, at its place, and nothing else.
TEST_F(RepositoryFixture, EveryFaultIsFoundAtItsPlace) {
    struct Case {
        const char* name;
        std::function<void(RepositoryFixture&)> breakIt;
        // An empty fault means the line depends on the archive's entry name, so only its start is
        // checked.
        std::string fault;  // the whole line
    } cases[] = {
        {"raw ampersand",
         [](auto& f) { f.Change(kApp, "<DESCRIPTION>Veyra", "<DESCRIPTION>Veyra & Co"); },
         kApp + ":5: a raw '&' (write it as &amp;)"},
        {"not well-formed", [](auto& f) { f.Change(kApp, "</VERSION>", "</VERSON>"); },
         kApp + ":10: not well-formed XML: Start-end tags mismatch"},
        {"nested deeper than the product reads",
         [](auto& f) {
             // 300 opening and 300 closing tags nest past the limit of 256 levels that the
             // expected fault names.
             std::string deep;
             for (int i = 0; i < 300; ++i)
                 deep += "<X>";
             for (int i = 0; i < 300; ++i)
                 deep += "</X>";
             f.Change(kApp, "<DESCRIPTION>", deep + "<DESCRIPTION>");
         },
         kApp + ": elements nested more than 256 levels deep"},
        {"description missing", [](auto& f) { fs::remove(f.root + "/html/xml/2001020.xml"); },
         "html/xml/twmain.xml:13: package 2001020 has no description (html/xml/2001020.xml)"},
        {"package file missing",
         [](auto& f) { fs::remove(f.root + "/software/PowerManager_2001010.zip"); },
         kApp + ":3: file software/PowerManager_2001010.zip is missing"},
        {"package file outside its folder",
         [](auto& f) {
             // The package name is replaced by a path that climbs out of the software folder.
             f.Change(kApp, "<PACKAGENAME>PowerManager_2001010.zip",
                      "<PACKAGENAME>../../../etc/passwd");
         },
         kApp + ":3: '../../../etc/passwd' names no file inside its folder"},
        {"update file missing",
         [](auto& f) { fs::remove(f.root + "/hotfix/Win10/windows10.0-kb3033929-x64.msu"); },
         "html/xml/3001020.xml:18: file hotfix/Win10/windows10.0-kb3033929-x64.msu is missing"},
        {"MD5 does not match",
         [](auto& f) {
             // The demo's CRC is empty. Filling in a value that does not match the file must give
             // the MD5 fault.
             f.Change(kApp, "<CRC></CRC>", "<CRC>00112233445566778899aabbccddeeff</CRC>");
         },
         kApp + ":3: CRC (MD5) does not match software/PowerManager_2001010.zip"},
        {"SHA-256 does not match",
         [](auto& f) {
             // A SHA256 element of 64 'a' characters is added after the empty CRC.
             f.Change(kApp, "<CRC></CRC>",
                      "<CRC></CRC><SHA256>" + std::string(64, 'a') + "</SHA256>");
         },
         kApp + ":3: SHA256 does not match software/PowerManager_2001010.zip"},
        {"damaged archive",
         [](auto& f) {
             // A byte of the first entry's compressed data flipped: its CRC-32 no longer holds.
             std::string zip = f.Read("software/PowerManager_2001010.zip");
             // Bytes are read through unsigned char so values of 0x80 and above do not
             // sign-extend.
             auto byte = [&](size_t i) {
                 return static_cast<size_t>(static_cast<unsigned char>(zip[i]));
             };
             // In a ZIP local header of 30 fixed bytes, the name length sits at offsets 26–27 and
             // the extra length at 28–29, both little-endian. For example, a 24-byte name and no
             // extra field put the data at 54.
             const size_t data = 30 + (byte(26) | byte(27) << 8) + (byte(28) | byte(29) << 8);
             // XOR with 0x55 changes the third byte of the compressed data, so the archive itself
             // opens but the entry's CRC-32 fails.
             zip[data + 2] = static_cast<char>(zip[data + 2] ^ 0x55);
             f.Write("software/PowerManager_2001010.zip", zip);
         },
         ""},
        {"ID listed twice",
         [](auto& f) {
             // The second package ID in the catalog is changed to the first, so the same ID
             // appears twice for one board.
             f.Change("html/xml/twmain.xml", "<PACKAGEID TYPE=\"\" METHOD=\"dynamic\">2001020",
                      "<PACKAGEID TYPE=\"\" METHOD=\"dynamic\">2001010");
         },
         "html/xml/twmain.xml:13: package 2001010 is listed twice for VB-4120"},
        {"unknown operating system",
         [](auto& f) { f.Change(kApp, ">Win10x64</OS>", ">Win11x64</OS>"); },
         kApp + ":15: unknown operating system 'Win11x64'"},
        {"date does not parse", [](auto& f) { f.Change(kApp, "6-1-2015", "13-45-2015"); },
         kApp + ":9: date '13-45-2015' does not parse (month-day-year, as 3-14-2014)"},
        {"dependency names no package",
         [](auto& f) {
             // The empty dependencies of a package are replaced by one naming an ID with no
             // package.
             f.Change("html/xml/twmain.xml", "<DEPENDENCIES />",
                      "<DEPENDENCIES><PACKAGEID>9999999</PACKAGEID></DEPENDENCIES>");
         },
         "html/xml/twmain.xml:10: dependency 9999999 of package 2001010 names no package"},
    };
    // A pristine copy is taken once, and before each case root is replaced by it, so the breaks of
    // earlier cases do not pile up.
    const std::string pristine = dir / "pristine";
    fs::copy(root, pristine, fs::copy_options::recursive);
    for (const Case& c : cases) {
        fs::remove_all(root);
        fs::copy(pristine, root, fs::copy_options::recursive);
        c.breakIt(*this);
        const std::vector<std::string> faults = Faults();
        // Exactly one fault must come from each break.
        ASSERT_EQ(faults.size(), 1u) << c.name << (faults.empty() ? "" : ": " + faults[0]);
        if (c.fault.empty())
            EXPECT_NE(faults[0].find("software/PowerManager_2001010.zip: entry '"),
                      std::string::npos)
                << c.name << ": " << faults[0];
        else
            EXPECT_EQ(faults[0], c.fault) << c.name;
    }
}

// twrepo exits with 0 when clean, 1 with faults, and 2 when there is no catalog, no such folder or
// no such command.
TEST_F(RepositoryFixture, TheProgramsExitCodesAndLines) {
    const std::string twrepo = twtest::BinDir() + "/twrepo";
    twtest::ProcessResult clean = twtest::Run(twrepo, {"check", root});
    EXPECT_EQ(clean.exitCode, 0) << clean.out;
    EXPECT_EQ(clean.out, "0 fault(s) in 1 catalog(s), 15 description(s) and 15 file(s).\n");
    Change(kApp, ">Win10x64</OS>", ">Win11x64</OS>");
    twtest::ProcessResult broken = twtest::Run(twrepo, {"check", root});
    EXPECT_EQ(broken.exitCode, 1);
    EXPECT_EQ(broken.out, kApp +
                              ":15: unknown operating system 'Win11x64'\n"
                              "1 fault(s) in 1 catalog(s), 15 description(s) and 15 file(s).\n");
    // Without twmain.xml there is no catalog to check.
    fs::remove(root + "/html/xml/twmain.xml");
    EXPECT_EQ(twtest::Run(twrepo, {"check", root}).exitCode, 2) << "no catalog";
    EXPECT_EQ(twtest::Run(twrepo, {"check", dir / "none"}).exitCode, 2);
    EXPECT_EQ(twtest::Run(twrepo, {"verify", root}).exitCode, 2) << "no such command";
}

// The values land in the descriptions, everything else stays byte for byte, and the check
// then compares them.
TEST_F(RepositoryFixture, HashWritesTheValuesAndNothingElse) {
    const std::string before = Read(kApp);
    // CR LF line ends and a description without CRC keep their form.
    Write("html/xml/2001020.xml", [&] {
        // The description is rewritten with CRLF line ends, and its CRC line of 15 characters ("
        // <CRC></CRC>\r\n" is 2 + 11 + 2) is dropped if present.
        std::string text = Read("html/xml/2001020.xml");
        std::string crlf;
        for (char c : text)
            crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
        const size_t crc = crlf.find("  <CRC></CRC>\r\n");
        return crc == std::string::npos ? crlf : crlf.erase(crc, 15);
    }());
    // control holds the changed file as it was before WriteHashes, for the byte-for-byte
    // comparison below.
    const std::string control = Read("html/xml/2001020.xml");
    const tw::repo::HashResult result = tw::repo::WriteHashes(root);
    // All 15 descriptions get a value on the first run.
    EXPECT_EQ(result.written, 15);
    EXPECT_TRUE(result.faults.empty());

    std::string sha;
    ASSERT_TRUE(tw::digest::OfFile(tw::digest::Kind::Sha256,
                                   root + "/software/PowerManager_2001010.zip", &sha));
    std::string expected = before;
    // "<CRC></CRC>" has 11 characters, so the SHA256 line is expected on the next line right after
    // it, with LF line ends.
    expected.insert(expected.find("<CRC></CRC>") + 11, "\n  <SHA256>" + sha + "</SHA256>");
    EXPECT_EQ(Read(kApp), expected);
    const std::string after = Read("html/xml/2001020.xml");
    const size_t at = after.find("</PACKAGEID>\r\n  <SHA256>");
    ASSERT_NE(at, std::string::npos) << after;
    // Cutting out CR LF (2), the indent (2), "<SHA256>" (8), the 64 hex digits and "</SHA256>" (9)
    // after the 12 characters of "</PACKAGEID>" must give back the control text exactly.
    EXPECT_EQ(after.substr(0, at + 12) + after.substr(at + 12 + 2 + 2 + 8 + 64 + 9), control);

    EXPECT_TRUE(Faults().empty());
    // Every description already holds its value, so a second run writes none.
    EXPECT_EQ(tw::repo::WriteHashes(root).written, 0) << "a second run changes nothing";
    // A changed file is then caught by its value.
    twtest::WriteFile(root + "/software/PowerManager_2001010.zip", "another file");
    const std::vector<std::string> faults = Faults();
    ASSERT_FALSE(faults.empty());
    EXPECT_EQ(faults[0], kApp + ":3: SHA256 does not match software/PowerManager_2001010.zip");
}

// twservice checks its repository as twrepo does: a clean one is served, a broken one refused
// with its faults named, unless it is told to serve it anyway.
TEST_F(RepositoryFixture, TheServiceRefusesABrokenRepository) {
    const std::string twservice = twtest::BinDir() + "/twservice";
    {
        // The block ends the clean instance and waits for it before the repository is broken.
        twtest::ChildProcess clean(twservice, {"--repository", root});
        // rfind with position 0 returns 0 only when the line begins with the HTTPS address, the
        // first line the service prints when it serves.
        EXPECT_EQ(clean.ReadLine().rfind("https://127.0.0.1:", 0), 0u) << "served";
        clean.Kill(SIGTERM);
        clean.Wait();
    }
    Change(kApp, ">Win10x64</OS>", ">Win11x64</OS>");
    twtest::ProcessResult refused = twtest::Run(twservice, {"--repository", root});
    EXPECT_EQ(refused.exitCode, 1);
    // A refused service prints nothing on stdout, and its faults go to stderr, each prefixed
    // "twservice: ".
    EXPECT_EQ(refused.out, "");
    EXPECT_NE(refused.err.find("twservice: " + kApp +
                               ":15: unknown operating system 'Win11x64'\n"
                               "twservice: the repository fails its check; it is not served"),
              std::string::npos)
        << refused.err;
    twtest::ChildProcess allowed(twservice, {"--repository", root, "--allow-faults"});
    EXPECT_EQ(allowed.ReadLine().rfind("https://127.0.0.1:", 0), 0u) << "served anyway";
    allowed.Kill(SIGTERM);
    allowed.Wait();
}
