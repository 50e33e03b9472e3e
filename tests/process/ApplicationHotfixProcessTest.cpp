/*
 * Runs twcmd with /LIST against a repository and machine profile built by each test, and checks
 * which application and Windows update package IDs appear in its listing. RepositoryFixture writes
 * each package description into the repository's xml folder and records its ID. List then writes a
 * catalog of every recorded ID, patches the desktop JSON, writes a new profile folder and runs
 * twcmd with TARNWELL_MACHINE pointing at it. The free helpers build the XML fragments and OS JSON
 * that tests combine, and Section pulls the IDs of one titled part of the output. All descriptions
 * must exist before the List call that should see them.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include <nlohmann/json.hpp>

#include "TestSupport.h"

namespace fs = std::filesystem;
using json = nlohmann::json;

namespace {

// A product with a repository built by the test, on a desktop of the maker.
struct RepositoryFixture : ::testing::Test {
    twtest::TempDir dir;
    // The relative paths resolve from dir/product to dir/repo; updates are searched under two
    // folders, hotfixA and hotfixB.
    std::string product = twtest::MakeProductFolder(
        dir / "product", true,
        "[PATHS]\r\nXML_PATH=..\\repo\\xml\r\nDRIVER_PATH=..\\repo\\driver\r\nSOFTWARE_PATH=.."
        "\\repo\\software\r\n"
        "HOTFIX_PATH=..\\repo\\hotfixA\r\nHOTFIX_PATH_1=..\\repo\\hotfixB\r\n");
    std::string repo = dir / "repo";
    std::vector<std::string> packages;
    // Counts List calls so each gets its own profile folder (m0, m1, ...) and no earlier profile
    // is overwritten.
    int machines = 0;

    // Writing the same ID twice overwrites the file but records the ID twice, so the catalog would
    // name it twice.
    void Description(const std::string& id, const std::string& text) {
        twtest::WriteFile(repo + "/xml/" + id + ".xml", text);
        packages.push_back(id);
    }
    // Rewritten on every List call, so descriptions added between calls are included; every
    // package sits under the one system VB-4120.
    void Catalog() {
        std::string text = "<TARNWELL><SYSTEMS><SYSTEM><WMI1>VB-4120</WMI1>";
        for (const auto& id : packages)
            text += "<PACKAGE><ID T=\"\" M=\"dynamic\">" + id + "</ID><D/></PACKAGE>";
        twtest::WriteFile(repo + "/xml/twmain.xml", text + "</SYSTEM></SYSTEMS></TARNWELL>");
    }
    // merge_patch merges objects key by key and replaces arrays and scalars, so a patch changes
    // only the fields it names and keeps the rest of kVeyraDesktopJson.
    twtest::ProcessResult List(const json& patch, const std::string& registry = "") {
        Catalog();
        json doc = json::parse(twtest::kVeyraDesktopJson);
        doc.merge_patch(patch);
        std::string machine =
            twtest::MakeProfile(dir / ("m" + std::to_string(machines++)), doc.dump(), registry);
        twtest::RunOptions options;
        options.env["TARNWELL_MACHINE"] = machine;
        return twtest::Run(product + "/twcmd", {"/LIST"}, options);
    }
    // The IDs of one section of the listing, in order.
    static std::vector<std::string> Section(const std::string& out, const std::string& title) {
        std::vector<std::string> ids;
        size_t start = out.find(title);
        if (start == std::string::npos)
            return ids;
        // The section ends where the next title's " found" begins, or at the end of the output
        // when no later title follows.
        size_t end = out.find(" found", start + title.size());
        std::string section =
            out.substr(start, end == std::string::npos ? std::string::npos : end - start);
        // Only lines starting with two spaces are candidates; titles and other text are passed
        // over.
        for (size_t pos = section.find("\n  "); pos != std::string::npos;
             pos = section.find("\n  ", pos + 1)) {
            std::string line = section.substr(pos + 1, section.find('\n', pos + 1) - pos - 1);
            // A line counts as an entry only if columns 10 and 11 are spaces; e.g. "       A30
            // App A30" yields "       A30", trimmed to "A30". Only leading spaces are removed, so
            // an ID shorter than ten characters matches only when it ends at column 9.
            if (line.size() > 12 && line[10] == ' ' && line[11] == ' ')
                ids.push_back(tw_trim(line.substr(0, 10)));
        }
        return ids;
    }
    // A string of only spaces becomes empty, since find_first_not_of returns npos and erase(0,
    // npos) clears it.
    static std::string tw_trim(std::string s) {
        s.erase(0, s.find_first_not_of(' '));
        return s;
    }
};

// The sequence becomes the S attribute of the single Win10x64 OS entry, the check goes into
// DETECTINSTALL's REGKEYS, and dependencies are appended as given.
std::string Application(const std::string& id, const std::string& lang, const std::string& sequence,
                        const std::string& check = "", const std::string& dependencies = "",
                        const std::string& method = "") {
    (void)method;
    return "<APPLICATION><PACKAGENAME>" + id + ".zip</PACKAGENAME><PACKAGEID>" + id +
           "</PACKAGEID><DESCRIPTION>App " + id +
           "</DESCRIPTION><SETUPFILE>setup.exe</SETUPFILE><SETUPPARAMETER/><REBOOT>0</"
           "REBOOT><RELEASEDATE/><VERSION/>"
           "<MANUFACTURER/><CRC/><APPLANG>" +
           lang + "</APPLANG><OPERATINGSYSTEMS><OS S=\"" + sequence +
           "\">Win10x64</OS></OPERATINGSYSTEMS><DETECTINSTALL><REGKEYS>" + check +
           "</REGKEYS></DETECTINSTALL>" + dependencies + "</APPLICATION>";
}

// A REG_SZ check of Version under SOFTWARE\Tool against `value`, the key the tests' registry files
// set.
std::string Check(const std::string& value) {
    return "<REGKEY><TYPE>REG_SZ</TYPE><KEY>SOFTWARE\\Tool</KEY><KEYNAME>Version</"
           "KEYNAME><KEYVALUE>" +
           value + "</KEYVALUE></REGKEY>";
}

// A driver dependency for system VB-4120 on the device whose ID matches kLanDevice (the &amp;
// reads as &), with OS sequence 1 and `date` as the INF date.
std::string Dependency(const std::string& date) {
    return "<DEPENDENCIES><SYSTEM><WMI1>VB-4120</WMI1><INFDATA><DATE>" + date +
           "</DATE><VERSION>1</VERSION><INSTALLATIONFILE>n.inf</"
           "INSTALLATIONFILE><MANUFACTURER><NAME>V</NAME><DEVICE>"
           "<PCIID>PCI\\VEN_8086&amp;DEV_1502</PCIID><DESCRIPTION>LAN</DESCRIPTION></DEVICE></"
           "MANUFACTURER>"
           "<OPERATINGSYSTEMS><OS "
           "S=\"1\">Win10x64</OS></OPERATINGSYSTEMS></INFDATA></SYSTEM></DEPENDENCIES>";
}

// One PCI device whose hardware ID matches Dependency's PCIID and whose driverDate equals the date
// ADEV's dependency carries.
const json kLanDevice = {{"devices",
                          {{{"enumerator", "PCI"},
                            {"hardwareIds", {"PCI\\VEN_8086&DEV_1502"}},
                            {"driver", "{n}\\0001"},
                            {"driverDate", "6-21-2012"},
                            {"matchingDeviceId", "pci\\ven_8086&dev_1502"}}}}};

// The OS, editions and files arguments are inserted as raw XML; editions lands between
// OPERATINGSYSTEMS and FILES.
std::string Hotfix(const std::string& id, const std::string& kb, const std::string& oses,
                   const std::string& sp, const std::string& minSp, const std::string& editions,
                   const std::string& files) {
    return "<HOTFIX><PACKAGEID>" + id + "</PACKAGEID><HOTFIXID>" + kb +
           "</HOTFIXID><DESCRIPTION>Update " + kb + "</DESCRIPTION><SERVICEPACK>" + sp +
           "</SERVICEPACK><MINSERVICEPACK>" + minSp +
           "</MINSERVICEPACK><PARAMETER/><PREINSTALL/><REBOOT/><OPERATINGSYSTEMS>" + oses +
           "</OPERATINGSYSTEMS>" + editions + "<FILES>" + files + "</FILES></HOTFIX>";
}

std::string File(const std::string& language, const std::string& file) {
    return "<LANGUAGE><LANGNAME>" + language + "</LANGNAME><FILE>" + file + "</FILE></LANGUAGE>";
}

// The language defaults to 1033; the tests pass 1031 for the systems they treat as German.
json Os(int major, int minor, const std::string& servicePack, int edition, int language = 1033) {
    return {{"os",
             {{"major", major},
              {"minor", minor},
              {"servicePack", servicePack},
              {"edition", edition},
              {"systemDefaultUILanguage", language}}}};
}

}  // namespace

TEST_F(RepositoryFixture, ApplicationsByLanguageInstalledVersionDevicesAndSequence) {
    for (const char* id :
         {"A30", "AE", "A10", "ADE", "AGER", "AGERLOW", "AOLD", "ANEW", "ADEV", "ADEVX", "ASTAT"}) {
        // AMISS gets no zip, and ASTAT gets a zip but no description, so it never enters the
        // catalog.
        twtest::WriteFile(repo + "/software/" + id + ".zip", "x");
    }
    Description("A30", Application("A30", "*", "30"));
    Description("AE", Application("AE", "English", ""));
    Description("A10", Application("A10", "*", "10"));
    Description("AGER", Application("AGER", "German", "1"));
    Description("AGERLOW", Application("AGERLOW", "german", "1"));
    Description("AOLD", Application("AOLD", "*", "40",
                                    Check("1.2.0")));  // registry 1.10.0: byte-wise older
    Description("ANEW",
                Application("ANEW", "*", "40", Check("1.0")));  // registry 1.10.0: installed
    Description("ADEV", Application("ADEV", "*", "50", "", Dependency("6-21-2012")));
    Description("ADEVX", Application("ADEVX", "*", "50", "", Dependency("1-1-2013")));
    Description("AMISS", Application("AMISS", "*", "60"));  // no package file
    // Sets SOFTWARE\Tool Version to 1.10.0, the installed value that AOLD's and ANEW's checks
    // compare with.
    const std::string registry =
        "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Tool]\r\n"
        "\"Version\"=\"1.10.0\"\r\n";
    twtest::ProcessResult english = List(kLanDevice, registry);
    EXPECT_EQ(english.exitCode, 0) << english.out;
    // Left out on this English system: AGER and AGERLOW (German), ANEW (installed), ADEVX
    // (dependency dated 1-1-2013, later than the device's driver) and AMISS (no package file).
    EXPECT_EQ(Section(english.out, "Application(s) found"),
              (std::vector<std::string>{"ADEV", "A10", "A30", "AE", "AOLD"}))
        << "the kept dependency's OS sequence (1) is the application's";
    EXPECT_NE(twtest::ReadFile(product + "/twcmd.log.xml")
                  .find("Application package 'AMISS.zip' not found"),
              std::string::npos);

    // A copy keeps the LAN device; the patch replaces only the os object.
    json german = kLanDevice;
    german.merge_patch(Os(10, 0, "", 48, 1031));
    twtest::ProcessResult onGerman = List(german, registry);
    std::vector<std::string> listed = Section(onGerman.out, "Application(s) found");
    EXPECT_EQ(onGerman.exitCode, 0) << onGerman.out << onGerman.err;
    EXPECT_NE(std::find(listed.begin(), listed.end(), "AGER"), listed.end())
        << "German on a German system";
    EXPECT_EQ(std::find(listed.begin(), listed.end(), "AGERLOW"), listed.end())
        << "the name compares exactly";
    // The English-only AE is not offered on the German system.
    EXPECT_EQ(std::find(listed.begin(), listed.end(), "AE"), listed.end());

    // ForceInstall = 1 under the product's key makes ANEW appear again although its check finds it
    // installed.
    twtest::ProcessResult forced =
        List(kLanDevice, registry +
                             "\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Veyra\\Tarnwell]"
                             "\r\n\"ForceInstall\"=dword:00000001\r\n");
    listed = Section(forced.out, "Application(s) found");
    EXPECT_NE(std::find(listed.begin(), listed.end(), "ANEW"), listed.end())
        << "forced: offered again";
}

TEST_F(RepositoryFixture, HotfixesBySystemServicePackEditionLanguageAndInstalledState) {
    // The same relative file in both update folders, for HANY's w7\kb1.msu.
    twtest::WriteFile(repo + "/hotfixA/w7/kb1.msu", "a");
    twtest::WriteFile(repo + "/hotfixB/w7/kb1.msu", "b");
    twtest::WriteFile(repo + "/hotfixA/kb.msu", "x");
    twtest::WriteFile(repo + "/hotfixA/de.msu", "x");
    const std::string english = File("English", "\\kb.msu");
    // The OS name is written win7X64 here and Win7x64 elsewhere, yet HSP is expected in the
    // listing.
    Description("HSP", Hotfix("HSP", "KB100", "<OS s=\"20\">win7X64</OS>", "2", "1", "", english));
    Description("HIN", Hotfix("HIN", "KB200", "<OS s=\"20\">Win7x64</OS>", "2", "1", "", english));
    Description("HSP1",
                Hotfix("HSP1", "KB300", "<OS s=\"20\">Win7x64</OS>", "1", "0", "", english));
    Description("HMIN2",
                Hotfix("HMIN2", "KB400", "<OS s=\"20\">Win7x64</OS>", "3", "2", "", english));
    Description(
        "HENT",
        Hotfix("HENT", "KB500", "<OS s=\"20\">Win7x64</OS>", "2", "",
               "<FORCEOPERATINGSYSTEMS><OS>win7enterprise</OS></FORCEOPERATINGSYSTEMS>", english));
    // HANY's sequence 9 puts it ahead of HSP's 20 in the expected order, and its empty
    // FORCEOPERATINGSYSTEMS does not restrict the edition.
    Description("HANY", Hotfix("HANY", "KB600", "<OS s=\"9\">Win7x64</OS>", "2", "",
                               "<FORCEOPERATINGSYSTEMS/>",
                               File("German", "de.msu") + File("English", "w7\\kb1.msu")));
    Description("HOTHER",
                Hotfix("HOTHER", "KB700", "<OS s=\"1\">Win10x64</OS>", "2", "", "", english));
    Description("HNOFILE", Hotfix("HNOFILE", "KB800", "<OS s=\"1\">Win7x64</OS>", "2", "", "",
                                  File("English", "gone.msu")));
    twtest::WriteFile(repo + "/xml/hotfixes.xml",
                      "<HOTFIXES><PACKAGEID>HSP</PACKAGEID></HOTFIXES>");
    json win7sp1 = Os(6, 1, "Service Pack 1", 6);  // Windows 7 Professional SP1
    // The installed update "kb200 " differs from HIN's KB200 in case and a trailing space, yet HIN
    // is expected to be left out as installed.
    win7sp1["wmi"] = {{"root\\cimv2", {{"Win32_QuickFixEngineering", {{{"HotFixID", "kb200 "}}}}}}};
    twtest::ProcessResult r = List(win7sp1);
    EXPECT_EQ(r.exitCode, 0) << r.out;
    // Also left out on SP1: HSP1 (service pack 1, max 0), HMIN2 (needs 2), HENT (edition not
    // forced), HOTHER (Win10) and HNOFILE (file absent).
    EXPECT_EQ(Section(r.out, "Windows update(s) found"), (std::vector<std::string>{"HANY", "HSP"}))
        << r.out;

    // Same installed updates as the SP1 profile, so only the service pack differs.
    json win7sp0 = Os(6, 1, "", 6);
    win7sp0["wmi"] = win7sp1["wmi"];
    std::vector<std::string> sp0 = Section(List(win7sp0).out, "Windows update(s) found");
    EXPECT_EQ(std::find(sp0.begin(), sp0.end(), "HSP"), sp0.end()) << "needs at least SP1";
    EXPECT_NE(std::find(sp0.begin(), sp0.end(), "HSP1"), sp0.end())
        << "an SP0 system lacks what SP1 contains";

    json enterprise = win7sp1;
    // HENT's FORCEOPERATINGSYSTEMS names win7enterprise; this edition value is expected to match
    // it.
    enterprise["os"]["edition"] = 4;
    std::vector<std::string> ent = Section(List(enterprise).out, "Windows update(s) found");
    EXPECT_NE(std::find(ent.begin(), ent.end(), "HENT"), ent.end());
}

// An update's file comes from the update folders only: a name that climbs out of them (to a
// file a user could have placed elsewhere) is never offered, so never run.
TEST_F(RepositoryFixture, AnUpdateFileOutsideItsFolderIsNotOffered) {
    twtest::WriteFile(repo + "/outside.msu", "x");
    twtest::WriteFile(repo + "/hotfixA/w7/inside.msu", "x");
    // HUP climbs one level out of hotfixA, HDEEP enters w7 and then climbs two, and HIN leaves w7
    // and comes back, so only HIN stays inside.
    struct Case {
        const char* id;
        const char* file;
    } cases[] = {{"HUP", "..\\outside.msu"},
                 {"HDEEP", "w7\\..\\..\\outside.msu"},
                 {"HIN", "w7\\..\\w7\\inside.msu"}};
    for (const Case& c : cases) {
        Description(c.id, Hotfix(c.id, std::string("KB") + c.id, "<OS s=\"1\">Win7x64</OS>", "2",
                                 "", "", File("English", c.file)));
    }
    twtest::ProcessResult r = List(Os(6, 1, "Service Pack 1", 6));
    EXPECT_EQ(r.exitCode, 0) << r.out;
    EXPECT_EQ(Section(r.out, "Windows update(s) found"), (std::vector<std::string>{"HIN"}))
        << r.out;
    EXPECT_NE(twtest::ReadFile(product + "/twcmd.log.xml").find("HUP"), std::string::npos)
        << "the refusal is logged";
}

TEST_F(RepositoryFixture, OnOlderSystemsTheUpdateFileFollowsTheSystemLanguage) {
    twtest::WriteFile(repo + "/hotfixA/de.msu", "x");
    twtest::WriteFile(repo + "/hotfixA/en.msu", "x");
    Description("XP", Hotfix("XP", "KB900", "<OS s=\"1\">WinXP</OS>", "4", "2", "",
                             File("English", "en.msu") + File("German", "de.msu")));
    // A 32-bit version 5.1 system with the 1031 language; both language files exist in hotfixA.
    json xpGerman = Os(5, 1, "Service Pack 3", 0, 1031);
    xpGerman["os"]["is64Bit"] = false;
    EXPECT_EQ(Section(List(xpGerman,
                           "Windows Registry Editor Version "
                           "5.00\r\n\r\n[HKEY_LOCAL_MACHINE\\Software\\Microsoft\\"
                           "Windows NT\\CurrentVersion\\Hotfix\\KB111]\r\n")
                          .out,
                      "Windows update(s) found"),
              std::vector<std::string>{"XP"});
    // A lowercase kb900 key still marks KB900 installed, so the registry ID comparison ignores
    // case.
    EXPECT_TRUE(Section(List(xpGerman,
                             "Windows Registry Editor Version "
                             "5.00\r\n\r\n[HKEY_LOCAL_MACHINE\\Software\\Microsoft\\"
                             "Windows NT\\CurrentVersion\\Hotfix\\kb900]\r\n")
                            .out,
                        "Windows update(s) found")
                    .empty())
        << "installed updates come from the registry before Vista";
}
