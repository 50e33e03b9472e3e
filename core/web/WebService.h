#pragma once
// The client of the maker's catalog service: SOAP calls and what their answers mean.
#include <map>
#include <string>

#include "CoreApi.h"

class CTarnwellConfig;
class CBIOSUpdate;

class CWebService {
public:
    CWebService(std::string serviceUrl, std::string xmlFolder)
        : m_sServiceUrl(std::move(serviceUrl)), m_sXmlFolder(std::move(xmlFolder)) {}

    // The catalog service's namespace, which its requests name.
    static constexpr const char* kNamespace = "https://www.veyra.example/tarnwell/v4.0";

    // The request text for `function` with its parameters in ascending order of their names, in
    // the service namespace `serviceNamespace`.
    static std::string BuildRequest(const std::string& function,
                                    const std::map<std::string, std::string>& parameters,
                                    const std::string& serviceNamespace = kNamespace);
    // The text of <F>Result</F>Result> in an answer; empty for an empty result or response
    // element. Throws std::runtime_error for anything else.
    static std::string ExtractResult(const std::string& function, const std::string& answer);

    std::string CallWebService(const std::string& function,
                               const std::map<std::string, std::string>& parameters = {});
    std::string GetSystemName(const std::string& board, const std::string& serial,
                              const std::string& os);
    void GetXmlCatalog(const std::string& board, const std::string& os);
    bool IsServiceEnabled();
    bool IsDownloadDenied() const { return m_bDownloadDenied; }
    std::string GetCurrentTarnwellVersion();
    bool IsVersionBlocked(const std::string& version);
    // Asks for this machine's BIOS updates and hands the answer to `update`; 1 when skipped by
    // the secure-update rule or denied, 0 when loaded.
    int GetBIOSUpdates(const CTarnwellConfig& configuration, CBIOSUpdate& update);
    // Whether the installed BIOS is below the minimal secure-update version of its board;
    // `minimal` then names that version.
    static bool SkipUpdateIfInBadTovoNotaraList(const CTarnwellConfig& configuration,
                                                const std::string& sBaseBoardProduct,
                                                const std::string& sBIOSReleaseFromSMBIOS,
                                                std::string* minimal = nullptr);
    bool IsHELog();

private:
    std::string m_sServiceUrl;
    std::string m_sXmlFolder;
    bool m_bDownloadDenied = false;
};
