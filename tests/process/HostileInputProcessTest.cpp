// Hostile catalogs and descriptions: refused with a clear word, never a crash.
#include <gtest/gtest.h>

#include <string>

#include "DemoFixture.h"
#include "TestSupport.h"

namespace {

std::string Nested(size_t levels, const std::string& text) {
    std::string out;
    out.reserve(levels * 7 + text.size());
    for (size_t i = 0; i < levels; ++i)
        out += "<a>";
    out += text;
    for (size_t i = 0; i < levels; ++i)
        out += "</a>";
    return out;
}

}  // namespace

TEST_F(DemoFixture, TextNestedAHundredThousandLevelsDeepIsRefused) {
    const std::string catalog = repository + "/html/xml/twmain.xml";
    const std::string demo = twtest::ReadFile(catalog);
    twtest::WriteFile(catalog, "<TARNWELL><SYSTEMS><SYSTEM><WMI1>" + Nested(100000, "VB-4120") +
                                   "</WMI1></SYSTEM></SYSTEMS></TARNWELL>");
    twtest::ProcessResult r = Twcmd({"/LIST"});
    EXPECT_EQ(r.exitCode, 141) << r.out << r.err;
    EXPECT_NE(Log().find("nested more than 256 levels deep"), std::string::npos) << Log();

    // A description: the package is not offered, the rest is.
    twtest::WriteFile(catalog, demo);
    const std::string lan = repository + "/html/xml/1001010.xml";
    std::string text = twtest::ReadFile(lan);
    const std::string description = "<DESCRIPTION>Veyra Gigabit Ethernet Connection</DESCRIPTION>";
    ASSERT_NE(text.find(description), std::string::npos) << text;
    text.replace(text.find(description), description.size(),
                 "<DESCRIPTION>" + Nested(100000, "x") + "</DESCRIPTION>");
    twtest::WriteFile(lan, text);
    r = Twcmd({"/LIST"});
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_EQ(Listed(r.out),
              (std::vector<std::string>{"1001030", "1001030", "1001050", "1001040"}));
    EXPECT_NE(Log().find("1001010.xml cannot be read: elements nested more than 256"),
              std::string::npos)
        << Log();
}
