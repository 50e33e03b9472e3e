/*
 * Tests the driver matcher against a slow reference model, along with version comparison, the
 * compatible-driver list and the scan-result XML. Reference walks every description, device, INF,
 * device ID and INF entry to build the expected candidates and installed package set. The indexed
 * MatchDrivers must reproduce that set on hand-written cases and on seeded random catalogs. Inf,
 * Description and Device build minimal inputs, and Year passes the current year into every
 * MatchDrivers call. The insertion test keeps its CPackageDriver objects in a local vector of
 * owners because the list under test holds only raw pointers.
 */
#include <gtest/gtest.h>

#include <random>

#include "StringUtil.h"
#include "platform/Platform.h"
#include "public/Support.h"
#include "scan/DriverMatching.h"

using namespace tw::scan;

namespace {

// Current year from the platform's system clock, read anew on each call.
int Year() {
    return tw::port::Platform::Get().systemInfo().Now().year;
}

// The matching exactly as defined: every description, every device, every INF, every ID, every
// device entry, with the engine's own date comparison. Slow on purpose.
DriverMatchResult Reference(const std::vector<DriverDescription>& descriptions,
                            const std::vector<ScanDevice>& devices, bool forced) {
    DriverMatchResult result;
    CSupport support;
    for (size_t d = 0; d < descriptions.size(); ++d) {
        const DriverDescription& D = descriptions[d];
        // The method compares without case, so "STATIC" and "Static" count too. A static
        // description is matched once rather than per device. It is offered with no device and
        // level 5000, provided its first INF lists at least one entry; its other INFs are not
        // examined.
        if (tw::ToLower(D.method) == "static") {
            if (!D.infData.empty() && !D.infData[0].devices.empty())
                result.candidates.push_back({d, 0, 0, kNoDevice, 5000, ""});
            continue;
        }
        for (size_t v = 0; v < devices.size(); ++v) {
            const ScanDevice& device = devices[v];
            // Level of the installed driver: the position of matchingDeviceId among the hardware
            // IDs, else 2000 plus its position among the compatible IDs, else 5000. For
            // Device(date, "pci\\b") the upper-cased comparison hits the second hardware ID, so
            // level starts at 1.
            int level = 5000;
            std::string m = tw::ToUpper(device.matchingDeviceId);
            // The level == 5000 guard stops the scan at the first hit, so a repeated ID takes its
            // earliest position.
            for (size_t k = 0; k < device.hardwareIds.size() && level == 5000; ++k) {
                if (tw::ToUpper(device.hardwareIds[k]) == m)
                    level = static_cast<int>(k);
            }
            for (size_t k = 0; k < device.compatibleIds.size() && level == 5000; ++k) {
                if (tw::ToUpper(device.compatibleIds[k]) == m)
                    level = 2000 + static_cast<int>(k);
            }
            // The best offer so far across all INFs of this description. Found guards the push
            // below, because a default candidate is never a real offer.
            DriverCandidate candidate;
            bool found = false;
            for (size_t i = 0; i < D.infData.size(); ++i) {
                const InfData& I = D.infData[i];
                // Tries each device ID in order against every entry of INF I, comparing without
                // case. Base is 0 for hardware IDs and 2000 for compatible IDs.
                auto pass = [&](const std::vector<std::string>& ids, int base) {
                    for (size_t k = 0; k < ids.size(); ++k) {
                        for (size_t e = 0; e < I.devices.size(); ++e) {
                            if (tw::ToUpper(I.devices[e].hardwareId) != tw::ToUpper(ids[k]))
                                continue;
                            // Unless forced, an entry whose INF date is not strictly newer than
                            // the installed driver's date only records the package as installed.
                            // The package can still be offered through another ID or INF, as the
                            // "installed through one ID, offered through another" case expects.
                            if (!forced && support.CompareDate(I.date, device.driverDate) != 1) {
                                result.installedPackageIds.insert(D.packageId);
                                continue;
                            }
                            // Using <= lets an equal level from a later INF replace an earlier
                            // one, which is why ties go to the later INF. The break leaves only
                            // the entry loop. Later IDs of this pass are still checked, but base +
                            // k has grown past level, so they can no longer win.
                            if (base + static_cast<int>(k) <= level) {
                                level = base + static_cast<int>(k);
                                candidate = {d, i, e, v, level, ids[k]};
                                found = true;
                                break;
                            }
                        }
                    }
                };
                pass(device.hardwareIds, 0);
                // Compatible IDs are tried only while neither an offer nor the installed match
                // sits at a hardware-ID level. So a compatible ID never displaces a hardware-ID
                // level.
                if (level >= 2000)
                    pass(device.compatibleIds, 2000);
            }
            if (found)
                result.candidates.push_back(candidate);
        }
    }
    return result;
}

// One INF with the given date and one device entry per ID. The version and file name are fixed,
// and Reference never reads them.
InfData Inf(const std::string& date, std::vector<std::string> ids) {
    InfData inf{date, "1.0", "x.inf", "Veyra", {}};
    for (auto& id : ids)
        inf.devices.push_back({id, "d", ""});
    return inf;
}

DriverDescription Description(const std::string& id, std::vector<InfData> infs,
                              const std::string& method = "dynamic") {
    // The method defaults to "dynamic", so only an explicit static method takes the device-free
    // path.
    DriverDescription d;
    d.packageId = id;
    d.method = method;
    d.infData = std::move(infs);
    return d;
}

// A device with hardware IDs A (specific) and B (generic), compatible ID C.
ScanDevice Device(const std::string& date, const std::string& matching) {
    return ScanDevice{{"PCI\\A", "PCI\\B"},
                      {"PCI\\C"},
                      "{guid}\\0001",
                      date,
                      matching,
                      "{guid}",
                      "Class",
                      "",
                      "Device"};
}

}  // namespace

