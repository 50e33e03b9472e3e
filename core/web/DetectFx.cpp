/*
 * Builds a space-separated list of installed .NET Framework versions from registry values under
 * HKEY_LOCAL_MACHINE. Each version is also gated by whether the platform reports its runtime as
 * loadable. Add appends each found version as its label plus "SP" and a service-pack or servicing
 * number when that number is not zero. Later versions depend on earlier ones: 3.0 is listed only
 * with 2.0, and 3.5 only with 3.0. The 4.x entries come from separate Client, Full and Release
 * checks.
 */
#include "public/DetectFx.h"

#include <cstdlib>
#include <vector>

#include "RegKey.h"
#include "StringUtil.h"
#include "platform/Platform.h"

namespace {

constexpr const char* kNdp = "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\NET Framework Setup\\NDP\\";

bool Dword(const std::string& key, const char* name, uint32_t* value) {
    CCRegKey k(key.c_str(), tw::win::kKeyRead);
    return k.QueryDWORDValue(name, value);
}

std::string String(const std::string& key, const char* name) {
    CCRegKey k(key.c_str(), tw::win::kKeyRead);
    std::string value;
    return k.QueryString(name, &value) ? value : std::string();
}

bool Loadable(const char* version) {
    return tw::port::Platform::Get().systemInfo().IsDotNetRuntimeLoadable(version);
}

// Counts as installed only when the DWORD exists and equals 1; the value name defaults to Install.
bool Installed(const std::string& key, const char* name = "Install") {
    uint32_t value = 0;
    return Dword(key, name, &value) && value == 1;
}

// The label "2.0" with number 2 appends "2.0SP2 ", and with number 0 just "2.0 ". The trailing
// space of the last entry is trimmed at the end.
void Add(std::string* text, const char* label, uint32_t number) {
    *text += label;
    if (number > 0)
        *text += "SP" + std::to_string(number);
    *text += " ";
}

uint32_t Number(const std::string& key, const char* name) {
    uint32_t value = 0;
    Dword(key, name, &value);
    return value;
}

}  // namespace

// Compares dotted versions field by field as numbers after padding the shorter one with zeros.
// "3.5" becomes 3,5,0,0 against 3,5,21022,8 and is lower. An empty text becomes a single 0 and a
// non-numeric field reads as 0, so a missing Version value fails any nonzero minimum.
bool CDetectFx::IsVersionAtLeast(const std::string& version, const std::string& minimum) {
    auto fields = [](const std::string& text) {
        std::vector<long> out;
        size_t start = 0;
        while (start <= text.size()) {
            size_t dot = text.find('.', start);
            if (dot == std::string::npos)
                dot = text.size();
            out.push_back(std::strtol(text.substr(start, dot - start).c_str(), nullptr, 10));
            start = dot + 1;
        }
        return out;
    };
    std::vector<long> a = fields(version), b = fields(minimum);
    a.resize(std::max(a.size(), b.size()));
    b.resize(a.size());
    return a >= b;
}

bool CDetectFx::IsNetfx20Installed() {
    return Installed(std::string(kNdp) + "v2.0.50727") && Loadable("v2.0.50727");
}

std::string CDetectFx::GetVersionsText() {
    std::string text;
    const std::string ndp = kNdp;
    {
        CCRegKey policy("HKEY_LOCAL_MACHINE\\Software\\Microsoft\\.NETFramework\\Policy\\v1.0",
                        tw::win::kKeyRead);
        std::string value;
        // 1.0 is found through its policy value. Its service pack is the number after the last
        // comma of the Active Setup Version, so "1,0,3705,3" gives "1.0SP3", and a text without a
        // comma gives plain "1.0".
        if (policy.QueryString("3705", &value) && Loadable("v1.0.3705")) {
            tw::port::OsVersionInfo os = tw::port::Platform::Get().systemInfo().OsVersion();
            // The component key depends on whether the OS reports the tablet or media center flag.
            std::string component =
                std::string(
                    "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Active Setup\\Installed "
                    "Components\\") +
                (os.tabletPC || os.mediaCenter ? "{FDC11A6F-17D1-48f9-9EA3-9051954BAA24}"
                                               : "{78705f0d-e8db-4b2d-8193-982bdda15ecd}");
            std::string version = String(component, "Version");
            size_t comma = version.rfind(',');
            Add(&text, "1.0",
                static_cast<uint32_t>(std::strtoul(
                    comma == std::string::npos ? "0" : version.c_str() + comma + 1, nullptr, 10)));
        }
    }
    if (Installed(ndp + "v1.1.4322") && Loadable("v1.1.4322"))
        Add(&text, "1.1", Number(ndp + "v1.1.4322", "SP"));
    bool v20 = IsNetfx20Installed();
    if (v20)
        Add(&text, "2.0", Number(ndp + "v2.0.50727", "SP"));
    // 3.0 needs 2.0 present, its setup success flag and a setup version of at least 3.0.4506.26.
    bool v30 = v20 && Installed(ndp + "v3.0\\Setup", "InstallSuccess") &&
               IsVersionAtLeast(String(ndp + "v3.0\\Setup", "Version"), "3.0.4506.26");
    if (v30)
        Add(&text, "3.0", Number(ndp + "v3.0", "SP"));
    if (v30 && Installed(ndp + "v3.5") &&
        IsVersionAtLeast(String(ndp + "v3.5", "Version"), "3.5.21022.8")) {
        Add(&text, "3.5", Number(ndp + "v3.5", "SP"));
    }
    // Loadability of the 4.0 runtime gates every 4.x entry, both the Client/Full loop and the
    // Release steps.
    const bool v4 = Loadable("v4.0.30319");
    for (const char* part : {"Client", "Full"}) {
        std::string key = ndp + "v4\\" + part;
        // Each part uses its own Servicing value as the number.
        if (v4 && Installed(key) && IsVersionAtLeast(String(key, "Version"), "4.0.30319.0"))
            Add(&text, std::string(part) == "Client" ? "4.0CP" : "4.0Full",
                Number(key, "Servicing"));
    }
    const std::string full = ndp + "v4\\Full";
    uint32_t release = 0;
    // The steps are cumulative: every step whose threshold is at or below Release is added. A
    // Release equal to the third threshold therefore lists "4.5", "4.5.1" and "4.5.2", each with
    // the Servicing number of Full.
    if (v4 && Dword(full, "Release", &release)) {
        struct Step {
            const char* label;
            uint32_t release;
        } steps[] = {{"4.5", 378389},
                     {"4.5.1", 378675},
                     {"4.5.2", 379893},
                     {"4.6", 393295},
                     {"4.6.1", 394254}};
        for (const Step& s : steps) {
            if (release >= s.release)
                Add(&text, s.label, Number(full, "Servicing"));
        }
    }
    // Empty when no version was found.
    return tw::TrimRight(text);
}
