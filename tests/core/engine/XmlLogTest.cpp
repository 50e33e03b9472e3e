/*
 * Tests CXmlLog, which writes entries into one XML document on disk. Each test sets a path,
 * enables the log and writes entries, then reads the file back as text or parses it with pugixml.
 * Together the tests pin the header and layout, overwriting only on the first write, appending
 * inside the same root element by a second writer, escaping and byte conversion, silence before
 * Enable, how deep missing folders are created, and a parseable document after damaged or trailing
 * content.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include <pugixml.hpp>

#include "ScopedPlatform.h"
#include "TestSupport.h"
#include "public/XmlLog.h"

namespace {

using twtest::Count;

// Each test gets its own temporary folder and machine profile; the log path points into a logs
// subfolder that the tests never create themselves.
struct XmlLogFixture : ::testing::Test {
    twtest::TempDir dir;
    // Declared after dir, so the profile is built inside the temporary folder and torn down before
    // that folder.
    twtest::ScopedPlatform platform{twtest::MakeProfile(dir / "m")};
    std::string path = dir / "logs/twcmd.log.xml";
};

}  // namespace

TEST_F(XmlLogFixture, OverwriteStartsANewDocumentOnceAndAppendsAfterwards) {
    // Leftover content from an earlier run; with overwrite on, the first write must drop all of
    // it, including the text old.
    twtest::WriteFile(
        path, "<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>\n<TarnwellLog>\nold</TarnwellLog>");
    CXmlLog log;
    log.SetLogFilePath(path);
    log.SetOverwrite(true);
    log.Enable();
    // Overwrite acts once: the second entry must follow the first in the file rather than replace
    // it.
    log.Write(XmlLogInformation, "first");
    log.Write(XmlLogWarning, "second");
    std::string text = twtest::ReadFile(path);
    EXPECT_EQ(text.find("old"), std::string::npos);
    // rfind with position 0 checks that the file starts with the header, the root tag and then the
    // first entry, so nothing of the old file survives ahead of it.
    EXPECT_EQ(
        text.rfind(
            "<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>\n<TarnwellLog>\n\t<Entry date=\"", 0),
        0u);
    EXPECT_NE(
        text.find("type=\"Information\">\n\t\t<Description>first</Description>\n\t</Entry>\n"),
        std::string::npos);
    EXPECT_NE(text.find("type=\"Warning\">\n\t\t<Description>second</Description>"),
              std::string::npos);
    const std::string end = "\t</Entry>\n</TarnwellLog>";
    EXPECT_EQ(text.substr(text.size() - end.size()), end) << "no line end after the end tag";
}

TEST_F(XmlLogFixture, ASecondWriterAppendsInsideTheSameDocument) {
    // Two log objects on one path act as two writers; every entry from either must land inside the
    // single root element.
    CXmlLog first, second;
    for (CXmlLog* log : {&first, &second}) {
        log->SetLogFilePath(path);
        log->Enable();
    }
    first.Write(XmlLogError, "one");
    second.Write(XmlLogInformation, "two");
    first.Write(XmlLogInformation, "three");
    std::string text = twtest::ReadFile(path);
    EXPECT_EQ(Count(text, "<TarnwellLog>"), 1u);
    EXPECT_EQ(Count(text, "</TarnwellLog>"), 1u);
    EXPECT_LT(text.find("one"), text.find("two"));
    EXPECT_LT(text.find("two"), text.find("three"));
}

TEST_F(XmlLogFixture, EscapingTypesAndTheDisabledLog) {
    CXmlLog log;
    log.SetLogFilePath(path);
    // Before Enable, Write is dropped and no file is created.
    log.Write(XmlLogError, "not written");
    EXPECT_FALSE(twtest::Exists(path));
    log.Enable();
    // Type 0 matches no named type and is written as Unknown; angle brackets and ampersands are
    // escaped, double quotes are left as they are, and an existing entity is escaped once more.
    log.Write(0, "a < b && c > \"d\" &amp;");
    // UTF-8 input: the e with accent must come out as the single ISO-8859-1 byte E9, and the euro
    // sign, which has no such byte, as a question mark.
    log.Write(4, "caf\xC3\xA9 \xE2\x82\xAC");
    std::string text = twtest::ReadFile(path);
    EXPECT_NE(text.find("<Description>a &lt; b &amp;&amp; c &gt; \"d\" &amp;amp;</Description>"),
              std::string::npos);
    EXPECT_EQ(Count(text, "type=\"Unknown\""), 2u);
    EXPECT_NE(text.find("caf\xE9 ?"), std::string::npos)
        << "ISO-8859-1 bytes; the euro sign has none";
}

TEST_F(XmlLogFixture, OnlyOneMissingFolderLevelIsCreated) {
    CXmlLog log;
    // Two folder levels, a and b, are missing here, so the write fails quietly and no file
    // appears.
    log.SetLogFilePath(dir / "a/b/log.xml");
    log.Enable();
    log.Write(XmlLogInformation, "lost");
    EXPECT_FALSE(twtest::Exists(dir / "a/b/log.xml"));
    // With only a missing, that folder is made and the entry written; the same enabled log just
    // takes the new path.
    log.SetLogFilePath(dir / "a/log.xml");
    log.Write(XmlLogInformation, "kept");
    EXPECT_TRUE(twtest::Exists(dir / "a/log.xml"));
}

TEST_F(XmlLogFixture, TheDocumentStaysWellFormedWhateverIsLoggedOrAddedAfterIt) {
    struct Case {
        const char* name;
        std::string before;  // the file as another program left it
        std::string message;
    } cases[] = {
        {"control character", "", "/E\x01 and \x1b[0m"},
        {"line end after the end tag",
         "<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>\n<TarnwellLog>\n</TarnwellLog>\n", "x"},
        {"an entry torn by a full disk",
         "<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>\n<TarnwellLog>\n\t<Entry date=\"1\" "
         "time=\"2\" type=\"Information\">\n\t\t<Description>whole</Description>\n\t</Entry>\n"
         "\t<Entry date=\"1\" time=\"2\" type=\"Infor",
         "z"},
        {"text after the end tag",
         "<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>\n<TarnwellLog>\n</TarnwellLog>\r\n\r\n",
         "y"},
    };
    // Each case starts from a file left by another program, or none, writes two entries, and must
    // end with a parseable document.
    for (const Case& c : cases) {
        // Removed each round so one case's output never becomes the next case's starting file.
        std::filesystem::remove(path);
        if (!c.before.empty())
            twtest::WriteFile(path, c.before);
        CXmlLog log;
        log.SetLogFilePath(path);
        log.Enable();
        log.Write(XmlLogInformation, c.message);
        log.Write(XmlLogInformation, "and after it");
        pugi::xml_document document;
        pugi::xml_parse_result parsed = document.load_file(path.c_str());
        EXPECT_TRUE(parsed) << c.name << ": " << parsed.description() << "\n"
                            << twtest::ReadFile(path);
        // Only the torn-disk case holds a complete older entry; its torn half-entry is not
        // counted, so that case expects three entries and the others two.
        const size_t before = c.before.find("whole") != std::string::npos ? 1 : 0;
        EXPECT_EQ(document.child("TarnwellLog").select_nodes("Entry").size(), 2u + before)
            << c.name;
    }
}
