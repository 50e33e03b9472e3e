/*
 * Adds the device-related cases to the port contract: the device tree's listing of present devices
 * with their driver and class values, the helper program answering requests over its named pipe,
 * and the driver installer's failure codes. Each case first adds the same made-up PCI device
 * through the Machine fixture, then reads it back through the platform. WriteInf puts an INF
 * naming the device's second hardware id wherever a case needs one. Paths handed to the port are
 * in Windows form and go through ToNativePath before the standard library touches them.
 */
#pragma once
// The device tree, the driver installer and the helper program's pipe: part of the port's
// contract (included by PortContract.h before the suite is registered).
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "install/HelperPipe.h"

namespace contract {

// A device of a class no system has, so that the machine's own devices and classes are left
// alone; the driver values are those of its current driver.
inline TestDevice ContractDevice() {
    TestDevice d;
    d.enumerator = "PCI";
    d.name = "VEN_7EA1&DEV_C0DE&SUBSYS_00011AD1";
    d.hardwareIds = {"PCI\\VEN_7EA1&DEV_C0DE&SUBSYS_00011AD1", "PCI\\VEN_7EA1&DEV_C0DE"};
    d.compatibleIds = {"PCI\\VEN_7EA1&CC_020000", "PCI\\CC_0200"};
    d.classGuid = "{7ea1c0de-0000-4000-8000-00000000c1a5}";
    // Non-ASCII letters check that descriptions cross the port as UTF-8.
    d.classDescription = "Contract adapters Ω";
    d.description = "Contract Ethernet Ω";
    // The driver key is the class GUID followed by an instance number, which is how DriverValue
    // finds the values below that class.
    d.driverKey = d.classGuid + "\\0100";
    d.driverDate = "6-21-2012";
    d.driverVersion = "12.1.0.0";
    // Lower case while the hardware ids are upper case; it is compared exactly as stored.
    d.matchingDeviceId = "pci\\ven_7ea1&dev_c0de";
    return d;
}

// An INF file with the device's model, at a path in the product's form.
inline void WriteInf(tw::port::Platform& platform, const std::string& path,
                     const TestDevice& device) {
    // u8path keeps non-ASCII letters of the native path intact, and the parent folders are made
    // first because ofstream creates no folders.
    const auto native = std::filesystem::u8path(platform.shell().ToNativePath(path));
    std::filesystem::create_directories(native.parent_path());
    std::ofstream(native) << "[Version]\r\nSignature=\"$Windows NT$\"\r\nClass=System\r\n"
                             "DriverVer=3/14/2014,12.10.30.0\r\n\r\n[Manufacturer]\r\n"
                             "%Mfg%=Models,NTamd64\r\n\r\n[Models.NTamd64]\r\n%Dev%=Install,"
                          << device.hardwareIds[1]
                          << "\r\n\r\n[Install]\r\n\r\n[Strings]\r\nMfg=\"Veyra\"\r\n"
                             "Dev=\"Contract device\"\r\n";
}

TYPED_TEST_P(PortContract, DevicesOfAnEnumeratorWithTheirDriverValues) {
    const TestDevice device = ContractDevice();
    ASSERT_TRUE(this->machine.AddDevice(device));
    tw::port::DeviceTree& tree = this->platform().deviceTree();
    const tw::port::DeviceInfo* found = nullptr;
    const auto devices = tree.PresentDevices("pci");  // enumerators are named without case
    // The machine may have other PCI devices, so the contract one is picked out by its first
    // hardware id; devices with no ids are skipped before indexing.
    for (const tw::port::DeviceInfo& d : devices) {
        if (!d.hardwareIds.empty() && d.hardwareIds[0] == device.hardwareIds[0])
            found = &d;
    }
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->hardwareIds, device.hardwareIds) << "most specific first";
    EXPECT_EQ(found->compatibleIds, device.compatibleIds);
    // The GUID and driver key are compared without case, so the case the tree reports them in is
    // not part of the contract.
    EXPECT_EQ(tw::ToLower(found->classGuid), device.classGuid);
    EXPECT_EQ(tw::ToLower(found->driver), tw::ToLower(device.driverKey));
    EXPECT_EQ(found->description, device.description);
    for (const tw::port::DeviceInfo& d : tree.PresentDevices("USB"))
        EXPECT_NE(d.hardwareIds, device.hardwareIds) << "listed under another enumerator";

