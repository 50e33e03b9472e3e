/*
 * Talks to the web service with SOAP-style calls: BuildRequest wraps a function name and its
 * parameters in an envelope, CHttp posts it to the service URL, and ExtractResult takes the text
 * of the function's Result element from the answer. The typed calls read that text, mostly
 * comparing it against "false". GetXmlCatalog keeps the downloaded catalog zip in a cache folder,
 * named by its MD5 and with that hash in the registry, so the service can skip an unchanged
 * catalog; it then unpacks the zip into the XML folder. GetBIOSUpdates checks the secure-update
 * minimum list before recording the service's BIOS offer in a CBIOSUpdate.
 */
#include "web/WebService.h"

#include <pugixml.hpp>

#include <filesystem>
#include <fstream>
#include <regex>

#include "RegKey.h"
#include "StringUtil.h"
#include "Trace.h"
#include "Utf8Path.h"
#include "engine/SlimZip.h"
#include "engine/XmlDocument.h"
#include "platform/Crypto.h"
#include "public/BIOSUpdate.h"
#include "public/MD5.h"
#include "public/ProductKey.h"
#include "public/Support.h"
#include "public/TarnwellConfig.h"
#include "public/WMI.h"
#include "public/XmlLog.h"
#include "web/Http.h"
#include "web/SecureUpdateMinimalBiosVersion.h"

namespace fs = std::filesystem;

namespace {

constexpr size_t kTraceChars = 1024;
// The length of an MD5 digest written as hexadecimal text.
constexpr uint32_t kHashChars = 32;
constexpr size_t kLoggedAnswerChars = 2000;

// Whitespace is dropped first so a line-wrapped Base64 answer decodes. On failure the result is
// empty and *ok is false.
std::string Base64Decode(const std::string& text, bool* ok) {
    std::string clean;
    for (char c : text) {
        if (!std::isspace(static_cast<unsigned char>(c)))
            clean += c;
    }
    std::string out;
    *ok = tw::port::Crypto::Base64Decode(clean, &out);
    return *ok ? out : std::string();
}

// Whether `text` holds an empty element "<name .../>"; one pass over the text, whatever it holds
// (a backtracking pattern overflowed the stack on a long broken answer).
bool HasEmptyElement(const std::string& text, const std::string& name) {
    const std::string open = "<" + name;
    for (size_t at = text.find(open); at != std::string::npos; at = text.find(open, at + 1)) {
        // The element is empty when the first '<' or '>' after its name is a '>' right after a
        // '/': "<fResult/>" matches, "<fResult>x</fResult>" does not.
        size_t end = text.find_first_of("<>", at + open.size());
        if (end != std::string::npos && text[end] == '>' && text[end - 1] == '/')
            return true;
    }
    return false;
}

}  // namespace

std::string CWebService::BuildRequest(const std::string& function,
                                      const std::map<std::string, std::string>& parameters,
                                      const std::string& serviceNamespace) {
    std::string text =
        "<?xml version=\"1.0\" encoding=\"Windows-1252\"?>"
        "<soap:Envelope xmlns:soap='http://schemas.xmlsoap.org/soap/envelope/' "
        "xmlns:soapenc='http://schemas.xmlsoap.org/soap/encoding/' "
        "xmlns:xs='http://www.w3.org/2001/XMLSchema' "
        "xmlns:xsi='http://www.w3.org/2001/XMLSchema-instance'>"
        "<soap:Body soap:encodingStyle='http://schemas.xmlsoap.org/soap/encoding/'><" +
        function + " xmlns='" + serviceNamespace + "'>";
    // Parameters go out in the map's order, sorted by name, each value inside a CDATA section.
    for (const auto& [name, value] : parameters) {
        // A value holding "]]>" would end its section early: it is split into two sections.
        std::string safe;
        size_t start = 0;
        for (size_t at = value.find("]]>"); at != std::string::npos;
             at = value.find("]]>", start)) {
            // For "a]]>b" this gives "a]]]]><![CDATA[>b". The first section ends holding "a]]",
            // the second holds ">b", and the receiver reads back "a]]>b".
            safe += value.substr(start, at - start) + "]]]]><![CDATA[>";
            start = at + 3;
        }
        safe += value.substr(start);
        text += "<" + name + "><![CDATA[" + safe + "]]></" + name + ">";
    }
    return text + "</" + function + "></soap:Body></soap:Envelope>";
}

