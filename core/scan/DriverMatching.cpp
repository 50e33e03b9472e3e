/*
 * Matches driver descriptions to the scanned devices, and holds the helpers for version texts, the
 * compatible driver list and the scan result file. MatchDrivers first indexes the devices by every
 * hardware and compatible ID they report, and works out once per device its installed match level
 * and driver day. Then, for each description, it indexes each INF's entries by ID, visits only the
 * devices those IDs touch, and keeps at most one candidate per device: the most specific match.
 * Static descriptions skip device matching. The cancel callback, when given, is polled once before
 * each description.
 */
#include "scan/DriverMatching.h"

#include <algorithm>
#include <string_view>
#include <unordered_map>

#include "StringUtil.h"
#include "engine/DateText.h"
#include "platform/TextCodec.h"
#include "public/Support.h"

#include <cstdlib>

namespace tw::scan {
namespace {

// A date text as the comparison needs it: its day number, or none.
struct Day {
    // Only `number` is compared; a number of 0 counts as no date in Later, the same as an invalid
    // Day.
    bool valid = false;
    long number = 0;
};

// Empty text, or text ParseUsDate refuses, gives an invalid Day; `currentYear` is passed through
// to the parser.
Day DayOf(const std::string& text, int currentYear) {
    CalendarDate date;
    if (text.empty() || !ParseUsDate(text, currentYear, &date))
        return {};
    return {true, DayNumber(date)};
}

// a is later than b: a valid non-zero date, and b empty, invalid, zero or an earlier day.
bool Later(const Day& a, const Day& b) {
    if (!a.valid || a.number == 0)
        return false;
    // So an INF with a real date counts as later than a device whose driver date is missing or
    // unreadable.
    if (!b.valid || b.number == 0)
        return true;
    return a.number > b.number;
}

// Exact, case-sensitive search, so callers hand it upper-case text to meet the upper-case scanned
// IDs.
int Position(const std::vector<std::string>& ids, const std::string& id) {
    auto it = std::find(ids.begin(), ids.end(), id);
    return it == ids.end() ? -1 : static_cast<int>(it - ids.begin());
}

}  // namespace

IdSet PresentIds(const std::vector<ScanDevice>& devices) {
    IdSet ids;
    for (const ScanDevice& device : devices) {
        ids.insert(device.hardwareIds.begin(), device.hardwareIds.end());
        ids.insert(device.compatibleIds.begin(), device.compatibleIds.end());
        // Application dependencies are matched against the installed driver's ID.
        if (!device.matchingDeviceId.empty())
            ids.insert(device.matchingDeviceId);
    }
    return ids;
}

// A lower value is a more specific match. For example, a matching ID equal to the second
// compatible ID gives 2001, and an ID found in neither list gives 5000, which is worse than any
// real match.
int InstalledMatchLevel(const ScanDevice& device) {
    std::string matching = tw::ToUpper(device.matchingDeviceId);
    if (int p = Position(device.hardwareIds, matching); p >= 0)
        return p;
    if (int p = Position(device.compatibleIds, matching); p >= 0)
        return kCompatibleLevel + p;
    return kNoDeviceLevel;
}

DriverMatchResult MatchDrivers(const std::vector<DriverDescription>& descriptions,
                               const std::vector<ScanDevice>& devices, bool forced, int currentYear,
                               const std::function<bool()>& cancelled) {
    DriverMatchResult result;

    // Which devices report an ID, hardware or compatible, in device order.
    IdMap<std::vector<size_t>> devicesById;
    // Worked out once per device and reused for every description.
    std::vector<int> installedLevel(devices.size());
    std::vector<Day> installedDay(devices.size());
    for (size_t i = 0; i < devices.size(); ++i) {
        for (const auto* ids : {&devices[i].hardwareIds, &devices[i].compatibleIds}) {
            for (const std::string& id : *ids) {
                auto& list = devicesById[id];
                // Devices are visited in ascending order, so checking only the last entry keeps
                // each list ascending and free of repeats, even when a device reports one ID twice
                // or as both hardware and compatible ID.
                if (list.empty() || list.back() != i)
                    list.push_back(i);
            }
        }
        installedLevel[i] = InstalledMatchLevel(devices[i]);
        installedDay[i] = DayOf(devices[i].driverDate, currentYear);
    }

    // Per InfData: ID → its first entry, for the IDs some device reports (no other can match).
    std::vector<IdMap<size_t>> firstEntry;
    std::vector<size_t> touched;
    for (size_t d = 0; d < descriptions.size(); ++d) {
        if (cancelled && cancelled()) {
            result.cancelled = true;
            break;
        }
        const DriverDescription& description = descriptions[d];
        // A static description, in any letter case, is offered without matching as long as its
        // first INFDATA has an entry; the candidate points at INF 0, entry 0, and no device.
        if (tw::ToLower(description.method) == "static") {
            if (!description.infData.empty() && !description.infData[0].devices.empty()) {
                result.candidates.push_back(
                    DriverCandidate{d, 0, 0, kNoDevice, kNoDeviceLevel, {}});
            }
            continue;
        }
        const size_t infCount = description.infData.size();
        // The per-description containers are reused across descriptions to save allocations, so
        // they are reset here.
        firstEntry.assign(infCount, {});
        std::vector<Day> infDay(infCount);
        touched.clear();
        for (size_t i = 0; i < infCount; ++i) {
            const InfData& inf = description.infData[i];
            infDay[i] = DayOf(inf.date, currentYear);
            for (size_t e = 0; e < inf.devices.size(); ++e) {
                const std::string& id = inf.devices[e].hardwareId;
                auto it = devicesById.find(std::string_view(id));
                // Entries whose ID no device reports are skipped. emplace fails for an ID repeated
                // within the same INF, so only the first entry for an ID counts, and its devices
                // are added once.
                if (it == devicesById.end() || !firstEntry[i].emplace(id, e).second)
                    continue;
                touched.insert(touched.end(), it->second.begin(), it->second.end());
            }
        }
        // A device can arrive from several IDs or INFs. Sorting and removing duplicates visits
        // each device once, in ascending order, which is also the order in which the candidates
        // come out.
        std::sort(touched.begin(), touched.end());
        touched.erase(std::unique(touched.begin(), touched.end()), touched.end());

        for (size_t dev : touched) {
            const ScanDevice& device = devices[dev];
            // The level starts at the installed driver's level, so a candidate must match at least
            // as specifically as the installed driver. Because the test is <=, a later match at an
            // equal level replaces an earlier one.
            int level = installedLevel[dev];
            DriverCandidate candidate;
            bool found = false;
            for (size_t i = 0; i < infCount; ++i) {
                const bool later = Later(infDay[i], installedDay[dev]);
                auto pass = [&](const std::vector<std::string>& ids, int base) {
                    for (size_t k = 0; k < ids.size(); ++k) {
                        auto it = firstEntry[i].find(std::string_view(ids[k]));
                        if (it == firstEntry[i].end())
                            continue;
                        // Without force, an INF that is not later than the installed driver offers
                        // nothing. The package is recorded as installed, whatever the level of the
                        // matching ID, and also as older when the installed driver's day is
                        // strictly later.
                        if (!forced && !later) {
                            result.installedPackageIds.insert(description.packageId);
                            if (Later(installedDay[dev], infDay[i]))
                                result.olderPackageIds.insert(description.packageId);
                            continue;
                        }
                        int at = base + static_cast<int>(k);
                        if (at <= level) {
                            candidate = DriverCandidate{d, i, it->second, dev, at, ids[k]};
                            level = at;
                            found = true;
                        }
                    }
                };
                pass(device.hardwareIds, 0);
                // Compatible IDs are tried only while no hardware-ID match is in hand. A hardware
                // match, or an installed driver matched by hardware ID, keeps the level below
                // 2000.
                if (level >= kCompatibleLevel)
                    pass(device.compatibleIds, kCompatibleLevel);
            }
            // The candidate kept is the last best-level match across all the INFs of this
            // description.
            if (found)
                result.candidates.push_back(std::move(candidate));
        }
    }
    return result;
}

// IDs are converted from UTF-8 to Latin-1 so that they fit the encoding the header declares.
std::string FormatScanResult(const std::vector<std::string>& packageIds) {
    std::string text =
        "<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>\n<TarnwellScanResult>\n  <Packages>\n";
    for (const std::string& id : packageIds)
        text += "    <Package ID=\"" + tw::port::Utf8ToLatin1(id) + "\" />\n";
    text += "  </Packages>\n</TarnwellScanResult>";
    return text;
}

int CompareVersions(const std::string& a, const std::string& b) {
    // Field by field as numbers ("10.0" is above "9.0"); a missing field counts as 0, and a
    // field's non-digit tail is compared as text when the numbers are equal.
    size_t i = 0, j = 0;
    while (i < a.size() || j < b.size()) {
        auto field = [](const std::string& text, size_t& at) {
            size_t end = text.find('.', at);
            if (end == std::string::npos)
                end = text.size();
            // A field past the end of the text is empty, so "1.0" against "1" compares "0" with
            // "". Both are empty once their zeros are stripped, so the versions are equal and the
            // result is 0.
            std::string part = at < text.size() ? text.substr(at, end - at) : std::string();
            at = end + 1;
            return part;
        };
        const std::string x = field(a, i), y = field(b, j);
        const size_t xd = x.find_first_not_of("0123456789"), yd = y.find_first_not_of("0123456789");
        std::string xn = x.substr(0, xd == std::string::npos ? x.size() : xd);
        std::string yn = y.substr(0, yd == std::string::npos ? y.size() : yd);
        // Leading zeros are stripped, so "007" equals "7". After that a longer digit string is the
        // larger number, so long fields never overflow. For example, "1.10" against "1.9" compares
        // "10" with "9"; the lengths 2 and 1 decide, and the result is 1.
        xn.erase(0, std::min(xn.find_first_not_of('0'), xn.size()));
        yn.erase(0, std::min(yn.find_first_not_of('0'), yn.size()));
        if (xn.size() != yn.size())
            return xn.size() < yn.size() ? -1 : 1;
        if (int c = xn.compare(yn); c != 0)
            return c < 0 ? -1 : 1;
        // Tails are compared as plain text, so "2a" is below "2b".
        const std::string xr = xd == std::string::npos ? "" : x.substr(xd);
        const std::string yr = yd == std::string::npos ? "" : y.substr(yd);
        if (int c = xr.compare(yr); c != 0)
            return c < 0 ? -1 : 1;
    }
    return 0;
}

bool InsertCompatibleDriver(std::vector<CPackageDriver*>& list, CPackageDriver* p) {
    // A package with a setup file is dropped when one with the same ID is already listed.
    if (!tw::Trim(p->m_sSetupFile).empty()) {
        for (const CPackageDriver* q : list) {
            if (q->GetID() == p->GetID())
                return false;
        }
    }
    for (auto it = list.begin(); it != list.end(); ++it) {
        CPackageDriver* q = *it;
        // Only the first listed package with the same PCI ID competes with the new one, and it is
        // replaced when the new one wins.
        if (q->m_sPCIID != p->m_sPCIID)
            continue;
        // A higher level is a less specific match, so the new package loses.
        if (p->m_nMatchLevel > q->m_nMatchLevel)
            return false;
        if (p->m_nMatchLevel == q->m_nMatchLevel) {
            CSupport support;
            if (support.CompareDate(q->m_sInfDate, p->m_sInfDate) > 0)
                return false;  // P's INF is earlier
            // Reaching this point means p's date is not earlier than q's. When it is not later
            // either, the dates are equal, and p must have a strictly greater version to win.
            bool sameDay = support.CompareDate(p->m_sInfDate, q->m_sInfDate) <= 0;
            if (sameDay && CompareVersions(p->m_sInfVersion, q->m_sInfVersion) <= 0)
                return false;
        }
        // The loser is only taken out of the list; its pointer is not freed here.
        list.erase(it);
        break;
    }
    // strtol gives 0 for empty or non-numeric sequence text.
    p->m_nSequenceValue = std::strtol(p->m_sSequence.c_str(), nullptr, 10);
    auto at = list.end();
    // A package with empty sequence text goes to the end. Any other goes before the first package
    // with a larger value, so equal values keep their insertion order. For example, with values 1,
    // 3, 5, a new 3 goes before the 5.
    if (!p->m_sSequence.empty()) {
        at = std::find_if(list.begin(), list.end(), [&](const CPackageDriver* q) {
            return q->m_nSequenceValue > p->m_nSequenceValue;
        });
    }
    list.insert(at, p);
    return true;
}

}  // namespace tw::scan
