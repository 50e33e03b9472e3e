/*
 * Sends reports to the session service through one process-wide object. Start posts a single TWWS1
 * request with a fresh session ID and sixteen facts about the machine. SendStatus posts a TWWS2
 * request for each package status, carrying that same ID, so a status sent before Start carries an
 * empty ID. Both go through CallWebService, which posts to the active web client's session URL and
 * drops the answer. A timeout there marks the service given up, after which SendStatus sends
 * nothing more; ReportSessionStatus wraps SendStatus so that any failure becomes an XML log
 * warning.
 */
#include "web/WebSession.h"

#include <cstdio>

#include "RegKey.h"
#include "StringUtil.h"
#include "Trace.h"
#include "platform/Crypto.h"
#include "platform/Platform.h"
#include "public/DetectFx.h"
#include "public/OsDetect.h"
#include "public/ProductKey.h"
#include "public/Support.h"
#include "public/WMI.h"
#include "public/XmlLog.h"
#include "web/Http.h"
#include "web/InternetSession.h"
#include "web/WebClient.h"
#include "web/WebService.h"

namespace {
// Session requests name this namespace instead of the catalog namespace that BuildRequest uses by
// default.
constexpr const char* kSessionNamespace = "https://www.veyra.example/tarnwell/session/v1.0";
constexpr size_t kInstalledLimit = 4000;
constexpr size_t kInstalledCut = 3980;
}  // namespace

// Built on the first call as a function-local static, so every caller shares the started, enabled
// and given-up flags and the session ID.
CTarnwellWebSession& CTarnwellWebSession::Instance() {
    static CTarnwellWebSession instance;
    return instance;
}

std::string CTarnwellWebSession::CreateSessionID() {
    // A random version-4 UUID made of 16 bytes with the version and variant bits forced; it is an
    // empty string when no random bytes can be had.
    unsigned char b[16];
    if (!tw::port::Crypto::RandomBytes(b, sizeof b))
        return {};
    // For example, a byte of 0xA7 becomes 0x47.
    b[6] = static_cast<unsigned char>((b[6] & 0x0F) | 0x40);  // version 4
    // The top two bits become 10, the variant; for example, 0xFF becomes 0xBF.
    b[8] = static_cast<unsigned char>((b[8] & 0x3F) | 0x80);
    // Eight, four, four, four and twelve hex digits plus four hyphens make 36 characters, and with
    // the terminator that fits in 40.
    char text[40];
    std::snprintf(text, sizeof text,
                  "%02x%02x%02x%02x-%02x%02x-%02x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x", b[0],
                  b[1], b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13],
                  b[14], b[15]);
    return text;
}

std::string CTarnwellWebSession::InstalledPackagesText() {
    CCRegKey key((std::string(kProductKey) + "\\InstalledPackages").c_str(), tw::win::kKeyRead);
    std::string text;
    // Values are read by index until EnumValue reports that none are left.
    for (uint32_t i = 0; key.EnumValue(i); ++i) {
        // Only string values are listed; values of any other type are skipped.
        if (key.GetEnumType() != tw::win::kRegSz)
            continue;
        const auto& data = key.GetEnumData();
        std::string value(data.begin(), data.end());
        // Stored data may carry its terminator, so text from the first NUL on is dropped; data
        // without a NUL is kept whole.
        value = value.substr(0, value.find('\0'));
        text += "\"" + key.GetEnumName() + "\"=\"" + value + "\"\n";
        if (text.size() > kInstalledLimit) {
            // Once the text passes 4000 characters it is cut to 3980, which can split a line, and
            // the 16-character marker is added, giving 3996 characters.
            text = text.substr(0, kInstalledCut) + "\nLIMIT EXCEEDED!";
            break;
        }
    }
    return text;
}

std::string CTarnwellWebSession::CallWebService(
    const std::string& function, const std::map<std::string, std::string>& parameters) {
    try {
        // The answer is never read, so a post that succeeds always yields an empty string.
        CHttp::PostRequest(CWebClient::Active().SessionUrl(),
                           CWebService::BuildRequest(function, parameters, kSessionNamespace),
                           eRequestKind::SessionReport);
    } catch (const web_timeout_error&) {
        m_bGivenUp = true;
        throw;
    }
    return {};
}

