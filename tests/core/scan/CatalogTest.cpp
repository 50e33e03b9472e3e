/*
 * Tests CMainCatalog. It finds twmain.xml through a CFilesSource, opens it, finds the system whose
 * board value matches, and reads that system's packages into CatalogPackageEntry records. It also
 * tests duplicate-package removal against a plain reference walk, and checks that the shipped demo
 * catalog files are well-formed XML. The calls run in the order FindXmlDB, OpenMainXMLFile,
 * FindSystem, ReadPackages. Each Catalog call rewrites the file and reopens it with the same
 * catalog object.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include <pugixml.hpp>

#include "StringUtil.h"

#include "ScopedPlatform.h"
#include "TestSupport.h"
#include "public/FilesSource.h"
#include "scan/MainCatalog.h"

namespace {

struct CatalogFixture : ::testing::Test {
    twtest::TempDir dir;
    twtest::ScopedPlatform platform{twtest::MakeProfile(dir / "m")};
    CFilesSource source{{dir / "xml"}};
    CMainCatalog catalog;

    // Wraps the systems fragment in the TARNWELL and SYSTEMS root elements. An ASSERT in this void
    // helper only leaves the helper, so the calling test keeps running after a failure here.
    void Catalog(const std::string& systems) {
        twtest::WriteFile(dir / "xml/twmain.xml",
                          "<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>\n<TARNWELL><SYSTEMS>" +
                              systems + "</SYSTEMS></TARNWELL>");
        ASSERT_TRUE(catalog.FindXmlDB(source, "TWMAIN.XML"));
        ASSERT_TRUE(catalog.OpenMainXMLFile());
    }
    std::vector<std::string> Ids() {
        std::vector<std::string> ids;
        for (const auto& e : catalog.Entries())
            ids.push_back(e.packageId);
        return ids;
    }
};

// By default the ID has two attributes and an empty DEPS container, the shape ReadPackages
// accepts.
std::string Package(const std::string& id, const std::string& attributes = "T=\"\" M=\"dynamic\"",
                    const std::string& dependencies = "<DEPS/>") {
    return "<PACKAGE><ID " + attributes + ">" + id + "</ID>" + dependencies + "</PACKAGE>";
}

}  // namespace

TEST_F(CatalogFixture, ModelsAreFoundByTheirBoardInWMI1ThenWMI2ThenWMI3) {
    Catalog(
        "<SYSTEM><WMI1>VB-1</WMI1><UNIQUEID>U1</UNIQUEID></SYSTEM>"
        "<SYSTEM><WMI1>OTHER</WMI1><WMI2>VB-2</WMI2><UNIQUEID>U2</UNIQUEID><UNIQUEID>U2b</UNIQUEID>"
        "<MARKETINGNAME>Desk 2</MARKETINGNAME><MARKETINGNAME>Desk 2 Pro</MARKETINGNAME>" +
        Package("200") + "</SYSTEM>");
    // VB-2 only appears in WMI2 of the second system, so that field is reported. The first
    // UNIQUEID is used, and all MARKETINGNAME values are joined by newlines.
    ASSERT_TRUE(catalog.FindSystem("VB-2"));
    EXPECT_EQ(catalog.GetFieldName(), "WMI2");
    EXPECT_EQ(catalog.GetUniqueSystemID(), "U2");
    EXPECT_EQ(catalog.MarketingName(), "Desk 2\nDesk 2 Pro");
    EXPECT_EQ(catalog.ReadPackages(source, false), 1);
    EXPECT_FALSE(catalog.FindSystem("vb-2")) << "the comparison keeps case";
    // A board text holding an apostrophe must match nothing, not even with the always-true tail it
    // carries.
    EXPECT_FALSE(catalog.FindSystem("VB-2' or '1'='1")) << "an apostrophe never matches";
    EXPECT_FALSE(catalog.FindSystem(""));
}

TEST_F(CatalogFixture, SystemsSharingABoardPoolTheirPackagesAndNames) {
    // Both systems carry board VB-1 and are pooled. The unique id comes from the first system,
    // while the names and packages come from both, in document order.
    Catalog("<SYSTEM><WMI1>VB-1</WMI1><UNIQUEID>FIRST</UNIQUEID><MARKETINGNAME>A</MARKETINGNAME>" +
            Package("101") +
            "</SYSTEM><SYSTEM><WMI1>VB-1</WMI1><UNIQUEID>SECOND</UNIQUEID><MARKETINGNAME>B</"
            "MARKETINGNAME>" +
            Package("102") + "</SYSTEM>");
    ASSERT_TRUE(catalog.FindSystem("VB-1"));
    EXPECT_EQ(catalog.GetUniqueSystemID(), "FIRST");
    EXPECT_EQ(catalog.MarketingName(), "A\nB");
    EXPECT_EQ(catalog.ReadPackages(source, false), 2);
    EXPECT_EQ(Ids(), (std::vector<std::string>{"101", "102"}));
}

TEST_F(CatalogFixture, AMalformedPackageEndsTheList) {
    struct Case {
        std::string broken;
        const char* why;
    } cases[] = {
        {"<PACKAGE><ID T=\"\">300</ID><DEPS/></PACKAGE>", "one attribute"},
        {"<PACKAGE><ID T=\"\" M=\"\">300</ID></PACKAGE>", "no dependency container"},
        {"<PACKAGE><ID T=\"\" M=\"\">300</ID><DEPS><D T=\"pre\">301</D></DEPS></PACKAGE>",
         "a broken dependency"},
    };
    // Each broken package stops the reading, so package 400 after it is never read and only 100 is
    // counted.
    for (const Case& c : cases) {
        Catalog("<SYSTEM><WMI1>VB-1</WMI1>" + Package("100") + c.broken + Package("400") +
                "</SYSTEM>");
        ASSERT_TRUE(catalog.FindSystem("VB-1"));
        EXPECT_EQ(catalog.ReadPackages(source, false), 1) << c.why;
        EXPECT_EQ(Ids(), std::vector<std::string>{"100"}) << c.why;
    }
    // An empty DEPS is accepted. A dependency needs two attributes: A and B give type and method,
    // so the values are taken by position, not by name.
    Catalog("<SYSTEM><WMI1>VB-1</WMI1>" + Package("100", "T=\"\" M=\"\"", "<DEPS></DEPS>") +
            Package("200", "T=\"\" M=\"\"", "<DEPS><D A=\"pre\" B=\"static\">201</D></DEPS>") +
            "</SYSTEM>");
    ASSERT_TRUE(catalog.FindSystem("VB-1"));
    EXPECT_EQ(catalog.ReadPackages(source, false), 2) << "an empty container is fine";
    ASSERT_EQ(catalog.Entries()[1].dependencies.size(), 1u);
    EXPECT_EQ(catalog.Entries()[1].dependencies[0].type, "pre");
    EXPECT_EQ(catalog.Entries()[1].dependencies[0].method, "static");
}

TEST_F(CatalogFixture, DescriptionPathsAreLookedUpUnlessAskedNotTo) {
    // The description file sits in a subfolder and is still found, for package 100 and for its
    // dependency with the same id. Package 999 has no file, so its path stays empty.
    twtest::WriteFile(dir / "xml/sub/100.xml", "<DRIVER/>");
    Catalog("<SYSTEM><WMI1>VB-1</WMI1>" +
            Package("100", "T=\"\" M=\"\"", "<DEPS><D T=\"pre\" M=\"\">100</D></DEPS>") +
            Package("999") + "</SYSTEM>");
    ASSERT_TRUE(catalog.FindSystem("VB-1"));
    ASSERT_EQ(catalog.ReadPackages(source, false), 2);
    EXPECT_EQ(catalog.Entries()[0].descriptionPath, dir / "xml/sub/100.xml");
    EXPECT_EQ(catalog.Entries()[0].dependencies[0].descriptionPath, dir / "xml/sub/100.xml");
    EXPECT_EQ(catalog.Entries()[1].descriptionPath, "");
    // Passing true skips the lookup, and the paths found by the previous read are cleared.
    ASSERT_EQ(catalog.ReadPackages(source, true), 2);
    EXPECT_EQ(catalog.Entries()[0].descriptionPath, "");
    EXPECT_EQ(catalog.Entries()[0].dependencies[0].descriptionPath, "");
}

TEST(CatalogDuplicates, TheEntryWithoutTypeWinsElseTheFirstExceptStaticOverDynamic) {
    struct Entry {
        const char* id;
        const char* type;
        const char* method;
    };
    // Entries are duplicates when they share a base: the id up to the first underscore after its
    // first character. For example, with {"100","pre"} and {"100_2",""} the second has no type and
    // the first has one, so the first is dropped. "100" and "1000" have different bases, so both
    // stay.
    struct Case {
        std::vector<Entry> entries;
        std::vector<std::string> kept;
    } cases[] = {
        {{{"100", "", "dynamic"}, {"100_A", "", "dynamic"}}, {"100"}},
        {{{"100", "pre", ""}, {"100_2", "", ""}}, {"100_2"}},
        {{{"100", "", ""}, {"100_2", "post", ""}}, {"100"}},
        {{{"100", "", "Dynamic"}, {"100_2", "", "STATIC"}}, {"100_2"}},
        {{{"100", "", "static"}, {"100_2", "", "dynamic"}}, {"100"}},
        {{{"_100", "", ""}, {"_100", "", ""}},
         {"_100"}},  // an underscore first is part of the base
        {{{"100", " ", ""}, {"100", "", ""}, {"200", "", ""}, {"100", "", "x"}}, {"100", "200"}},
        {{{"A_1", "x", ""}, {"A_2", "y", ""}, {"A_3", "", ""}}, {"A_3"}},
        {{{"100", "", ""}, {"1000", "", ""}}, {"100", "1000"}},
    };
    for (const Case& c : cases) {
        std::vector<CatalogPackageEntry> entries;
        for (const Entry& e : c.entries)
            entries.push_back({e.id, e.type, e.method, "", {}});
        CMainCatalog::RemoveDuplicatePackages(entries);
        std::vector<std::string> kept;
        for (const auto& e : entries)
            kept.push_back(e.packageId);
        // Streaming the first two ids names the failing case.
        EXPECT_EQ(kept, c.kept) << c.entries[0].id << "/" << c.entries[1].id;
    }
}

// Without a file neither the find nor the open succeeds. A truncated file is found but fails to
// open, and ReadPackages then returns -1.
TEST_F(CatalogFixture, ABrokenOrMissingCatalogCannotBeOpened) {
    CMainCatalog missing;
    EXPECT_FALSE(missing.FindXmlDB(source, "twmain.xml"));
    EXPECT_FALSE(missing.OpenMainXMLFile());
    twtest::WriteFile(dir / "xml/twmain.xml", "<TARNWELL><SYSTEMS><SYSTEM>");
    ASSERT_TRUE(catalog.FindXmlDB(source, "twmain.xml"));
    EXPECT_FALSE(catalog.OpenMainXMLFile());
    EXPECT_EQ(catalog.ReadPackages(source, false), -1);
}

namespace {

// The pairwise walk over the whole list, as defined.
void ReferenceRemoveDuplicates(std::vector<CatalogPackageEntry>& entries) {
    // Searching from index 1 keeps a leading underscore in the base: "_100" stays "_100", while
    // "100_A" becomes "100".
    auto base = [](const std::string& id) {
        size_t u = id.find('_', 1);
        return u == std::string::npos ? id : id.substr(0, u);
    };
    for (size_t i = 0; i < entries.size(); ++i) {
        for (size_t j = i + 1; j < entries.size();) {
            if (base(entries[i].packageId) != base(entries[j].packageId)) {
                ++j;
                continue;
            }
            // j is dropped when its trimmed type is not blank, or when i has a blank type and the
            // pair is not i dynamic with j static (compared in lowercase). Otherwise i is dropped,
            // and a static entry beats an earlier dynamic one.
            bool deleteJ = !tw::Trim(entries[j].type).empty() ||
                           (tw::Trim(entries[i].type).empty() &&
                            !(tw::ToLower(entries[i].method) == "dynamic" &&
                              tw::ToLower(entries[j].method) == "static"));
            if (deleteJ) {
                // j is not advanced here, because the erase moves the next entry into slot j.
                entries.erase(entries.begin() + static_cast<long>(j));
            } else {
                entries.erase(entries.begin() + static_cast<long>(i));
                // The entry now in slot i is compared from scratch with everything after it. If i
                // was the last slot, the inner loop stops and the outer loop ends.
                j = i + 1;
                if (i >= entries.size())
                    break;
            }
        }
    }
}

}  // namespace

TEST(CatalogDuplicates, GroupedRemovalEqualsThePairwiseWalk) {
    // The fixed seed makes every round repeatable, so a round number in a failure message can be
    // replayed.
    std::mt19937 random(42);
    const char* ids[] = {"100", "100_A", "100_B", "200", "200_X", "_300", "300", "4"};
    const char* types[] = {"", "", " ", "pre", "post"};
    const char* methods[] = {"dynamic", "static", "", "Dynamic", "STATIC"};
    for (int round = 0; round < 500; ++round) {
        std::vector<CatalogPackageEntry> entries;
        // Each round builds between 0 and 11 entries.
        for (int n = random() % 12; n > 0; --n) {
            entries.push_back(
                {ids[random() % 8], types[random() % 5], methods[random() % 5], "", {}});
            // The description path holds the entry's 1-based position. The ids, types and methods
            // repeat, so this is what shows that both functions keep the same entries in the same
            // order.
            entries.back().descriptionPath =
                std::to_string(entries.size());  // tells equal entries apart
        }
        std::vector<CatalogPackageEntry> expected = entries;
        ReferenceRemoveDuplicates(expected);
        CMainCatalog::RemoveDuplicatePackages(entries);
        ASSERT_EQ(entries.size(), expected.size()) << round;
        for (size_t i = 0; i < entries.size(); ++i)
            ASSERT_EQ(entries[i].descriptionPath, expected[i].descriptionPath) << round;
    }
}

// Each "&" must begin one of the five predefined entities or a character reference. rfind with
// position 0 is a starts-with test, and six characters cover the longest names, "&quot;" and
// "&apos;".
TEST(DemoRepository, EveryCatalogFileIsWellFormedXml) {
    // The product reads a raw "&" leniently; the files it ships must not need that.
    size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(std::string(TW_TEST_SOURCE_DIR) +
                                                                 "/examples/repository/html/xml")) {
        if (entry.path().extension() != ".xml")
            continue;
        ++files;
        const std::string text = twtest::ReadFile(entry.path());
        for (size_t at = text.find('&'); at != std::string::npos; at = text.find('&', at + 1)) {
            const std::string rest = text.substr(at, 6);
            const bool reference = rest.rfind("&amp;", 0) == 0 || rest.rfind("&lt;", 0) == 0 ||
                                   rest.rfind("&gt;", 0) == 0 || rest.rfind("&quot;", 0) == 0 ||
                                   rest.rfind("&apos;", 0) == 0 || rest.rfind("&#", 0) == 0;
            EXPECT_TRUE(reference) << entry.path() << " at " << at << ": " << rest;
        }
        pugi::xml_document document;
        EXPECT_TRUE(document.load_string(text.c_str())) << entry.path();
    }
    // Requiring more than ten files keeps a wrong or empty directory from passing with no checks
    // run.
    EXPECT_GT(files, 10u);
}