std::string CWebService::ExtractResult(const std::string& function, const std::string& answer) {
    const std::string element = function + "Result";
    // The result is the text between the first opening tag's '>' and the first closing tag,
    // searched only before that closing tag.
    size_t end = answer.find("</" + element + ">");
    if (end != std::string::npos) {
        std::string head = answer.substr(0, end);
        size_t start = head.find("<" + element);
        if (start != std::string::npos) {
            size_t close = head.find('>', start);
            if (close != std::string::npos) {
                std::string result = head.substr(close + 1);
                tw::ReplaceAll(result, "&lt;", "<");
                tw::ReplaceAll(result, "&gt;", ">");
                // &amp; is replaced last, so an escaped "&amp;lt;" becomes the text "&lt;" rather
                // than "<".
                tw::ReplaceAll(result, "&amp;", "&");
                return result;
            }
        }
    }
    // An empty Result or Response element is a valid empty answer, not an error.
    if (HasEmptyElement(answer, function + "Result") ||
        HasEmptyElement(answer, function + "Response")) {
        return {};
    }
    // The log shows the start of the answer and its size, not what could be megabytes.
    g_log.Write(XmlLogError, "Webservice returned an invalid response. Response (" +
                                 std::to_string(answer.size()) +
                                 " bytes): " + answer.substr(0, kLoggedAnswerChars) +
                                 (answer.size() > kLoggedAnswerChars ? "..." : ""));
    throw std::runtime_error("Webservice returned an invalid response. See log for details.");
}

std::string CWebService::CallWebService(const std::string& function,
                                        const std::map<std::string, std::string>& parameters) {
    TRACE_FUNCTION_ARGS("CWebService::CallWebService", "sFunction: %s", function.c_str());
    // Errors of the post and of ExtractResult reach the caller; the trace keeps only the first
    // kTraceChars characters.
    std::string result = ExtractResult(
        function, CHttp::PostRequest(m_sServiceUrl, BuildRequest(function, parameters)));
    TRACE_INTERNAL(tw::trace::kVerbose, "", "sResponseExtracted='%s'...cut",
                   result.substr(0, kTraceChars).c_str());
    return result;
}

std::string CWebService::GetSystemName(const std::string& board, const std::string& serial,
                                       const std::string& os) {
    std::string name =
        CallWebService("CF1", {{"p1", board}, {"p2", serial}, {"p3", os}, {"p4", ""}});
    // The answer's wrapper tags and runs of three tabs are stripped, leaving the bare name.
    // FetchCatalog treats an empty result as an unsupported system.
    for (const char* noise : {"<SYSTEM_WEBSERVICE>", "</SYSTEM_WEBSERVICE>", "\t\t\t"})
        tw::ReplaceAll(name, noise, "");
    return name;
}

bool CWebService::IsServiceEnabled() {
    std::string answer = CallWebService("CF4");
    // Any answer except "false" in any case, even an empty one, counts as enabled.
    // "downloaddenied" counts as enabled too, but it also sets the flag that IsDownloadDenied
    // reports.
    m_bDownloadDenied = tw::EqualsNoCase(answer, "downloaddenied");
    return !tw::EqualsNoCase(answer, "false");
}

std::string CWebService::GetCurrentTarnwellVersion() {
    std::string answer = tw::ToLower(CallWebService("CF5"));
    // An answer of any other shape is replaced by "0.00.0000", which sorts below version texts of
    // that shape that begin with 1 or more.
    return std::regex_match(answer, std::regex("^\\d{1}.\\d{2}.\\d{4}$")) ? answer : "0.00.0000";
}

bool CWebService::IsVersionBlocked(const std::string& version) {
    // Any answer other than "false", including an empty one, blocks.
    return !tw::EqualsNoCase(CallWebService("CF8", {{"p1", version}}), "false");
}

