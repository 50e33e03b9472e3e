/*
 * Checks tw::IniFile reading, in-place writing and tw::WritePrivateProfileString on disk. Lookups
 * ignore case in section and key names and trim blanks. They drop one matching pair of quotes,
 * skip ';' lines, read only the first section of a given name and cut values at 259 characters. A
 * write changes only the addressed line or adds the key or section, and every other byte stays as
 * it was.
 */
#include <gtest/gtest.h>

#include "IniFile.h"
#include "TestSupport.h"

using tw::IniFile;

TEST(IniFile, ReadsLikeTheSystemsProfileFunctions) {
    IniFile ini(
        "; settings\r\n"
        "[Paths]\r\n"
        "  XML_PATH =  ..\\html\\xml  \r\n"
        "quoted=\"C:\\with spaces\\\"\r\n"
        "single='x'\r\n"
        "half=\"open\r\n"
        "empty=\r\n"
        "; DRIVER_PATH=commented\r\n"
        "[CONFIG]\r\n"
        "WEBUPDATE=\"1\"\r\n"
        "[paths]\r\n"
        "LATER=second section of that name is not read\r\n"
        "long=" +
        std::string(300, 'x') + "\r\n");
    // The key "half" keeps its lone opening quote because it has no closing one. DRIVER_PATH
    // exists only as a comment and LATER only under the second [paths], so both give the default.
    struct Case {
        const char* section;
        const char* key;
        const char* expected;
    } cases[] = {
        {"PATHS", "xml_path", "..\\html\\xml"},
        {"Paths", "quoted", "C:\\with spaces\\"},
        {"Paths", "single", "x"},
        {"Paths", "half", "\"open"},
        {"Paths", "empty", ""},
        {"Paths", "DRIVER_PATH", "default"},
        {"config", "WEBUPDATE", "1"},
        {"Paths", "LATER", "default"},
        {"Nowhere", "x", "default"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ini.GetString(c.section, c.key, "default"), c.expected) << c.key;
    // HasKey tells a key with an empty value apart from one that is absent.
    EXPECT_FALSE(ini.HasKey("Paths", "DRIVER_PATH"));
    EXPECT_TRUE(ini.HasKey("Paths", "empty"));
}

TEST(IniFile, ValuesAreCutAt259Characters) {
    IniFile ini("[S]\nlong=" + std::string(300, 'x') + "\n");
    // 300 characters are stored and 259 come back.
    EXPECT_EQ(ini.GetString("S", "long", "").size(), 259u);
}

TEST(IniFile, WritingOneKeyKeepsEveryOtherByte) {
    const std::string original =
        "; proxy "
        "settings\r\n[PROXY]\r\nPROXY_TYPE=1\r\nPROXY_PASSWORD=old\r\n\r\n[OTHER]\r\nA=1\r\n";
    struct Case {
        const char* section;
        const char* key;
        std::string expected;
    } cases[] = {
        {"proxy", "proxy_password",
         "; proxy "
         "settings\r\n[PROXY]\r\nPROXY_TYPE=1\r\nPROXY_PASSWORD=NEW\r\n\r\n[OTHER]\r\nA=1\r\n"},
        {"PROXY", "PROXY_SERVER",
         "; proxy "
         "settings\r\n[PROXY]\r\nPROXY_TYPE=1\r\nPROXY_PASSWORD=old\r\nPROXY_SERVER=NEW\r\n\r\n["
         "OTHER]\r\nA=1\r\n"},
        {"NEWSECTION", "K", original + "[NEWSECTION]\r\nK=NEW\r\n"},
    };
    // Each case starts from a fresh copy. A present key is changed in place. A new key goes after
    // the section's last key and before the blank line. A new section is appended at the end with
    // CR LF.
    for (const Case& c : cases) {
        IniFile ini(original);
        ini.SetString(c.section, c.key, "NEW");
        EXPECT_EQ(ini.text(), c.expected) << c.key;
    }
}

TEST(IniFile, WritesToDiskAndCreatesAMissingFile) {
    twtest::TempDir dir;
    std::string path = dir / "config.ini";
    // A missing file is created and written with CR LF line ends.
    ASSERT_TRUE(tw::WritePrivateProfileString("PROXY", "PROXY_PASSWORD", "abc", path));
    EXPECT_EQ(twtest::ReadFile(path), "[PROXY]\r\nPROXY_PASSWORD=abc\r\n");
    twtest::WriteFile(path, "[PROXY]\nX=1\n");
    // An existing file that uses LF alone gets the new key with LF too.
    ASSERT_TRUE(tw::WritePrivateProfileString("PROXY", "PROXY_PASSWORD", "abc", path));
    EXPECT_EQ(twtest::ReadFile(path), "[PROXY]\nX=1\nPROXY_PASSWORD=abc\n")
        << "the file's own line ends are kept";
}
