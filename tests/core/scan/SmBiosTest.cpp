/*
 * Builds raw SMBIOS tables from hand-made structures and checks two readers of them:
 * CCSmBios::Attach, which walks the structures and indexes them by type, and
 * CSupport::Check_VYOEM_FeatureInfo, which reads the type 0x85 feature byte from a hex table in
 * the machine profile's WMI data. Each structure is a header of type, formatted length and
 * two-byte handle, then the rest of its formatted part, then strings closed by a double NUL.
 */
#include <gtest/gtest.h>

#include "ScopedPlatform.h"
#include "TestSupport.h"
#include "public/Support.h"
#include "scan/SmBios.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Bios() {
    return {0x00, 0x04, 0x00, 0x00, 'V', '1', 0x00, 0x00};
}
// The maker's OEM structure announcing type 0x85; its signature runs into the string area.
Bytes Oem() {
    Bytes b = {0x85, 0x10, 0x01, 0x00, 0x00, 1, 2, 3, 4, 5, 6, 7, '_', 'V', 'Y', '_'};
    for (char c : std::string("OEM_\x01"))
        b.push_back(static_cast<uint8_t>(c));
    b.insert(b.end(), {0x00, 0x00});
    return b;
}
// Formatted length 0x10 keeps low, at offset 12, inside the formatted part. The tests read 2 there
// as enabled and 1 as disabled, and the walk expects handle 2 for the second 0x85 structure.
Bytes Feature(uint8_t low) {
    Bytes b = {0x85, 0x10, 0x02, 0x00, 3, 11, 0, 0, 0, 0, 0, 0, low, 0x00, 0x00, 0x00};
    b.insert(b.end(), {'x', 'y', 'z', 'w', 0x00, 0x00});
    return b;
}
Bytes End() {
    return {127, 0x04, 0xFF, 0xFF, 0x00, 0x00};
}
Bytes Join(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}
// Writes two uppercase digits per byte, the text form that SMBiosData takes in the profile.
std::string Hex(const Bytes& b) {
    std::string out;
    char two[3];
    for (uint8_t v : b) {
        std::snprintf(two, sizeof two, "%02X", v);
        out += two;
    }
    return out;
}

}  // namespace

TEST(SmBios, TheTableIsWalkedWithinItsBytes) {
    CCSmBios smbios;
    EXPECT_TRUE(smbios.Attach(Join({Bios(), Oem(), Feature(2), End()})));
    EXPECT_EQ(smbios.Structures().size(), 3u) << "the end-of-table structure is not indexed";
    EXPECT_EQ(smbios.OfType(0x85).size(), 2u);
    EXPECT_EQ(smbios.OfType(0x85)[1].handle, 2);

    struct Case {
        const char* name;
        Bytes data;
        size_t kept;
    } broken[] = {
        {"cut in a header", Join({Bios(), {0x85, 0x10}}), 1},
        {"formatted part past the end", Join({Bios(), {0x85, 0x40, 0x01, 0x00, 0, 0}}), 1},
        {"length below the header", Join({Bios(), {0x85, 0x02, 0x01, 0x00, 0, 0}}), 1},
        {"strings without their end", Join({Bios(), {0x01, 0x04, 0x01, 0x00, 'a', 'b'}}), 1},
        {"empty", {}, 0},
    };
    // Each broken structure follows one good Bios(): Attach fails but keeps what it read before
    // the fault. Only the empty table attaches, and it indexes nothing.
    for (const Case& c : broken) {
        CCSmBios s;
        EXPECT_EQ(s.Attach(c.data), c.data.empty()) << c.name;
        EXPECT_EQ(s.Structures().size(), c.kept) << c.name;
    }
}

TEST(SmBios, SecureUpdateComesFromTheMakersFeatureStructure) {
    struct Case {
        const char* name;
        std::string smbios;  // the property's text in the profile
        bool found;
        bool enabled;
    } cases[] = {
        {"enabled", Hex(Join({Bios(), Oem(), Feature(0x02), End()})), true, true},
        {"disabled", Hex(Join({Bios(), Oem(), Feature(0x01), End()})), true, false},
        {"no OEM structure", Hex(Join({Bios(), Feature(0x02), End()})), false, false},
        {"feature cut off", Hex(Join({Bios(), Oem(), Bytes{0x85, 0x10, 0x02}})), false, false},
        {"not hexadecimal", "ZZ", false, false},
        {"no table", "", false, false},
    };
    // Without the OEM announcement before it, the feature structure alone is not found.
    for (const Case& c : cases) {
        twtest::TempDir dir;
        std::string json =
            R"({"wmi": {"root\\wmi": {"MSSmBios_RawSMBiosTables": [{"SMBiosData": ")" + c.smbios +
            R"("}]}}})";
        twtest::ScopedPlatform platform(twtest::MakeProfile(dir / "m", json));
        bool enabled = false;
        EXPECT_EQ(CSupport::Check_VYOEM_FeatureInfo(&enabled), c.found) << c.name;
        EXPECT_EQ(enabled, c.enabled) << c.name;
    }
}