TEST(DriverMatching, WhatIsOfferedAgainstTheInstalledDriver) {
    // Levels follow Reference: hardware-ID position, 2000 plus compatible-ID position, or 5000 for
    // a static package offered without a device.
    struct Case {
        const char* name;
        ScanDevice device;
        std::vector<DriverDescription> descriptions;
        bool forced;
        std::vector<std::pair<std::string, int>> offered;  // package and level
        std::set<std::string> installed;
    } cases[] = {
        {"specific ID beats the generic installed match",
         Device("1-1-2014", "pci\\b"),
         {Description("A", {Inf("2-1-2014", {"pci\\a"})})},
         false,
         {{"A", 0}},
         {}},
        {"the same generic ID with a later date",
         Device("1-1-2014", "PCI\\B"),
         {Description("B", {Inf("2-1-2014", {"PCI\\B"})})},
         false,
         {{"B", 1}},
         {}},
        {"a compatible ID never replaces a hardware-ID match",
         Device("1-1-2014", "PCI\\B"),
         {Description("C", {Inf("2-1-2014", {"PCI\\C"})})},
         false,
         {},
         {}},
        {"no installed driver: any valid later date",
         Device("", ""),
         {Description("C", {Inf("2-1-2014", {"PCI\\C"})})},
         false,
         {{"C", 2000}},
         {}},
        {"an unparsable INF date is never newer",
         Device("", ""),
         {Description("X", {Inf("soon", {"PCI\\A"})})},
         false,
         {},
         {"X"}},
        {"an equal date is installed",
         Device("2-1-2014", "PCI\\A"),
         {Description("E", {Inf("2/1/2014", {"PCI\\A"})})},
         false,
         {},
         {"E"}},
        {"forced: an equal date is offered",
         Device("2-1-2014", "PCI\\A"),
         {Description("E", {Inf("2/1/2014", {"PCI\\A"})})},
         true,
         {{"E", 0}},
         {}},
        {"slashes against hyphens",
         Device("11-30-2015", "PCI\\A"),
         {Description("D", {Inf("12/1/2015", {"PCI\\A"})})},
         false,
         {{"D", 0}},
         {}},
        {"installed through one ID, offered through another",
         Device("2-1-2014", "PCI\\B"),
         {Description("M", {Inf("2-1-2014", {"PCI\\A"}), Inf("3-1-2014", {"PCI\\B"})})},
         false,
         {{"M", 1}},
         {"M"}},
        {"ties between INFs go to the later one",
         Device("", ""),
         {Description("T", {Inf("2-1-2014", {"PCI\\A"}), Inf("3-1-2014", {"PCI\\A"})})},
         false,
         {{"T", 0}},
         {}},
        {"static without devices is ignored",
         Device("", ""),
         {Description("S", {Inf("2-1-2014", {})}, "STATIC")},
         false,
         {},
         {}},
        {"static is offered without device",
         Device("", ""),
         {Description("S", {Inf("2-1-2014", {"NOWHERE"})}, "static")},
         false,
         {{"S", 5000}},
         {}},
    };
    // Each case runs on a single device and compares the offered (package, level) pairs in
    // candidate order, plus the installed set. In the first case the installed match is the second
    // hardware ID at level 1 and the INF lists the first, so A is offered at level 0.
    for (const Case& c : cases) {
        std::vector<ScanDevice> devices{c.device};
        DriverMatchResult r = MatchDrivers(c.descriptions, devices, c.forced, Year(), nullptr);
        std::vector<std::pair<std::string, int>> offered;
        for (const auto& candidate : r.candidates) {
            offered.emplace_back(c.descriptions[candidate.description].packageId, candidate.level);
        }
        EXPECT_EQ(offered, c.offered) << c.name;
        EXPECT_EQ(r.installedPackageIds, c.installed) << c.name;
    }
}