void CWebService::GetXmlCatalog(const std::string& board, const std::string& os) {
    TRACE_FUNCTION("CWebService::GetXmlCatalog");
    const fs::path cache = tw::FsPath(m_sXmlFolder) / "cache";
    CCRegKey key(kProductKey, tw::win::kKeyAllAccess);
    std::string hash;
    key.QueryString("XmlCatalogHash", &hash, kHashChars + 1);
    // The value is cut to 32 characters and lower-cased, so the check below and the file names
    // compare in one case.
    hash = tw::ToLower(hash.substr(0, kHashChars));
    // The value names a file of the cache: anything but an MD5 text names none.
    if (hash.size() != kHashChars ||
        hash.find_first_not_of("0123456789abcdef") != std::string::npos)
        hash.clear();
    // The service sends no catalog for the hash of a copy we claim to have, so only a copy that
    // still is what its name says may be claimed; a damaged one is fetched anew.
    std::error_code ec;
    std::string digest;
    // The cached zip's own MD5 must equal its name. A missing or changed file fails this and is
    // dropped, and the catalog is then asked for with an empty hash.
    if (!hash.empty() && !(MD5::CalculateFromFile(tw::PathText(cache / (hash + ".zip")), digest) &&
                           tw::EqualsNoCase(digest, hash))) {
        TRACE_INTERNAL(tw::trace::kWarning, "Cached catalog missing or damaged", "hash=%s",
                       hash.c_str());
        fs::remove(cache / (hash + ".zip"), ec);
        hash.clear();
    }
    std::string answer = CallWebService("CF2Z", {{"p1", board}, {"p2", os}, {"p3", hash}});
    // An empty answer leaves the cached copy named by hash to be unpacked below.
    if (!answer.empty()) {
        bool ok = false;
        std::string bytes = Base64Decode(answer, &ok);
        if (!ok)
            throw std::runtime_error(
                "Could not save xml catalog zip in cache directory. (the "
                "answer is not Base64)");
        // The file is named by the MD5 of the decoded bytes, the same value the registry gets, so
        // the next run's check can verify it.
        hash = MD5::Calculate(bytes);
        const fs::path file = cache / (hash + ".zip");
        fs::create_directories(cache, ec);
        // Written aside and renamed, so that a cut run never leaves a half copy under the name.
        const fs::path part = cache / (hash + ".zip.part");
        std::ofstream out(part, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        out.close();
        // Checked after close so a failed flush also counts as a failed write.
        if (out)
            fs::rename(part, file, ec);
        if (!out || ec) {
            fs::remove(part, ec);
            throw std::runtime_error("Could not save xml catalog zip in cache directory. (" +
                                     tw::PathText(file) + ")");
        }
        // When setting the value fails, the key is created and the value set once more.
        if (!key.SetStringValue("XmlCatalogHash", hash) && key.Create())
            key.SetStringValue("XmlCatalogHash", hash);
        // Only the copy now named in the registry is of use; older ones would pile up.
        for (const auto& entry : fs::directory_iterator(cache, ec)) {
            if (entry.path() != file)
                fs::remove(entry.path(), ec);
        }
    }
    CCSlimZip zip(tw::PathText(cache / (hash + ".zip")));
    std::vector<CCSlimZip::CZipFileInfo> entries;
    // A failed listing is only traced; the extraction below decides whether the copy is usable.
    if (int rc = zip.FileListGet(nullptr, entries); rc != CCSlimZip::SLIM_ZIP_OK)
        TRACE_INTERNAL(tw::trace::kWarning, "FileListGet returned error", "iZipRet=%d.", rc);
    if (int rc = zip.FileGet({}, m_sXmlFolder); rc != CCSlimZip::SLIM_ZIP_OK) {
        TRACE_INTERNAL(tw::trace::kError, "Extracting zip failed!",
                       "CCSlimZip.FileGet returned with %d.", rc);
        // A copy that does not unpack is no cache: the next run asks for the catalog again.
        fs::remove(cache / (hash + ".zip"), ec);
        throw std::runtime_error("Could not extract xml catalog.");
    }
}

bool CWebService::SkipUpdateIfInBadTovoNotaraList(const CTarnwellConfig& configuration,
                                                  const std::string& sBaseBoardProduct,
                                                  const std::string& sBIOSReleaseFromSMBIOS,
                                                  std::string* minimal) {
    TRACE_FUNCTION_ARGS("CWebService::SkipUpdateIfInBadTovoNotaraList",
                        "sBaseBoardProduct='%s', sBIOSReleaseFromSMBIOS='%s'",
                        sBaseBoardProduct.c_str(), sBIOSReleaseFromSMBIOS.c_str());
    // The built-in table comes first, then the configured "board;major.minor" items are laid over
    // it, so a configured minor version wins for its key. A malformed item adds an entry with an
    // empty board and 0.0.
    CSecureUpdateMinimalBiosVersionLst list = CSecureUpdateMinimalBiosVersionLst::BuiltIn();
    CSecureUpdateMinimalBiosVersionLst configured;
    for (const std::string& item : configuration.GetSecureUpdateMinimalBiosVersionItems())
        configured.Add(CSecureUpdateMinimalBiosVersion(item));
    list.OverruleBy(configured);
    return list.IsBlockedVersion(
        CSecureUpdateMinimalBiosVersion(sBaseBoardProduct, sBIOSReleaseFromSMBIOS), minimal);
}

int CWebService::GetBIOSUpdates(const CTarnwellConfig& configuration, CBIOSUpdate& update) {
    TRACE_FUNCTION("CWebService::GetBIOSUpdates");
    // A non-empty fake value from the configuration replaces the one read from the machine.
    auto pick = [](const std::string& fake, const std::string& real) {
        return fake.empty() ? real : fake;
    };
    std::string board = pick(configuration.GetFakeBoard(), CWMI::GetBaseBoardProduct());
    std::string date = pick(configuration.GetFakeBIOSReleaseDate(), CWMI::GetBIOSReleaseDate());
    std::string language =
        pick(configuration.GetFakeLanguage(), CSupport::GetSupportedLanguageCodeISO_639_1());
    std::string release =
        pick(configuration.GetFakeBIOSReleaseFromSMBIOS(), CWMI::GetBIOSReleaseFromSMBIOS());
    TRACE_INTERNAL(tw::trace::kVerbose, "", "board='%s', date='%s', language='%s', release='%s'",
                   board.c_str(), date.c_str(), language.c_str(), release.c_str());
    // Until an answer is read, the query has failed; an offer of an earlier query is stale.
    update.Withhold(eNoBiosOffer::QueryFailed);
    std::string minimal;
    if (SkipUpdateIfInBadTovoNotaraList(configuration, board, release, &minimal)) {
        TRACE_INTERNAL(tw::trace::kWarning,
                       "Update is skipped case secure update is active an BIOS matches skip list",
                       "%s", "");
        update.Withhold(eNoBiosOffer::BelowSecureUpdateMinimum,
                        "the BIOS release " + release + " of board " + board + " is below " +
                            minimal +
                            ", the lowest from which a BIOS update is offered under secure update");
        // Returns 1 when the offer is withheld for a known reason, here or on a denied download,
        // and 0 once an offer is loaded; other failures throw.
        return 1;
    }
    std::string answer =
        CallWebService("DFv3", {{"p1", board}, {"p2", date}, {"p3", language}, {"p4", release}});
    if (tw::EqualsNoCase(answer, "downloaddenied")) {
        g_log.Write(XmlLogInformation,
                    "BIOS updates download was denied due to legal requirements.");
        update.Withhold(eNoBiosOffer::DownloadDenied);
        return 1;
    }
    pugi::xml_document document;
    std::string problem;
    // The answer is parsed before it is saved, so an answer that is not XML never replaces
    // BIOSUpdate.xml. A failed save is only logged, and the offer is read from the parsed
    // document.
    if (!tw::xml::LoadBuffer(document, answer, &problem)) {
        update.Withhold(eNoBiosOffer::Unreadable, "it is no XML (" + problem + ")");
        throw std::runtime_error("Could not load BIOSUpdate.xml from web service.");
    }
    std::ofstream out(tw::FsPath(m_sXmlFolder) / "BIOSUpdate.xml",
                      std::ios::binary | std::ios::trunc);
    out << answer;
    if (!out)
        g_log.Write(XmlLogError, "Could not save BIOSUpdate.xml.");
    if (!update.LoadXml(document))
        throw std::runtime_error("Could not load BIOSUpdate.xml from web service.");
    return 0;
}

bool CWebService::IsHELog() {
    try {
        // Any failure is logged and counts as false; any answer other than "false" counts as true.
        return !tw::EqualsNoCase(CallWebService("HEL"), "false");
    } catch (const std::exception& e) {
        g_log.Write(XmlLogError, std::string("Could not get HELog from webservice!\n") + e.what());
        return false;
    }
}
