/*
 * Runs twcmd against simulated machines built from the desktop description in kVeyraDesktopJson.
 * It checks how twcmd reacts to the operating system, the maker, the power state and malformed
 * management data. Each case merges a JSON patch into that description through Machine, which
 * writes a fresh profile folder, and then runs twcmd through Twcmd, which points TARNWELL_MACHINE
 * at that folder. Outcomes are read from the exit code, the console output and the twcmd.log.xml
 * that the run leaves in the product folder. Os and Mapper build the two most used inputs: an
 * operating system block and a registry file that remaps one short name.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "TestSupport.h"

namespace {

using json = nlohmann::json;

// Each test gets its own temporary folder and product copy. Members initialize in declaration
// order, so dir must stay above product, which is built inside it.
struct MachineFixture : ::testing::Test {
    twtest::TempDir dir;
    std::string product = twtest::MakeProductFolder(dir / "product");
    // Counts the profiles made so far, so every call to Machine writes into a new folder (m0, m1,
    // and so on) and earlier profiles stay usable.
    int profiles = 0;

    // A desktop of the maker, changed by `patch` (merged into its machine.json).
    std::string Machine(const json& patch, const std::string& registry = "") {
        // merge_patch follows JSON Merge Patch: objects merge key by key, while arrays and plain
        // values in the patch replace the desktop's values wholesale.
        json doc = json::parse(twtest::kVeyraDesktopJson);
        doc.merge_patch(patch);
        return twtest::MakeProfile(dir / ("m" + std::to_string(profiles++)), doc.dump(2), registry);
    }
    twtest::ProcessResult Twcmd(const std::string& machine, const std::vector<std::string>& args) {
        twtest::RunOptions options;
        // The machine is chosen only through the environment, so one product folder serves every
        // profile.
        options.env["TARNWELL_MACHINE"] = machine;
        return twtest::Run(product + "/twcmd", args, options);
    }
};

// productType uses the Windows values 1 for a workstation and 3 for a server. For example, Os(6,
// 1, false, true) yields major 6, minor 1, productType 3 and is64Bit true, which the table expects
// to be named Win2008x64.
json Os(int major, int minor, bool workstation, bool is64) {
    return {{"os",
             {{"major", major},
              {"minor", minor},
              {"productType", workstation ? 1 : 3},
              {"is64Bit", is64}}}};
}

// Builds a .reg file that maps the given short name to 'Mapped' under the OSMapper key. twcmd
// warns about an active mapping and quotes the name, which is how the tests learn which name was
// detected.
std::string Mapper(const std::string& shortName) {
    return "Windows Registry Editor Version "
           "5.00\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Veyra\\Tarnwell\\OSMapper]\r\n\"" +
           shortName + "\"=\"Mapped\"\r\n";
}

}  // namespace

// The detected short name shows through the mapping warning: each system maps its own name.
TEST_F(MachineFixture, EveryOperatingSystemByItsShortName) {
    // Server releases 6.0 and 6.1 share Win2008 and Win2008x64, and a 64-bit 5.2 workstation
    // counts as WinXP64. The name therefore depends on product type and bitness as well as on the
    // version.
    struct Case {
        json os;
        const char* shortName;
    } cases[] = {
        {Os(5, 1, true, false), "WinXP"},    {Os(5, 2, false, false), "Win2003"},
        {Os(5, 2, true, true), "WinXP64"},   {Os(5, 2, false, true), "Win2003x64"},
        {Os(6, 0, true, false), "WinV"},     {Os(6, 0, true, true), "WinV64"},
        {Os(6, 0, false, false), "Win2008"}, {Os(6, 0, false, true), "Win2008x64"},
        {Os(6, 1, true, false), "Win7"},     {Os(6, 1, true, true), "Win7x64"},
        {Os(6, 1, false, false), "Win2008"}, {Os(6, 1, false, true), "Win2008x64"},
        {Os(6, 2, true, false), "Win8"},     {Os(6, 2, true, true), "Win8x64"},
        {Os(6, 2, false, false), "Win2012"}, {Os(6, 2, false, true), "Win2012x64"},
        {Os(6, 3, true, false), "Win81"},    {Os(6, 3, true, true), "Win81x64"},
        {Os(10, 0, true, false), "Win10"},   {Os(10, 0, true, true), "Win10x64"},
    };
    for (const Case& c : cases) {
        twtest::ProcessResult r = Twcmd(Machine(c.os, Mapper(c.shortName)), {"/LIST"});
        // Exit code 141 is what a /LIST run returns on these accepted systems. The short name is
        // streamed so that a failure names its case.
        EXPECT_EQ(r.exitCode, 141) << c.shortName;
        EXPECT_NE(r.out.find(std::string("WARNING: Custom operating system mapping is active! '") +
                             c.shortName + "' -> 'Mapped'\n"),
                  std::string::npos)
            << c.shortName << ": " << r.out;
    }
    // The tabletPC and mediaCenter flags on an XP workstation select their own names, WinXPTab and
    // WinXPMCE, in place of WinXP.
    json xpTablet = Os(5, 1, true, false);
    xpTablet["os"]["tabletPC"] = true;
    EXPECT_NE(
        Twcmd(Machine(xpTablet, Mapper("WinXPTab")), {"/LIST"}).out.find("'WinXPTab' -> 'Mapped'"),
        std::string::npos);
    json xpMedia = Os(5, 1, true, false);
    xpMedia["os"]["mediaCenter"] = true;
    EXPECT_NE(
        Twcmd(Machine(xpMedia, Mapper("WinXPMCE")), {"/LIST"}).out.find("'WinXPMCE' -> 'Mapped'"),
        std::string::npos);
    // Systems the name table does not know run without a short name, so nothing maps.
    twtest::ProcessResult server =
        Twcmd(Machine(Os(10, 0, false, true), Mapper("Win10x64")), {"/LIST"});
    // Version 10.0 with product type 3 still lists with 141, but the Win10x64 mapping is not
    // applied to it, so no warning appears at all.
    EXPECT_EQ(server.exitCode, 141);
    EXPECT_EQ(server.out.find("WARNING"), std::string::npos);
}

TEST_F(MachineFixture, SystemsBeforeXpAreRefusedWith4) {
    struct Case {
        json os;
        const char* logged;
    } cases[] = {{Os(5, 0, true, false), "OS: 5.0 32-Bit"},
                 {Os(4, 0, true, false), "OS: 4.0 32-Bit"}};
    for (const Case& c : cases) {
        // Versions 5.0 and 4.0 are refused with exit code 4, the numbered message on the console,
        // and an Error entry in the log that records the detected version and bitness.
        twtest::ProcessResult r = Twcmd(Machine(c.os), {"/LIST"});
        EXPECT_EQ(r.exitCode, 4);
        EXPECT_NE(r.out.find("    4   Unsupported operating system."), std::string::npos);
        // The log is read after each run from the product folder, so each iteration checks the
        // entry of the run just made.
        std::string log = twtest::ReadFile(product + "/twcmd.log.xml");
        EXPECT_NE(log.find(c.logged), std::string::npos) << log;
        EXPECT_NE(log.find("type=\"Error\">\n\t\t<Description>Unsupported operating system."),
                  std::string::npos);
    }
    // A 6.1 machine with a service pack runs normally, and the log's OS line gains the pack:
    // servicePack 'Service Pack 1' is shown as SP1 after '6.1 64-Bit'.
    json sp = Os(6, 1, true, true);
    sp["os"]["servicePack"] = "Service Pack 1";
    EXPECT_EQ(Twcmd(Machine(sp), {"/LIST"}).exitCode, 141);
    EXPECT_NE(twtest::ReadFile(product + "/twcmd.log.xml").find("OS: 6.1 64-Bit SP1"),
              std::string::npos);
}

TEST_F(MachineFixture, MachinesOfOtherMakers) {
    // The patch replaces the desktop's Win32_BaseBoard and Win32_ComputerSystem arrays with ones
    // naming another maker. Other classes keep the desktop's values.
    json foreign = {{"wmi",
                     {{"root\\cimv2",
                       {{"Win32_BaseBoard", {{{"Manufacturer", "Other Corp"}, {"Product", "X1"}}}},
                        {"Win32_ComputerSystem", {{{"Manufacturer", "Other Corp"}}}}}}}}};
    std::string other = Machine(foreign);
    twtest::ProcessResult refused = Twcmd(other, {"/LIST"});
    // Without an override, the run ends with 5 and logs that the system is not supported.
    EXPECT_EQ(refused.exitCode, 5);
    EXPECT_NE(twtest::ReadFile(product + "/twcmd.log.xml").find("System is not supported."),
              std::string::npos);
    EXPECT_EQ(Twcmd(other, {"/LIST", "/OEM"}).exitCode, 141) << "/OEM lets the run go on";
    // The override can also come from the registry: ParamOEM set to 1 under the product's key has
    // the same effect as /OEM.
    std::string oemKey = Machine(
        foreign,
        "Windows Registry Editor Version 5.00\r\n\r\n"
        "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Veyra\\Tarnwell]\r\n\"ParamOEM\"=dword:00000001\r\n");
    EXPECT_EQ(Twcmd(oemKey, {"/LIST"}).exitCode, 141) << "so does ParamOEM";
    // In web mode the override is not enough, and the run ends with 161 even with /OEM.
    EXPECT_EQ(Twcmd(other, {"/WEB", "/LIST", "/OEM"}).exitCode, 161)
        << "the web service only serves the maker's systems";

    // Only Win32_ComputerSystem is replaced here, so the base board keeps the desktop's maker. A
    // local /LIST passes, while the web run still ends with 161.
    json boardOnly = {
        {"wmi",
         {{"root\\cimv2", {{"Win32_ComputerSystem", {{{"Manufacturer", "Veyra Systems Inc"}}}}}}}}};
    std::string board = Machine(boardOnly);
    EXPECT_EQ(Twcmd(board, {"/LIST"}).exitCode, 141) << "a maker's board is enough locally";
    EXPECT_EQ(Twcmd(board, {"/WEB", "/LIST"}).exitCode, 161);
}

TEST_F(MachineFixture, WebUpdateSwitchedOffEndsWith160) {
    // Overwrites the whole config.ini with a CONFIG section that only sets WEBUPDATE to 0. A /WEB
    // run then stops with 160 and its numbered message.
    twtest::WriteFile(product + "/config.ini", "[CONFIG]\r\nWEBUPDATE=0\r\n");
    // An empty object as the patch leaves the desktop description unchanged.
    twtest::ProcessResult r = Twcmd(Machine(json::object()), {"/WEB", "/LIST"});
    EXPECT_EQ(r.exitCode, 160);
    EXPECT_NE(r.out.find("  160   Web update disabled."), std::string::npos);
}

TEST_F(MachineFixture, ANotebookOnALowBatteryInstallsNothingUnlessTold) {
    // In the Windows power status values, acLineStatus 0 means off mains and batteryFlag 2 means a
    // low battery. ChassisTypes 10 is the SMBIOS notebook type.
    json notebook = {
        {"power", {{"acLineStatus", 0}, {"batteryFlag", 2}, {"batteryLifePercent", 20}}},
        {"wmi",
         {{"root\\cimv2",
           {{"Win32_SystemEnclosure",
             {{{"SerialNumber", "VX7Q012345"}, {"ChassisTypes", {10}}}}}}}}}};
    std::string machine = Machine(notebook);
    // Driver installs stop here: the console shows code 1025, while the process exit code is 25.
    twtest::ProcessResult low = Twcmd(machine, {"/DRV"});
    EXPECT_EQ(low.exitCode, 25) << "1025 does not fit an exit status here";
    EXPECT_NE(low.out.find(" 1025   The remaining battery capacity is too low."),
              std::string::npos);
    // /IBAT lets the installation go on despite the battery, and /LIST runs regardless of it.
    EXPECT_EQ(Twcmd(machine, {"/DRV", "/IBAT"}).exitCode, 141);
    EXPECT_EQ(Twcmd(machine, {"/LIST"}).exitCode, 141) << "listing does not need power";
    // A single package install through /PACK is refused the same way as /DRV.
    EXPECT_EQ(Twcmd(machine, {"/PACK:1001010"}).exitCode, 25);

    // At 33 percent the same notebook may install, so the limit lies above 20 and at most 33
    // percent.
    json charged = notebook;
    charged["power"]["batteryLifePercent"] = 33;
    EXPECT_EQ(Twcmd(Machine(charged), {"/DRV"}).exitCode, 141);

    // Plugged in, the battery's charge unknown or no battery at all: mains power is enough.
    for (int flag : {8, 128}) {
        json plugged = notebook;
        // acLineStatus 1 is on mains. batteryFlag 8 is charging and 128 is no system battery, and
        // 255 is the Windows value for an unknown percentage.
        plugged["power"] = {
            {"acLineStatus", 1}, {"batteryFlag", flag}, {"batteryLifePercent", 255}};
        EXPECT_EQ(Twcmd(Machine(plugged), {"/DRV"}).exitCode, 141) << flag;
    }
}

TEST_F(MachineFixture, TheSystemIsShownAndItsIdentityLogged) {
    twtest::ProcessResult r = Twcmd(Machine(json::object()), {"/LIST"});
    // The console block shows the maker, serial and computer name taken from the desktop
    // description, in that order, with the labels padded to one width.
    EXPECT_NE(
        r.out.find("\nSystem:       Veyra\nSerial:       VX7Q012345\nComputername: TEST-PC\n"),
        std::string::npos)
        << r.out;
    std::string log = twtest::ReadFile(product + "/twcmd.log.xml");
    // Entries ending in '</' are logged with an empty value, since the closing tag follows right
    // after the label.
    for (const char* entry :
         {"Win32_BaseBoard.Manufacturer: Veyra", "Win32_BaseBoard.Product: VB-4120",
          "Win32_ComputerSystem.Name: TEST-PC", "Win32_BIOS.ReleaseDate: </",
          "SerialNumber: VX7Q012345", "Win32_OperatingSystem.Caption: </"}) {
        EXPECT_NE(log.find(entry), std::string::npos) << entry;
    }
}

TEST_F(MachineFixture, AWrongTypeInManagementDataIsNamed) {
    // ChassisTypes is given as the string "10" instead of an array of numbers. The run ends with
    // 2, and stderr names the full path, including the array index [0], along with the offending
    // type and value.
    json wrong = {
        {"wmi", {{"root\\cimv2", {{"Win32_SystemEnclosure", {{{"ChassisTypes", "10"}}}}}}}}};
    twtest::ProcessResult r = Twcmd(Machine(wrong), {"/LIST"});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.err.find("\"wmi.root\\cimv2.Win32_SystemEnclosure[0].ChassisTypes\" must be an "
                         "array of whole numbers, "
                         "not string \"10\""),
              std::string::npos)
        << r.err;
}