    // DriverValue takes the key exactly as the tree reported it. A missing value name, or an
    // instance of the same class that does not exist, gives an empty string rather than a failure.
    EXPECT_EQ(tree.DriverValue(found->driver, "DriverDate"), device.driverDate);
    EXPECT_EQ(tree.DriverValue(found->driver, "DriverVersion"), device.driverVersion);
    EXPECT_EQ(tree.DriverValue(found->driver, "MatchingDeviceId"), device.matchingDeviceId);
    EXPECT_EQ(tree.DriverValue(found->driver, "Missing"), "");
    EXPECT_EQ(tree.DriverValue(device.classGuid + "\\9999", "DriverVersion"), "");

    std::string description;
    // ClassDescription matches the GUID without case and returns false both for a well-formed GUID
    // of no class and for text that is no GUID.
    EXPECT_TRUE(tree.ClassDescription(tw::ToUpper(device.classGuid), &description));
    EXPECT_EQ(description, device.classDescription);
    EXPECT_FALSE(tree.ClassDescription("{7ea1c0de-0000-4000-8000-00000000dead}", &description));
    EXPECT_FALSE(tree.ClassDescription("no class", &description));
}

// The helper program serves the core library over its pipe: class names, INF installs below
// the extraction folder, and its end.
TYPED_TEST_P(PortContract, TheHelperServesOverItsPipe) {
    const TestDevice device = ContractDevice();
    ASSERT_TRUE(this->machine.AddDevice(device));
    tw::port::Platform& platform = this->platform();
    std::string program = platform.shell().ExecutablePath();
    // The helper is looked for beside the running test program, taking everything up to and
    // including the last '/', which is the separator port paths use.
    program = program.substr(0, program.find_last_of('/') + 1) + TypeParam::HelperName();
    long error = 0;
    auto helper = platform.processes().Start("\"" + program + "\" " + tw::helper::kServeArgument,
                                             true, &error);
    // If Start returns null, error carries the system's reason and is printed.
    ASSERT_TRUE(helper) << error;

    // One request; retried while the helper is still making its pipe.
    auto call = [&](const std::string& request) {
        // Kept as the reply when no call succeeds, so a mismatch shows that nothing came back.
        std::string reply = "no reply";
        long rc = tw::win::kErrorFileNotFound;
        // Up to 500 tries 10 ms apart, about five seconds, while the pipe does not exist yet. Any
        // other result, success or failure, ends the loop at once.
        for (int i = 0; i < 500 && rc == tw::win::kErrorFileNotFound; ++i) {
            rc = platform.pipes().Call(tw::helper::kPipeName, request, &reply,
                                       tw::helper::kMessageBytes);
            if (rc == tw::win::kErrorFileNotFound)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        EXPECT_EQ(rc, 0) << request;
        return reply;
    };

    // A package's INF as the core library unpacks it, in a folder with a blank and a non-ASCII
    // letter.
    const std::string extraction = platform.shell().CommonAppDataFolder() + "/Veyra/Tarnwell";
    // A per-run folder below the extraction folder keeps parallel runs apart. The blank and the
    // 'ä' test the quoting and UTF-8 of the request line.
    const std::string folder = extraction + "/" + UniqueName("contract") + "/ein Ordner ä";
    const std::string inf = folder + "/lan.inf";
    // Wholly outside the extraction folder, so the helper must refuse to install from it.
    const std::string outside = this->machine.ScratchFolder() + "/" + UniqueName("lan") + ".inf";
    // Beside the extraction folder: reached from inside it by climbing one level.
    const std::string besideName = UniqueName("beside") + ".inf";
    // The matching case spells this file as a path that starts inside the extraction folder, so
    // the helper has to resolve the dots before it can see the file lies outside.
    const std::string beside = extraction + "/../" + besideName;
    for (const std::string& path : {inf, outside, beside})
        WriteInf(platform, path, device);

    struct Case {
        std::string request, reply;
    } cases[] = {
        {"/gdcn \"" + device.classGuid + "\"", "1 " + device.classDescription},
        {"/GDCN " + tw::ToUpper(device.classGuid), "1 " + device.classDescription},
        {"/gdcn {7ea1c0de-0000-4000-8000-00000000dead}", "0"},
        {"/gdcn not-a-guid", "0"},
        {"/gdcn", ""},
        {"/ii \"" + inf + "\"", "0"},  // too few arguments
        {"/ii \"" + inf + ".missing\" \"" + device.hardwareIds[1] + "\"", "0"},
        {"/ii \"" + outside + "\" \"" + device.hardwareIds[1] + "\"", "0"},
        {"/ii \"" + extraction + "/../Tarnwell/../" + besideName + "\" \"" + device.hardwareIds[1] +
             "\"",
         "0"},
        {"/unknown x", ""},
        {"", ""},
    };
    // The cases show the reply forms. A found class gives "1 " plus its description. An unknown
    // class, a refused install or too few arguments gives "0". A bare or unknown command gives an
    // empty reply. The argument may be quoted or not, and the command matches in any case.
    for (const Case& c : cases)
        EXPECT_EQ(call(c.request), c.reply) << c.request;

    // The one install expected to work: an INF inside the extraction folder with both arguments. A
    // reply of 1 or 2 both count as success.
    const std::string installed = call("/ii \"" + inf + "\" \"" + device.hardwareIds[1] + "\"");
    EXPECT_TRUE(installed == "1" || installed == "2") << installed;
    if (!TypeParam::UnderWine()) {  // Wine writes no driver version
        for (const tw::port::DeviceInfo& d : platform.deviceTree().PresentDevices("PCI")) {
            if (d.hardwareIds == device.hardwareIds) {
                EXPECT_EQ(platform.deviceTree().DriverValue(d.driver, "DriverVersion"),
                          "12.10.30.0");
            }
        }
    }

    // The exit command, given after an empty quoted argument, replies 1, and the helper must then
    // end with code 0 within ten seconds.
    EXPECT_EQ(call("\"\" /EXIT"), "1");
    uint32_t code = 99;
    EXPECT_EQ(helper->Wait(10000, &code), 0);
    EXPECT_EQ(code, 0u);
    std::string reply;
    // With the helper gone, a call fails at once with file-not-found instead of reaching a server.
    EXPECT_EQ(platform.pipes().Call(tw::helper::kPipeName, "/gdcn x", &reply, 1024),
              tw::win::kErrorFileNotFound)
        << "the pipe went with the helper";
    // Clean-up errors are ignored so that a leftover file cannot fail the test. The per-run
    // folder, which is the parent of the INF's folder, is removed with everything in it.
    std::error_code ignored;
    for (const std::string& path : {outside, beside})
        std::filesystem::remove(std::filesystem::u8path(platform.shell().ToNativePath(path)),
                                ignored);
    std::filesystem::remove_all(
        std::filesystem::u8path(platform.shell().ToNativePath(folder)).parent_path(), ignored);
}

TYPED_TEST_P(PortContract, DriverInstallsFailAsTheSystemSays) {
    // Under Wine the macro returns from the test before any device is added.
    TW_WINDOWS_ONLY("the Plug and Play installer answers success for a missing device or INF");
    const TestDevice device = ContractDevice();
    ASSERT_TRUE(this->machine.AddDevice(device));
    tw::port::Platform& platform = this->platform();
    const std::string inf = this->machine.ScratchFolder() + "/" + UniqueName("drv") + "/lan.inf";
    WriteInf(platform, inf, device);
    tw::port::DriverInstaller& installer = platform.driverInstaller();
    bool reboot = true;
    // An id that no present device has fails with the installer's own no-such-device code, and
    // reboot, set true beforehand, must come back false.
    EXPECT_EQ(installer.UpdateDriverForPlugAndPlayDevices("PCI\\VEN_7EA1&DEV_DEAD", inf, &reboot),
              tw::port::DriverInstaller::kErrorNoSuchDevinst);
    EXPECT_FALSE(reboot);
    // The right id with a missing INF fails with file-not-found, while the same id with the
    // written INF succeeds with 0.
    EXPECT_EQ(installer.UpdateDriverForPlugAndPlayDevices(device.hardwareIds[1], inf + ".missing",
                                                          &reboot),
              kErrorFileNotFound);
    EXPECT_EQ(installer.UpdateDriverForPlugAndPlayDevices(device.hardwareIds[1], inf, &reboot), 0);
    std::error_code ignored;
    // The INF's per-run folder is removed, and any error doing so is ignored.
    std::filesystem::remove_all(
        std::filesystem::u8path(platform.shell().ToNativePath(inf)).parent_path(), ignored);
}

}  // namespace contract
