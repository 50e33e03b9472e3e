/*
 * Checks how CBIOSUpdate turns a BIOS package list into one offer: LoadXml or LoadFile fills it,
 * GetPackage returns the offered package or null, and WhyNoOffer then tells why there is none.
 */
#include <gtest/gtest.h>

#include <pugixml.hpp>

#include "TestSupport.h"
#include "public/BIOSUpdate.h"

namespace {
// Builds a package with every field a complete one has; the default extra adds an optional
// MessageAfter, which one case leaves out.
std::string Package(const std::string& major, const std::string& minor, const std::string& date,
                    const std::string& extra = "<MessageAfter>Restart now</MessageAfter>") {
    return "<BIOSPackage><PackageID>9001010</PackageID><Name>BIOS D4120</Name><VersionMajor>" +
           major + "</VersionMajor><VersionMinor>" + minor + "</VersionMinor><Date>" + date +
           "</Date><Url>https://h/b.zip</Url><Size>1048576</Size><UpdateOnReboot>TRUE"
           "</UpdateOnReboot><MessageBefore>Plug in the power supply</MessageBefore>" +
           extra + "</BIOSPackage>";
}
}  // namespace

TEST(BIOSUpdate, TheFirstCompletePackageIsTheOffer) {
    // The description joins Name with "Version major - minor", dropping empty parts. The
    // eight-digit date 20160131 becomes 31.01.2016, and a seven-digit one gives an empty date.
    // Only the first of two packages is offered.
    struct Case {
        std::string xml;
        bool loaded;
        const char* description;  // nullptr: no offer
        const char* date;
        eNoBiosOffer why = eNoBiosOffer::NotAsked;  // when there is no offer
    } cases[] = {
        {"<BIOSPackages>" + Package("1", "20", "20160131") + Package("9", "99", "x") +
             "</BIOSPackages>",
         true, "BIOS D4120 Version 1 - 20", "31.01.2016"},
        {"<BIOSPackages>" + Package("", "20", "2016013") + "</BIOSPackages>", true,
         "BIOS D4120 Version 20", ""},
        {"<BIOSPackages>" + Package("", "", "20160131", "") + "</BIOSPackages>", true, "BIOS D4120",
         "31.01.2016"},
        {"<BIOSPackages><BIOSPackage><PackageID>1</PackageID></BIOSPackage></BIOSPackages>", true,
         nullptr, "", eNoBiosOffer::Unreadable},
        {"<BIOSUpdates/>", true, nullptr, "", eNoBiosOffer::NoOffer},
    };
    for (const Case& c : cases) {
        pugi::xml_document doc;
        ASSERT_TRUE(doc.load_string(c.xml.c_str()));
        CBIOSUpdate update;
        // LoadXml succeeds even when nothing is offered: an incomplete package reads as
        // Unreadable, and a document that is no package list reads as NoOffer.
        EXPECT_EQ(update.LoadXml(doc), c.loaded) << c.xml;
        CBIOSPackage* p = update.GetPackage();
        ASSERT_EQ(p != nullptr, c.description != nullptr) << c.xml;
        if (!p) {
            EXPECT_EQ(update.WhyNoOffer(), c.why) << c.xml;
            continue;
        }
        EXPECT_EQ(p->GetDescription(), c.description);
        EXPECT_EQ(p->GetDateFormatted(), c.date);
        EXPECT_EQ(p->GetPackageType(), PackageBios);
        EXPECT_EQ(p->GetFileSize(), 1048576u);
        EXPECT_TRUE(p->IsUpdateOnReboot());
        EXPECT_EQ(p->GetID(), "9001010");
    }
    twtest::TempDir dir;
    // A cut-off file fails to load and leaves no offer, reported as Unreadable.
    twtest::WriteFile(dir / "BIOSUpdate.xml", "<BIOSPackages><BIOSPackage><PackageID>");
    CBIOSUpdate update;
    EXPECT_FALSE(update.LoadFile(dir / "BIOSUpdate.xml")) << "a truncated file";
    EXPECT_EQ(update.GetPackage(), nullptr);
    EXPECT_EQ(update.WhyNoOffer(), eNoBiosOffer::Unreadable);
}
