#pragma once
// The engine's web client: the service's endpoints, what it answered last, the trust the person
// granted, and the sequence that brings this machine's catalog from the service.
#include <cstdint>
#include <functional>
#include <string>

#include "CoreApi.h"
#include "public/EngineTypes.h"

class CRunState;
class CTarnwellConfig;
class CBIOSUpdate;

class CWebClient {
public:
    explicit CWebClient(CRunState& run);
    ~CWebClient();
    CWebClient(const CWebClient&) = delete;
    CWebClient& operator=(const CWebClient&) = delete;

    // The engine's web client, for the requests of the web layer that are not handed one (the
    // service calls, the session reports): the one made last and not yet gone, else one of its
    // own with the defaults.
    static CWebClient& Active();

    // The engine's settings (none before it starts and after it ends: then no proxy and no
    // credentials) and whether a person watches the run: only a person may accept a
    // certificate problem.
    void Configure(CTarnwellConfig* config, bool interactive) {
        m_pConfig = config;
        m_bInteractive = interactive;
    }
    CTarnwellConfig* Config() const { return m_pConfig; }
    bool IsInteractive() const { return m_bInteractive; }
    bool IsInternetMode() const;
    CRunState& Run() const { return m_run; }

    // The service endpoints: the defaults, or those of a valid URL file in `directory`, signed
    // with `key`.
    void LoadUrls(const std::string& directory, const std::string& key);
    const std::string& ServiceUrl() const { return m_sServiceUrl; }
    const std::string& SessionUrl() const { return m_sSessionUrl; }
    bool IsCustomUrl() const { return m_bCustomUrl; }
    const std::string& LastFailureMessage() const { return m_sLastFailureMessage; }

    // What the catalog sequence needs from the rest of the engine.
    struct CatalogRequest {
        CTarnwellConfig* config = nullptr;  // the proxy and the BIOS offer's settings
        CBIOSUpdate* biosUpdate = nullptr;  // filled with the service's BIOS offer
        std::string xmlFolder;              // where the downloaded catalog goes
        // Where a blocked version is recorded for the notifier; empty: nowhere.
        std::string blockedScanResultPath;
        std::function<void()> catalogArrived;  // the engine opens the new catalog
    };
    eResult FetchCatalog(const CatalogRequest& request);

    // Asked of the service once and kept.
    std::string InstantUrl(const std::string& xmlFolder);
    std::string SetupUrl(const std::string& xmlFolder);
    bool IsHELog(const std::string& xmlFolder);

    // "Tarnwell (GUI|CMD) <version> (<product>;<board>;<serial's first 4>)", made once.
    std::string UserAgent();

    // The GUI's question whether a certificate problem (a system error number and its text) may
    // be accepted; without one, none is.
    using CertificateQuestion = std::function<bool(long error, const std::string& text)>;
    void SetCertificateQuestion(CertificateQuestion question) {
        m_certificateQuestion = std::move(question);
    }
    bool AcceptCertificateProblem(long error, const std::string& text) const {
        return m_certificateQuestion && m_certificateQuestion(error, text);
    }
    uint32_t SecurityIgnoreFlags() const { return m_nSecurityIgnoreFlags; }
    void SetSecurityIgnoreFlags(uint32_t flags) { m_nSecurityIgnoreFlags = flags; }

private:
    std::string Remembered(const char* method, const std::string& xmlFolder, std::string* answer);

    CRunState& m_run;
    CTarnwellConfig* m_pConfig = nullptr;
    bool m_bInteractive = true;
    std::string m_sServiceUrl;
    std::string m_sSessionUrl;
    bool m_bCustomUrl = false;
    std::string m_sLastFailureMessage;
    std::string m_sInstantUrl;
    std::string m_sSetupUrl;
    std::string m_sUserAgent;
    uint32_t m_nSecurityIgnoreFlags = 0;
    CertificateQuestion m_certificateQuestion;
};