void CTarnwellWebSession::Start() {
    TRACE_FUNCTION_ARGS("CTarnwellWebSession::Start", "m_bStarted: %s",
                        m_bStarted ? "true" : "false");
    // A disabled session sends nothing, and a session that has started is not started twice.
    if (!m_bEnabled || m_bStarted)
        return;
    m_sSessionID = CreateSessionID();
    tw::port::OsVersionInfo os = tw::port::Platform::Get().systemInfo().OsVersion();
    std::map<std::string, std::string> p = {
        {"p1", m_sSessionID},
        {"p2", CWebClient::Active().IsInteractive() ? "GUI" : "CMD"},
        {"p3", CSupport().GetProductVersionString()},
        {"p4", CWMI::GetComputerSystemProductName()},
        {"p5", CWMI::GetBaseBoardProduct()},
        {"p6", CWMI::GetSerialNumber()},
        {"p7", CWMI::GetOperatingSystemCaption()},
        {"p8", COsDetect::GetShortName()},
        {"p9", COsDetect::GetVersion()},
        {"p10", COsDetect::GetServicePackNumber()},
        {"p11", COsDetect::GetOSBit()},
        {"p12", std::to_string(COsDetect::GetProductType())},
        {"p13", std::to_string(os.systemDefaultUILanguage)},
        {"p14", std::to_string(os.userDefaultUILanguage)},
        {"p15", CDetectFx::GetVersionsText()},
        {"p16", InstalledPackagesText()},
    };
    std::string summary = "\n\nTarnwellWeb: session started";
    // A std::map orders its keys as text (p1, p10, p11, …, p2), so the trace walks this fixed list
    // to show them in numeric order.
    for (const char* name : {"p1", "p2", "p3", "p4", "p5", "p6", "p7", "p8", "p9", "p10", "p11",
                             "p12", "p13", "p14", "p15", "p16"}) {
        summary += "\n\t" + std::string(name) + ": " + p[name];
    }
    TRACE_INTERNAL(tw::trace::kInfo, "Session data: %s", "%s", summary.c_str());
    CallWebService("TWWS1", p);
    // The flag is set only after the post returns, so a Start whose post throws leaves the session
    // unstarted, and a later Start tries again with a new ID.
    m_bStarted = true;
}

void CTarnwellWebSession::SendStatus(const std::string& sPackageID, const std::string& sType,
                                     long long nValue) {
    TRACE_FUNCTION("CTarnwellWebSession::SendStatus");
    // Statuses go out only in internet mode.
    if (!m_bEnabled || !CWebClient::Active().IsInternetMode())
        return;
    TRACE_INTERNAL(tw::trace::kVerbose, "", "IsInternetMode: %s", "true");
    // After a timeout the status is traced and dropped instead of waiting on the service again.
    if (m_bGivenUp) {
        TRACE_INTERNAL(tw::trace::kWarning, "Session service given up; report not sent",
                       "PackageID='%s', type='%s'", sPackageID.c_str(), sType.c_str());
        return;
    }
    CallWebService(
        "TWWS2",
        {{"p1", m_sSessionID}, {"p2", sPackageID}, {"p3", sType}, {"p4", std::to_string(nValue)}});
}

void tw::web::ReportSessionStatus(const std::string& sPackageID, const char* sType,
                                  long long nCode) {
    TRACE_RECORD("CTarnwell::ReportSessionStatus", "Internal", tw::trace::kVerbose, "",
                 "PackageID='%s', type='%s', code=%lld", sPackageID.c_str(), sType, nCode);
    // A report that cannot be sent changes nothing of the download or installation it describes.
    CTarnwellWebSession& session = CTarnwellWebSession::Instance();
    // Any std::exception from the send is caught here, so the caller's download or install step
    // goes on; the failure is traced and also written to the XML log as a warning.
    try {
        session.SendStatus(sPackageID, sType, nCode);
    } catch (const std::exception& e) {
        TRACE_RECORD("CTarnwell::ReportSessionStatus", "Internal", tw::trace::kWarning,
                     "The session report failed", "%s", e.what());
        std::string text = "The session report of package " + sPackageID + " (" + sType + " " +
                           std::to_string(nCode) + ") was given up: " + e.what();
        // When the failure was a timeout, the given-up flag is already set, so the log adds that
        // later reports are not sent.
        if (session.IsGivenUp())
            text += " No further session reports are sent in this run.";
        g_log.Write(XmlLogWarning, text);
    }
}
