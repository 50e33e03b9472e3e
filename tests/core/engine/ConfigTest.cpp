/*
 * Tests how CTarnwellConfig reads config.ini inside a simulated machine profile. The fixture makes
 * a temporary directory, a profile inside it installed as the platform, and an application folder.
 * Load writes the given text there as config.ini and loads it. The cases cover booleans, numbered
 * path lists, expanded and relative paths, numbered items, the defaults that hold without a key or
 * a file, and passwords that are scrambled in the file and clear when read. Drive-letter paths
 * come out under the profile's drives folder, so expected paths are built from profile or dir.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "IniFile.h"
#include "ScopedPlatform.h"
#include "TestSupport.h"
#include "engine/PasswordScrambler.h"
#include "public/TarnwellConfig.h"

namespace {

struct ConfigFixture : ::testing::Test {
    // Members are initialised in declaration order: dir exists before the profile is made in it,
    // and the profile exists before the platform is installed on it.
    twtest::TempDir dir;
    std::string profile = twtest::MakeProfile(dir / "m");
    twtest::ScopedPlatform platform{profile};
    // The defaults resolve beside this folder, not inside it, for example dir/app/driver and
    // dir/app/html/xml.
    std::string app = dir / "app/bin";

    ConfigFixture() { std::filesystem::create_directories(app); }
    CTarnwellConfig Load(const std::string& ini) {
        twtest::WriteFile(app + "/config.ini", ini);
        // The trailing backslash and space must be trimmed; the last check of
        // PathsAreExpandedAndMadeAbsolute relies on this.
        CTarnwellConfig config(app + "\\ ");
        EXPECT_TRUE(config.LoadConfig(app + "/config.ini"));
        return config;
    }
};

}  // namespace

TEST_F(ConfigFixture, BooleansAreTrueOnlyForTrueAndOne) {
    struct Case {
        const char* text;
        bool expected;
    } cases[] = {{"\"1\"", true}, {"true", true}, {"TRUE ", true}, {"yes", false},
                 {"on", false},   {"2", false},   {"0", false},    {"", false}};
    for (const Case& c : cases) {
        CTarnwellConfig config = Load(std::string("[CONFIG]\r\nWEBUPDATE=") + c.text + "\r\n");
        EXPECT_EQ(config.IsInternetEnabled(), c.expected) << c.text;
    }
    EXPECT_TRUE(Load("[CONFIG]\r\n").IsInternetEnabled()) << "a missing key keeps the default";
}

TEST_F(ConfigFixture, PathListsKeepTheirDefaultUntilTheBaseKeyIsThere) {
    // XML_PATH_1 is ignored without XML_PATH, so the default html/xml folder stays.
    CTarnwellConfig onlyNumbered = Load("[PATHS]\r\nXML_PATH_1=C:\\xml\r\n");
    EXPECT_EQ(onlyNumbered.GetXmlFilesSource().GetPaths(),
              std::vector<std::string>{dir / "app/html/xml"});

    // The empty DRIVER_PATH_1 is skipped but reading goes on to DRIVER_PATH_2; the missing
    // DRIVER_PATH_3 ends the list, so DRIVER_PATH_4 never appears.
    CTarnwellConfig gaps = Load(
        "[PATHS]\r\nDRIVER_PATH=D:\\drv\r\nDRIVER_PATH_1=\r\nDRIVER_PATH_2=E:\\drv\r\n"
        "DRIVER_PATH_4=F:\\never\r\n");
    EXPECT_EQ(gaps.GetDriverFilesSource().GetPaths(),
              (std::vector<std::string>{profile + "/drives/D/drv", profile + "/drives/E/drv"}));
}

TEST_F(ConfigFixture, PathsAreExpandedAndMadeAbsolute) {
    // %ProgramData% expands to a C: path mapped into the profile's drives, .\hf is taken relative
    // to app, and ..\logs climbs from app/bin to dir/app/logs.
    CTarnwellConfig config = Load(
        "[PATHS]\r\nSOFTWARE_PATH=%ProgramData%\\sw\r\nHOTFIX_PATH=.\\hf\r\n"
        "[twcmd.exe]\r\nLOG_PATH=..\\logs\\cmd.xml\r\n");
    EXPECT_EQ(config.GetApplicationFilesSource().GetPaths(),
              std::vector<std::string>{profile + "/drives/C/ProgramData/sw"});
    EXPECT_EQ(config.GetHotfixFilesSource().GetPaths(), std::vector<std::string>{app + "/hf"});
    EXPECT_EQ(config.GetCmdLogPath(), dir / "app/logs/cmd.xml");
    EXPECT_EQ(config.GetGuiLogPath(), app + "/Tarnwell.log.xml");
    EXPECT_EQ(config.GetApplicationPath(), app) << "trailing spaces and separators are trimmed";
}

TEST_F(ConfigFixture, AnExtractionPathWhoseParentIsMissingFallsBackToTheCommonDataFolder) {
    // Creating the expanded folder's parent lets the configured path stand; on the Q: drive no
    // parent exists, so the common data folder is used and created.
    std::filesystem::create_directories(profile + "/drives/C/Windows/Temp");
    EXPECT_EQ(Load("[PATHS]\r\nEXTRACT_PATH=%TEMP%\\tw\r\n").GetExtractionPath(),
              profile + "/drives/C/Windows/Temp/tw");
    CTarnwellConfig missing = Load("[PATHS]\r\nEXTRACT_PATH=Q:\\nowhere\\tw\r\n");
    EXPECT_EQ(missing.GetExtractionPath(), profile + "/drives/C/ProgramData/Veyra/Tarnwell");
    EXPECT_TRUE(std::filesystem::is_directory(missing.GetCommonDataFolder()));
}

TEST_F(ConfigFixture, MinimalBiosVersionItemsStopAtTheFirstGap) {
    // Item1 and Item2 are read; Item3 is missing, so Item4 is never reached and the count is 2.
    CTarnwellConfig config = Load(
        "[SecureUpdateMinimalBiosVersion]\r\nItem1=D3401-A1;1.20\r\nItem2=D3402;2.00\r\nItem4="
        "D3403;3.00\r\n");
    EXPECT_EQ(config.GetSecureUpdateMinimalBiosVersionItems().size(), 2u);
}

TEST_F(ConfigFixture, PasswordsAreStoredScrambledAndReadBackInClear) {
    CTarnwellConfig config = Load(
        "; keep me\r\n[PROXY]\r\nPROXY_TYPE=2\r\nPROXY_USERNAME=proxyuser\r\n"
        "[DOWNLOAD]\r\nDOWNLOAD_USERNAME=dl\r\nDOWNLOAD_PASSWORD=" +
        tw::ScramblePassword("dl-secret", 17) + "\r\n");
    EXPECT_EQ(config.GetDownloadUserName(), "dl");
    EXPECT_EQ(config.GetDownloadPassword(), "dl-secret");
    // The rewrite keeps the comment line and PROXY_TYPE, and puts PROXY_PASSWORD after the
    // existing keys of the section without any clear text.
    config.SetProxyPassword("s3cret pass");
    std::string text = twtest::ReadFile(app + "/config.ini");
    EXPECT_EQ(text.find("s3cret"), std::string::npos);
    EXPECT_EQ(
        text.rfind(
            "; keep me\r\n[PROXY]\r\nPROXY_TYPE=2\r\nPROXY_USERNAME=proxyuser\r\nPROXY_PASSWORD=",
            0),
        0u);
    // A second config loaded from the rewritten file shows that the scrambled value reads back in
    // clear.
    CTarnwellConfig again(app);
    again.LoadConfig(app + "/config.ini");
    EXPECT_EQ(again.GetProxyPassword(), "s3cret pass");
    EXPECT_EQ(again.GetProxyType(), 2);
}

TEST_F(ConfigFixture, AProxyPasswordIsStoredWholeOrNotAtAll) {
    const size_t longest = CTarnwellConfig::MaxProxyPasswordBytes();
    EXPECT_GT(longest, 100u);
    struct Case {
        std::string password;
        bool stored;
    } cases[] = {
        {"abctwcmdxyz", true},
        {"trailing  ", true},
        {" leading", true},
        {"\"quoted\"", true},
        {std::string(longest, '\xff'), true},
        {std::string(longest + 1, 'x'), false},
        {std::string(300, 'x'), false},
    };
    for (const Case& c : cases) {
        // Each case starts from a stored password of before, so a refused write is seen by reading
        // before back.
        CTarnwellConfig config =
            Load("[PROXY]\r\nPROXY_PASSWORD=" + tw::ScramblePassword("before", 3) + "\r\n");
        EXPECT_EQ(config.SetProxyPassword(c.password), c.stored) << c.password.size();
        CTarnwellConfig again(app);
        again.LoadConfig(app + "/config.ini");
        EXPECT_EQ(again.GetProxyPassword(), c.stored ? c.password : "before") << c.password.size();
    }
    std::filesystem::remove(app + "/config.ini");
    // With no file present, setting a password fails instead of creating a configuration.
    CTarnwellConfig none(app);
    EXPECT_FALSE(none.SetProxyPassword("secret"));
    EXPECT_FALSE(twtest::Exists(app + "/config.ini")) << "no configuration is made for it";
}

TEST_F(ConfigFixture, WithoutTheFileEveryDefaultHolds) {
    CTarnwellConfig config(app);
    // LoadConfig reports a missing file as false, but every getter below still answers with its
    // default.
    EXPECT_FALSE(config.LoadConfig(app + "/config.ini"));
    EXPECT_TRUE(config.IsInternetEnabled());
    EXPECT_TRUE(config.IsSystemRestoreEnabled());
    EXPECT_FALSE(config.IsSelfUpdateAllowed());
    EXPECT_EQ(config.GetProxyType(), 0);
    EXPECT_EQ(config.GetDownloadUserName(), "");
    EXPECT_EQ(config.GetDriverFilesSource().GetPaths(),
              std::vector<std::string>{dir / "app/driver"});
}

TEST_F(ConfigFixture, InternetModeNeedsWebUpdateAndMakesTheDownloadFolders) {
    // With WEBUPDATE=0 the request for internet mode is ignored, and the file sources stay out of
    // it too.
    CTarnwellConfig disabled = Load("[CONFIG]\r\nWEBUPDATE=0\r\n");
    disabled.SetInternetMode(true);
    EXPECT_FALSE(disabled.IsInternetMode());
    EXPECT_FALSE(disabled.GetXmlFilesSource().IsInternetMode());

    CTarnwellConfig config = Load("[CONFIG]\r\nWEBUPDATE=1\r\n");
    // Allowed internet mode creates download/xml and download/files under the extraction path and
    // points the sources at them; turning it off switches the sources back.
    config.SetInternetMode(true);
    EXPECT_TRUE(config.IsInternetMode());
    EXPECT_TRUE(std::filesystem::is_directory(config.GetExtractionPath() + "/download/xml"));
    EXPECT_TRUE(std::filesystem::is_directory(config.GetExtractionPath() + "/download/files"));
    EXPECT_EQ(config.GetXmlFilesSource().GetInternetFolder(),
              config.GetExtractionPath() + "/download/xml");
    EXPECT_EQ(config.GetHotfixFilesSource().GetInternetFolder(),
              config.GetExtractionPath() + "/download/files");
    EXPECT_TRUE(config.GetDriverFilesSource().IsInternetMode());
    config.SetInternetMode(false);
    EXPECT_FALSE(config.GetDriverFilesSource().IsInternetMode());
}

TEST_F(ConfigFixture, TheShippedExampleCarriesTheDownloadCredentialsScrambled) {
    CTarnwellConfig config =
        Load(twtest::ReadFile(std::string(TW_TEST_SOURCE_DIR) + "/examples/config.ini"));
    EXPECT_EQ(config.GetDownloadUserName(), "VIVovor");
    // The raw value is read past CTarnwellConfig, so the test can check that the file holds only
    // the scrambled form.
    tw::IniFile raw(twtest::ReadFile(app + "/config.ini"));
    std::string stored = raw.GetString("DOWNLOAD", "DOWNLOAD_PASSWORD", "");
    EXPECT_FALSE(stored.empty());
    EXPECT_FALSE(config.GetDownloadPassword().empty());
    EXPECT_NE(stored, config.GetDownloadPassword()) << "never in clear in the file";
    EXPECT_EQ(tw::UnscramblePassword(stored), config.GetDownloadPassword());
}
