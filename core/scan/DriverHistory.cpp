// The driver install history in the product key.
#include "scan/DriverHistory.h"

#include "RegKey.h"
#include "StringUtil.h"
#include "Trace.h"
#include "platform/Platform.h"
#include "public/ProductKey.h"
#include "public/XmlLog.h"

namespace tw::scan {

namespace {

using tw::trace::kVerbose;

constexpr uint32_t kHistoryDateChars = 50;
constexpr const char* kBlockedCaption = "Tarnwell: driver install blocked warning";

uint32_t ReadProductDword(const char* name) {
    CCRegKey key(kProductKey, tw::win::kKeyRead);
    uint32_t value = 0;
    return key.QueryDWORDValue(name, &value) ? value : 0;
}

std::string HistoryKey(const std::string& hardwareId) {
    std::string id = hardwareId;
    for (char& c : id) {
        if (c == '\\')
            c = '/';
    }
    return std::string(kProductKey) + "\\DriverHistory\\" + id;
}

}  // namespace

bool BlockDriverInstallByHistory(const std::string& sHardwareID, const std::string& sOldDriverDate,
                                 const std::string& sNewXmlDate, bool interactive) {
    TRACE_FUNCTION("CTarnwell::BlockDriverInstallByHistory");
    if (ReadProductDword("EnableHistory") == 0)
        return false;
    uint32_t block = ReadProductDword("BlockDriverInstallByHistory");
    uint32_t popup = ReadProductDword("DisplayPopupIfBlocked");
    std::string keyPath = HistoryKey(sHardwareID);
    CCRegKey history(keyPath.c_str(), tw::win::kKeyRead | tw::win::kKeyWrite);
    if (!history.Open(tw::win::kKeyRead | tw::win::kKeyWrite)) {
        TRACE_INTERNAL(kVerbose, "Regkey does not exist", "HKEY_LOCAL_MACHINE\\%s",
                       keyPath.substr(std::string("HKEY_LOCAL_MACHINE\\").size()).c_str());
        return false;
    }
    uint32_t counter = 0;
    std::string installed, updated;
    history.QueryDWORDValue("UpdateCheckCounter", &counter);
    history.QueryString("InstalledDriverDate", &installed, kHistoryDateChars);
    history.QueryString("NewDriverDate", &updated, kHistoryDateChars);
    CCRegKey product(kProductKey, tw::win::kKeyRead | tw::win::kKeyWrite);
    if (block != 0 && sOldDriverDate == installed && sNewXmlDate == updated && counter != 0) {
        if (popup != 0) {
            const std::string text = tw::Format(
                "Installation of hardware ID '%s' will be blocked.\nInstalled driver "
                "date '%s' was already "
                "updated by date '%s'",
                sHardwareID.c_str(), sOldDriverDate.c_str(), sNewXmlDate.c_str());
            // Nobody may be at a console run (a scheduled scan): it must never wait for a click.
            if (interactive)
                tw::port::Platform::Get().shell().MessageBox(text, kBlockedCaption,
                                                             tw::port::MessageBoxButtons::Ok);
            else
                g_log.Write(XmlLogWarning, text);
        }
        product.SetDWORDValue("BlockedAtLastRuntime", 1);
        return true;
    }
    product.SetDWORDValue("BlockedAtLastRuntime", 0);
    return false;
}

void UpdateDriverInstallHistory(const std::string& sHardwareID, const std::string& sOldDriverDate,
                                const std::string& sNewXmlDate) {
    TRACE_FUNCTION("CTarnwell::UpdateDriverInstallHistory");
    if (ReadProductDword("EnableHistory") == 0)
        return;
    CCRegKey history(HistoryKey(sHardwareID).c_str(), tw::win::kKeyAllAccess);
    if (!history.Create())
        return;
    uint32_t counter = 0;
    std::string installed, updated;
    history.QueryDWORDValue("UpdateCheckCounter", &counter);
    history.QueryString("InstalledDriverDate", &installed, kHistoryDateChars);
    history.QueryString("NewDriverDate", &updated, kHistoryDateChars);
    ++counter;
    if (sOldDriverDate != installed || sNewXmlDate != updated) {
        history.SetStringValue("InstalledDriverDate", sOldDriverDate);
        history.SetStringValue("NewDriverDate", sNewXmlDate);
        counter = 1;
    }
    history.SetDWORDValue("UpdateCheckCounter", counter);
}

}  // namespace tw::scan