TEST(DriverMatching, ACancelStopsBetweenDescriptions) {
    // Both descriptions would match the device, so a single candidate shows that matching stopped
    // after the first.
    std::vector<DriverDescription> descriptions{Description("A", {Inf("2-1-2014", {"PCI\\A"})}),
                                                Description("B", {Inf("2-1-2014", {"PCI\\B"})})};
    std::vector<ScanDevice> devices{Device("", "")};
    int checks = 0;
    // The callback returns false on its first call and true from its second on. So the first
    // description is fully matched before cancellation takes hold.
    DriverMatchResult r =
        MatchDrivers(descriptions, devices, false, Year(), [&] { return ++checks > 1; });
    EXPECT_TRUE(r.cancelled);
    ASSERT_EQ(r.candidates.size(), 1u);
}

// The indexed matching gives exactly the defined results on generated catalogs and machines with
// colliding IDs, equal dates, equal levels, static and dynamic methods.
TEST(DriverMatching, TheIndexedMatchingEqualsTheDefinition) {
    // A fixed seed makes every round reproducible, and a failure reports its round number.
    std::mt19937 random(20261216);
    auto pick = [&](const auto& pool) { return pool[random() % pool.size()]; };
    // The pool holds a lower-case duplicate and an ID with a leading space. Device IDs are trimmed
    // and upper-cased below, while INF entries and matchingDeviceId stay raw, so case folding and
    // an untrimmed entry that never matches are both exercised.
    const std::vector<std::string> ids = {"PCI\\V1&D1", "PCI\\V1&D1&S1", "pci\\v1&d2", "PCI\\V1&D2",
                                          "USB\\P1",    "USB\\P1&R1",    "PCI\\CC_01", "PCI\\CC_02",
                                          "ACPI\\X",    " HID\\Y"};
    // Dates mix slash and hyphen forms, another field order, an empty value and an unparsable one,
    // so the date comparison sees every form.
    const std::vector<std::string> dates = {"1-1-2014",   "1/1/2014", "2014-01-01", "2-1-2014",
                                            "12-30-1899", "",         "garbage",    "3/15/2015",
                                            "3-15-2015",  "1-1-2013"};
    const std::vector<std::string> methods = {"dynamic", "static", "Dynamic", "STATIC", ""};
    for (int round = 0; round < 300; ++round) {
        std::vector<ScanDevice> devices(random() % 8);
        for (ScanDevice& device : devices) {
            for (int n = random() % 4; n > 0; --n)
                device.hardwareIds.push_back(tw::ToUpper(tw::Trim(pick(ids))));
            for (int n = random() % 3; n > 0; --n)
                device.compatibleIds.push_back(tw::ToUpper(tw::Trim(pick(ids))));
            device.driverDate = pick(dates);
            // Empty one time in three, which leaves the device with no installed match at level
            // 5000.
            device.matchingDeviceId = random() % 3 ? pick(ids) : "";
        }
        std::vector<DriverDescription> descriptions(random() % 10);
        for (size_t d = 0; d < descriptions.size(); ++d) {
            // Only six package IDs, so several descriptions share one, and installedPackageIds
            // must merge them.
            descriptions[d].packageId = "P" + std::to_string(random() % 6);
            descriptions[d].method = pick(methods);
            for (int n = random() % 4; n > 0; --n) {
                std::vector<std::string> entries;
                for (int e = random() % 5; e > 0; --e)
                    entries.push_back(pick(ids));
                descriptions[d].infData.push_back(Inf(pick(dates), entries));
            }
        }
        // Both modes run on the same catalog. In forced mode no package is ever recorded as
        // installed.
        for (bool forced : {false, true}) {
            DriverMatchResult expected = Reference(descriptions, devices, forced);
            DriverMatchResult actual = MatchDrivers(descriptions, devices, forced, Year(), nullptr);
            ASSERT_EQ(actual.candidates, expected.candidates) << "round " << round;
            ASSERT_EQ(actual.installedPackageIds, expected.installedPackageIds)
                << "round " << round;
        }
    }
}

