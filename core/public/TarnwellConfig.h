#pragma once
// Every setting of the engine: config.ini beside the programs, with its defaults.
#include <string>
#include <vector>

#include "CoreApi.h"
#include "public/FilesSource.h"

// The maker's support site (ending in "/") and web host, which the window links to.
inline constexpr const char* kDefaultSupportSiteUrl = "https://support.veyra.example/";
inline constexpr const char* kDefaultMakerWebHost = "veyra.example";
inline constexpr const char* kDefaultWebServiceUrlKey = "{6E3B1F52-7C4A-4D8E-9A21-3F5B8C0D7E14}";

class TW_CORE_API CTarnwellConfig {
public:
    explicit CTarnwellConfig(const std::string& sTarnwellApplicationPath);

    // True when the file exists (the engine's config status).
    bool LoadConfig(const std::string& sConfigFilePath);
    void SetInternetMode(bool bEnabled);
    // Keeps the password in memory and stores it scrambled in config.ini.
    // Stores the password scrambled in config.ini; false (nothing written) when the file is
    // missing, the password would not read back whole, or the file cannot be written.
    bool SetProxyPassword(const std::string& sPassword);
    // Why the configuration file that exists could not be used; empty when it could.
    const std::string& GetProblem() const { return m_sProblem; }
    // What makes a file's text unusable as config.ini (empty, UTF-16, binary, CR-only lines).
    static std::string TextProblem(const std::string& text);
    // The longest password that is sure to read back whole.
    static size_t MaxProxyPasswordBytes();

    const CFilesSource& GetXmlFilesSource() const { return m_xmlSource; }
    const CFilesSource& GetDriverFilesSource() const { return m_driverSource; }
    const CFilesSource& GetApplicationFilesSource() const { return m_applicationSource; }
    const CFilesSource& GetHotfixFilesSource() const { return m_hotfixSource; }
    const std::vector<std::string>& GetSecureUpdateMinimalBiosVersionItems() const {
        return m_secureUpdateMinimalBiosVersionItems;
    }
    const std::string& GetApplicationPath() const { return m_sApplicationPath; }
    const std::string& GetCommonDataFolder() const { return m_sCommonDataFolder; }
    const std::string& GetConfigFilePath() const { return m_sConfigFilePath; }
    const std::string& GetExtractionPath() const { return m_sExtractionPath; }
    const std::string& GetInfInstaller32Path() const { return m_sInfInstaller32Path; }
    const std::string& GetHelper64Path() const { return m_sHelper64Path; }
    bool IsInternetMode() const { return m_bInternetMode; }
    bool IsInternetEnabled() const { return m_bInternetEnabled; }
    bool IsSystemRestoreEnabled() const { return m_bSystemRestoreEnabled; }
    // Seconds the installers let the system settle after a setup program and after an INF
    // install ([CONFIG] INSTALL_SETTLE_SECONDS, INF_SETTLE_SECONDS).
    int GetSetupSettleSeconds() const { return m_nSetupSettleSeconds; }
    // How long a setup program may run before it is ended and its package fails
    // ([CONFIG] SETUP_TIMEOUT_SECONDS, 1 to 86400; two hours when not given).
    int GetSetupTimeoutSeconds() const { return m_nSetupTimeoutSeconds; }
    static constexpr int kDefaultSetupTimeoutSeconds = 120;
    // The text mixed into the hash of the web-service URL file ([CONFIG] WEBSERVICE_URL_KEY).
    const std::string& GetWebServiceUrlKey() const { return m_sWebServiceUrlKey; }
    int GetInfSettleSeconds() const { return m_nInfSettleSeconds; }
    // The maker's support site and web host ([CONFIG] SUPPORT_URL, WEB_HOST).
    const std::string& GetSupportSiteUrl() const { return m_sSupportSiteUrl; }
    const std::string& GetMakerWebHost() const { return m_sMakerWebHost; }
    const std::string& GetGuiLogPath() const { return m_sGuiLogPath; }
    bool GetGuiLogEnabled() const { return m_bGuiLogEnabled; }
    bool GetGuiLogAppend() const { return m_bGuiLogAppend; }
    const std::string& GetCmdLogPath() const { return m_sCmdLogPath; }
    bool GetCmdLogEnabled() const { return m_bCmdLogEnabled; }
    bool GetCmdLogAppend() const { return m_bCmdLogAppend; }
    // Where a scheduled scan writes its run report; empty: none.
    const std::string& GetCmdReportPath() const { return m_sCmdReportPath; }
    bool IsSelfUpdateAllowed() const { return m_bSelfUpdateAllowed; }
    int GetProxyType() const { return m_nProxyType; }
    const std::string& GetProxyUserName() const { return m_sProxyUserName; }
    const std::string& GetProxyPassword() const { return m_sProxyPassword; }
    const std::string& GetProxyAutoConfigUrl() const { return m_sProxyAutoConfigUrl; }
    const std::string& GetProxyServer() const { return m_sProxyServer; }
    const std::string& GetDownloadUserName() const { return m_sDownloadUserName; }
    const std::string& GetDownloadPassword() const { return m_sDownloadPassword; }
    const std::string& GetFakeBoard() const { return m_sFakeBoard; }
    const std::string& GetFakeBIOSReleaseDate() const { return m_sFakeBIOSReleaseDate; }
    const std::string& GetFakeLanguage() const { return m_sFakeLanguage; }
    const std::string& GetFakeBIOSReleaseFromSMBIOS() const { return m_sFakeBIOSReleaseFromSMBIOS; }
    bool IsFakeSecureUpdateEnabled() const { return m_bFakeSecureUpdateEnabled; }

private:
    void SetDefaults();
    void CreateInternetFolders();

    CFilesSource m_xmlSource, m_driverSource, m_applicationSource, m_hotfixSource;
    std::vector<std::string> m_secureUpdateMinimalBiosVersionItems;
    std::string m_sApplicationPath;
    std::string m_sCommonDataFolder;
    std::string m_sConfigFilePath;
    std::string m_sExtractionPath;
    std::string m_sInfInstaller32Path;
    std::string m_sHelper64Path;
    bool m_bInternetMode = false;
    bool m_bInternetFoldersCreated = false;
    bool m_bInternetEnabled = true;
    bool m_bSystemRestoreEnabled = true;
    std::string m_sProblem;
    int m_nSetupSettleSeconds = 20;
    int m_nSetupTimeoutSeconds = kDefaultSetupTimeoutSeconds;
    std::string m_sWebServiceUrlKey = kDefaultWebServiceUrlKey;
    std::string m_sSupportSiteUrl = kDefaultSupportSiteUrl;
    std::string m_sMakerWebHost = kDefaultMakerWebHost;
    int m_nInfSettleSeconds = 10;
    std::string m_sGuiLogPath;
    bool m_bGuiLogEnabled = true, m_bGuiLogAppend = true;
    std::string m_sCmdLogPath;
    bool m_bCmdLogEnabled = true, m_bCmdLogAppend = true;
    std::string m_sCmdReportPath;
    bool m_bSelfUpdateAllowed = false;
    int m_nProxyType = 0;
    std::string m_sProxyUserName, m_sProxyPassword, m_sProxyAutoConfigUrl, m_sProxyServer;
    std::string m_sDownloadUserName, m_sDownloadPassword;
    std::string m_sFakeBoard, m_sFakeBIOSReleaseDate, m_sFakeLanguage, m_sFakeBIOSReleaseFromSMBIOS;
    bool m_bFakeSecureUpdateEnabled = false;
};
