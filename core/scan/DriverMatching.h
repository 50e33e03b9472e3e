#pragma once
// Which device each driver description fits, and through which ID: the heart of the driver
// scan, kept apart from files and registry so that it can be checked against its definition.
#include <cstdint>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "CoreApi.h"
#include "model/PackageDescription.h"
#include "model/PackageEx.h"

namespace tw::scan {

// One present device as the matching sees it.
struct ScanDevice {
    std::vector<std::string> hardwareIds;    // upper case, most specific first
    std::vector<std::string> compatibleIds;  // upper case
    std::string driver;
    std::string driverDate;
    std::string matchingDeviceId;
    std::string classGuid;
    std::string classDescription;
    std::string driverVersion;
    std::string description;  // the device's own name
};

// Hashing and equality of IDs without regard to ASCII case, so that IDs can be looked up as
// written, without making upper-case copies of them all.
struct IdHash {
    using is_transparent = void;
    size_t operator()(std::string_view id) const {
        // Eight bytes at a time: every scanned description's IDs are hashed. Clearing bit 5 of
        // each byte folds ASCII letters to upper case and keeps every other character
        // consistent, which is all a hash that ignores case needs.
        constexpr uint64_t kFold = 0xDFDFDFDFDFDFDFDFull;
        uint64_t h = 0x9E3779B97F4A7C15ull ^ id.size();
        size_t i = 0;
        for (; i + 8 <= id.size(); i += 8) {
            uint64_t word;
            std::memcpy(&word, id.data() + i, 8);
            h = Mix(h ^ (word & kFold));
        }
        if (i < id.size()) {
            uint64_t word = 0;
            std::memcpy(&word, id.data() + i, id.size() - i);
            h = Mix(h ^ (word & kFold));
        }
        return static_cast<size_t>(h);
    }

private:
    static uint64_t Mix(uint64_t h) {
        h *= 0xFF51AFD7ED558CCDull;
        return h ^ (h >> 32);
    }
};
struct IdEqual {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const {
        if (a.size() != b.size())
            return false;
        for (size_t i = 0; i < a.size(); ++i) {
            char x = a[i] >= 'a' && a[i] <= 'z' ? static_cast<char>(a[i] - 'a' + 'A') : a[i];
            char y = b[i] >= 'a' && b[i] <= 'z' ? static_cast<char>(b[i] - 'a' + 'A') : b[i];
            if (x != y)
                return false;
        }
        return true;
    }
};
template <typename Value>
using IdMap = std::unordered_map<std::string, Value, IdHash, IdEqual>;
using IdSet = std::unordered_set<std::string, IdHash, IdEqual>;

// The IDs, hardware and compatible, that the devices report, and their installed drivers' IDs.

constexpr int kNoDeviceLevel = 5000;
constexpr int kCompatibleLevel = 2000;
constexpr size_t kNoDevice = static_cast<size_t>(-1);

// A package to offer: a description matched to a device (or a static one, without device).
struct DriverCandidate {
    size_t description = 0;
    size_t inf = 0;
    size_t entry = 0;
    size_t device = kNoDevice;
    int level = kNoDeviceLevel;
    std::string matchedId;

    bool operator==(const DriverCandidate&) const = default;
};

struct DriverMatchResult {
    std::vector<DriverCandidate> candidates;    // in the order they are offered
    std::set<std::string> installedPackageIds;  // found installed and not older
    // Of those, the packages whose driver is older than the one installed.
    std::set<std::string> olderPackageIds;
    bool cancelled = false;
};

// The IDs, hardware and compatible, that the devices report, and their installed drivers' IDs.
IdSet PresentIds(const std::vector<ScanDevice>& devices);

// How specifically the installed driver matches its device: the position of its matching ID
// among the hardware IDs, 2000 + its position among the compatible IDs, or 5000.
int InstalledMatchLevel(const ScanDevice& device);

// The driver matching over all descriptions and devices. The work grows with the catalog plus
// the matches: each description visits only the devices that report one of its IDs.
DriverMatchResult MatchDrivers(const std::vector<DriverDescription>& descriptions,
                               const std::vector<ScanDevice>& devices, bool forced, int currentYear,
                               const std::function<bool()>& cancelled);

// Puts a new package into the compatible driver list by the list's rules: a setup-program
// package once; for one catalog hardware ID the more specific match, then the later INF date,
// then the greater version text wins; sequence order. False when the package was dropped.
// -1, 0 or 1 as version text `a` is below, equal to or above `b`, compared by numeric fields.
int CompareVersions(const std::string& a, const std::string& b);
bool InsertCompatibleDriver(std::vector<CPackageDriver*>& list, CPackageDriver* package);

// The scan result file: the package IDs, one empty Package element each, ISO-8859-1 text with
// single line feeds and none after the last line.
std::string FormatScanResult(const std::vector<std::string>& packageIds);

}  // namespace tw::scan