// The cases treat parts as numbers: leading zeros are ignored, and missing trailing parts equal
// zero, as "1.2" against "1.2.0" and "" against "0" show. A letter suffix still orders "2.0b"
// above "2.0a".
TEST(CompatibleDriverList, VersionsCompareByTheirNumbers) {
    struct Case {
        const char* a;
        const char* b;
        int expected;
    } cases[] = {
        {"10.0", "9.0", 1},  {"9.0", "10.0", -1},
        {"1.2", "1.2.0", 0}, {"6.1.7600.16385", "6.1.7600.16384", 1},
        {"01.2", "1.2", 0},  {"", "0", 0},
        {"1.10", "1.9", 1},  {"2.0b", "2.0a", 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CompareVersions(c.a, c.b), c.expected) << c.a << " vs " << c.b;
}

TEST(CompatibleDriverList, InsertionRules) {
    // Owns every driver made by the test, so the raw pointers kept in list stay valid until the
    // end of the test.
    std::vector<std::unique_ptr<CPackageDriver>> owned;
    auto make = [&](const char* id, const char* pciid, int level, const char* date,
                    const char* version, const char* sequence, const char* setup = "") {
        auto p = std::make_unique<CPackageDriver>();
        p->SetID(id);
        p->m_sPCIID = pciid;
        p->m_nMatchLevel = level;
        p->m_sInfDate = date;
        p->m_sInfVersion = version;
        p->m_sSequence = sequence;
        p->m_sSetupFile = setup;
        owned.push_back(std::move(p));
        return owned.back().get();
    };
    auto ids = [](const std::vector<CPackageDriver*>& list) {
        std::string out;
        for (auto* p : list)
            out += p->GetID() + " ";
        return out;
    };
    std::vector<CPackageDriver*> list;
    // S5 lands before S10, and SE, whose sequence is empty, stays last.
    EXPECT_TRUE(InsertCompatibleDriver(list, make("S10", "A", 0, "1-1-2014", "1", "10")));
    EXPECT_TRUE(InsertCompatibleDriver(list, make("SE", "B", 0, "1-1-2014", "1", "")));
    EXPECT_TRUE(InsertCompatibleDriver(list, make("S5", "C", 0, "1-1-2014", "1", "5")));
    EXPECT_EQ(ids(list), "S5 S10 SE ") << "sequence order, empty sequences last";

    // Each of these shares device ID A with S10 at level 0. The list refuses a worse level, an
    // earlier INF date, and the same day written in another format with an equal version.
    EXPECT_FALSE(InsertCompatibleDriver(list, make("L1", "A", 1, "1-1-2020", "9", "1")))
        << "less specific";
    EXPECT_FALSE(InsertCompatibleDriver(list, make("OLD", "A", 0, "12-31-2013", "9", "1")))
        << "earlier INF";
    EXPECT_FALSE(InsertCompatibleDriver(list, make("SAME", "A", 0, "2014-01-01", "1", "1")))
        << "same day, same version";
    // An accepted entry replaces the listed one for the same device. NINE displaces S10, and NEWER
    // then displaces NINE.
    EXPECT_TRUE(InsertCompatibleDriver(list, make("NINE", "A", 0, "1/1/2014", "9.0", "7")))
        << "same day, greater version";
    EXPECT_TRUE(InsertCompatibleDriver(list, make("NEWER", "A", 0, "1-1-2014", "10.0", "7")))
        << "same day, greater version: 10.0 is above 9.0 as a number";
    EXPECT_FALSE(InsertCompatibleDriver(list, make("NINE", "A", 0, "1-1-2014", "9.0", "7")))
        << "same day, smaller version";
    // Placement trace: with S10 removed, NEWER (sequence 7) passes S5 (5) and SE. SE's empty
    // sequence reads as 0, never greater, so NEWER goes to the end.
    EXPECT_EQ(ids(list), "S5 SE NEWER ") << "an empty sequence reads as 0, never greater";
    // BETTER takes device B from SE with a later INF. Its sequence 1 is below S5's 5, so it goes
    // first.
    EXPECT_TRUE(InsertCompatibleDriver(list, make("BETTER", "B", 0, "2-1-2014", "0", "1")));
    EXPECT_EQ(ids(list), "BETTER S5 NEWER ") << "the later INF replaces the listed one";

    // A package without a setup program is accepted once per device, so INF appears twice. SETUP's
    // second entry is refused because its setup file, once trimmed, equals the one already listed.
    EXPECT_TRUE(InsertCompatibleDriver(list, make("INF", "X", 0, "1-1-2014", "1", "9")));
    EXPECT_TRUE(InsertCompatibleDriver(list, make("INF", "Y", 0, "1-1-2014", "1", "9")))
        << "INF-only: once per device";
    EXPECT_TRUE(
        InsertCompatibleDriver(list, make("SETUP", "P", 0, "1-1-2014", "1", "9", "setup.exe")));
    EXPECT_FALSE(
        InsertCompatibleDriver(list, make("SETUP", "Q", 0, "1-1-2014", "1", "9", " setup.exe ")))
        << "a setup program once";
    EXPECT_EQ(ids(list), "BETTER S5 NEWER INF INF SETUP ");
}

TEST(ScanResult, OneLinePerPackageAndNoLineFeedAfterTheLast) {
    // Duplicate IDs and input order are kept, one Package line each, and the text ends without a
    // line feed.
    EXPECT_EQ(
        FormatScanResult({"1001010", "1001010", "KB1"}),
        "<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>\n<TarnwellScanResult>\n  <Packages>\n"
        "    <Package ID=\"1001010\" />\n    <Package ID=\"1001010\" />\n    <Package ID=\"KB1\" "
        "/>\n"
        "  </Packages>\n</TarnwellScanResult>");
    EXPECT_EQ(
        FormatScanResult({}),
        "<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>\n<TarnwellScanResult>\n  <Packages>\n"
        "  </Packages>\n</TarnwellScanResult>");
}
