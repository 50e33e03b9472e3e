/*
 * Holds the engine's settings. They start as defaults built from the application folder, are
 * overridden from an INI file, and are then expanded and made absolute. The constructor trims the
 * folder, creates the shared data folder and sets defaults. LoadConfig restores those defaults on
 * every call and rejects text that cannot be a configuration. It then reads the PATHS, CONFIG,
 * per-executable, PROXY, DOWNLOAD, DEBUG and SecureUpdateMinimalBiosVersion sections, resolves
 * every path and unscrambles both passwords. SetInternetMode later points the four file sources at
 * download folders under the extraction path, creating them on first use.
 */
#include "public/TarnwellConfig.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "IniFile.h"
#include "StringUtil.h"
#include "Trace.h"
#include "Utf8Path.h"
#include "engine/PasswordScrambler.h"
#include "engine/PathFunctions.h"
#include "platform/Platform.h"

namespace {

using tw::IniFile;
// Upper bound on the Item1..ItemN keys read from SecureUpdateMinimalBiosVersion. Reading also
// stops at the first missing or empty item.
constexpr int kMaxBiosVersionItems = 998;

// Every value read through here is traced at verbose level, which is why both passwords are read
// with GetString directly instead.
std::string ReadString(const IniFile& ini, const char* section, const char* key,
                       const std::string& current) {
    std::string value = ini.GetString(section, key, current);
    TRACE_RECORD("CTarnwellConfig::LoadConfig", "Internal", tw::trace::kVerbose, "", "%s='%s'", key,
                 value.c_str());
    return value;
}

// The current value is the default, as text. atoi gives 0 for non-numeric text, so "abc" reads as
// 0 rather than as the default; callers clamp where a range matters.
int ReadInt(const IniFile& ini, const char* section, const char* key, int current) {
    return std::atoi(ini.GetString(section, key, std::to_string(current)).c_str());
}

// Trailing whitespace is dropped and case is ignored. Only "true" or "1" count as true, so "yes"
// or "on" read as false even when the default is true.
bool ReadBool(const IniFile& ini, const char* section, const char* key, bool current) {
    std::string text =
        tw::ToLower(tw::TrimRight(ini.GetString(section, key, current ? "true" : "false")));
    return text == "true" || text == "1";
}

// P, then P_1, P_2, ... until the first missing one; a missing P keeps the default list.
void ReadPathList(const IniFile& ini, const std::string& prefix, CFilesSource& source) {
    // The literal "NULL" stands for absent, because GetString needs a default; a key set to NULL
    // in any letter case is treated the same way. For example, XML_PATH=a with XML_PATH_1=b and no
    // XML_PATH_2 replaces the defaults with the two paths a and b.
    std::string first = ini.GetString("PATHS", prefix, "NULL");
    if (tw::EqualsNoCase(first, "NULL"))
        return;
    source.ClearPaths();
    source.AddPath(first);
    std::string paths = "'" + first + "'";
    for (int i = 1;; ++i) {
        std::string key = prefix + "_" + std::to_string(i);
        std::string value = ini.GetString("PATHS", key, "NULL");
        if (tw::EqualsNoCase(value, "NULL"))
            break;
        // An empty numbered entry does not end the list. It is skipped but still appears in the
        // trace.
        if (!value.empty())
            source.AddPath(value);
        paths += ", '" + value + "'";
    }
    TRACE_RECORD("CTarnwellConfig::LoadConfig", "Internal", tw::trace::kVerbose, "", "paths=%s",
                 paths.c_str());
}

// Variables are expanded before the path is made absolute against base. The result is then traced
// under label.
void ResolveSource(CFilesSource& source, const std::string& base, const char* label) {
    source.ExpandEnvironmentStringsA();
    source.MakeAbsolutePath(base);
    source.TraceDump(label);
}

// Same order as ResolveSource, for a single path: expand variables, then make the path absolute
// against base.
std::string ResolvePath(const std::string& base, const std::string& path) {
    return MscMakeAbsolutePath(base, MscExpandEnvironmentStrings(path));
}

}  // namespace

CTarnwellConfig::CTarnwellConfig(const std::string& sTarnwellApplicationPath) {
    TRACE_FUNCTION_ARGS("CTarnwellConfig::CTarnwellConfig", "sTarnwellApplicationPath: %s",
                        sTarnwellApplicationPath.c_str());
    // Trailing spaces and separators are removed, so paths built as app + "/name" get exactly one
    // separator. A path made only of such characters becomes empty.
    m_sApplicationPath = sTarnwellApplicationPath;
    while (!m_sApplicationPath.empty() &&
           (m_sApplicationPath.back() == ' ' || m_sApplicationPath.back() == '/' ||
            m_sApplicationPath.back() == '\\')) {
        m_sApplicationPath.pop_back();
    }
    // Created here, with errors ignored, because the extraction path defaults to this folder. The
    // scan result and web permission files are also kept in it.
    m_sCommonDataFolder =
        tw::port::Platform::Get().shell().CommonAppDataFolder() + "/Veyra/Tarnwell";
    std::error_code ec;
    std::filesystem::create_directories(tw::FsPath(m_sCommonDataFolder), ec);
    SetDefaults();
}

// Restores the settings that LoadConfig reads from the file. The source defaults stay relative
// until LoadConfig resolves them against the application folder.
void CTarnwellConfig::SetDefaults() {
    const std::string& app = m_sApplicationPath;
    m_xmlSource = CFilesSource({"..\\html\\xml"});
    m_driverSource = CFilesSource({"..\\driver"});
    m_applicationSource = CFilesSource({"..\\software"});
    m_hotfixSource = CFilesSource({"..\\hotfix"});
    m_secureUpdateMinimalBiosVersionItems.clear();
    m_sConfigFilePath = app + "/config.ini";
    m_sExtractionPath = m_sCommonDataFolder;
    m_sInfInstaller32Path = app + "/infinst64.exe";
    m_sHelper64Path = app + "/TarnwellCore64";
    m_bInternetMode = false;
    m_bInternetFoldersCreated = false;
    m_bInternetEnabled = true;
    m_bSystemRestoreEnabled = true;
    m_nSetupSettleSeconds = 20;
    m_nSetupTimeoutSeconds = kDefaultSetupTimeoutSeconds;
    m_nInfSettleSeconds = 10;
    m_sGuiLogPath = app + "/Tarnwell.log.xml";
    m_bGuiLogEnabled = m_bGuiLogAppend = true;
    m_sCmdLogPath = app + "/twcmd.log.xml";
    m_bCmdLogEnabled = m_bCmdLogAppend = true;
    m_bSelfUpdateAllowed = false;
    m_nProxyType = 0;
    m_sProxyUserName.clear();
    m_sProxyPassword.clear();
    m_sProxyAutoConfigUrl.clear();
    m_sProxyServer.clear();
    m_sDownloadUserName.clear();
    m_sDownloadPassword.clear();
    m_sFakeBoard.clear();
    m_sFakeBIOSReleaseDate.clear();
    m_sFakeLanguage.clear();
    m_sFakeBIOSReleaseFromSMBIOS.clear();
    m_bFakeSecureUpdateEnabled = false;
}

// Returns an empty string for usable text, or else a reason phrased to follow the file name. The
// checks run in order, so an all-whitespace file is reported as empty before any encoding check.
std::string CTarnwellConfig::TextProblem(const std::string& text) {
    if (text.find_first_not_of(" \t\r\n") == std::string::npos)
        return "it is empty";
    // A leading FF FE or FE FF byte pair is a UTF-16 byte order mark.
    if (text.size() >= 2 &&
        ((text[0] == '\xFF' && text[1] == '\xFE') || (text[0] == '\xFE' && text[1] == '\xFF'))) {
        return "it is saved as UTF-16; save it as ANSI or UTF-8 text";
    }
    // A NUL byte anywhere means binary content.
    if (text.find('\0') != std::string::npos)
        return "it is not a text file";
    // Lone carriage returns are reported only when the text holds no line feed at all.
    if (text.find('\n') == std::string::npos && text.find('\r') != std::string::npos)
        return "its lines end with a carriage return alone";
    return {};
}

bool CTarnwellConfig::LoadConfig(const std::string& sConfigFilePath) {
    TRACE_FUNCTION("CTarnwellConfig::LoadConfig");
    // Defaults are restored first, so a reload never keeps values from an earlier file.
    SetDefaults();
    m_sConfigFilePath = sConfigFilePath;
    IniFile ini;
    std::error_code ec;
    // A missing file and one that fails to load are treated alike. Defaults are resolved and used,
    // and the method returns false.
    bool exists = std::filesystem::is_regular_file(tw::FsPath(sConfigFilePath), ec) &&
                  ini.Load(sConfigFilePath);
    m_sProblem.clear();
    if (exists) {
        // A file that cannot be a configuration is not read as one full of defaults.
        m_sProblem = TextProblem(ini.text());
        if (!m_sProblem.empty()) {
            TRACE_INTERNAL(tw::trace::kError, "Config file unusable.", "%s: %s",
                           sConfigFilePath.c_str(), m_sProblem.c_str());
            return false;
        }
    }
    // Passwords stay scrambled until every section has been read. With no file, both unscramble
    // from empty strings.
    std::string scrambledProxyPassword, scrambledDownloadPassword;
    if (!exists) {
        TRACE_INTERNAL(tw::trace::kWarning, "Config file not found.", "%s",
                       sConfigFilePath.c_str());
    } else {
        m_sExtractionPath = ReadString(ini, "PATHS", "EXTRACT_PATH", m_sExtractionPath);
        ReadPathList(ini, "XML_PATH", m_xmlSource);
        ReadPathList(ini, "DRIVER_PATH", m_driverSource);
        ReadPathList(ini, "SOFTWARE_PATH", m_applicationSource);
        ReadPathList(ini, "HOTFIX_PATH", m_hotfixSource);
        m_bInternetEnabled = ReadBool(ini, "CONFIG", "WEBUPDATE", m_bInternetEnabled);
        m_bSystemRestoreEnabled = ReadBool(ini, "CONFIG", "SYSTEMRESTORE", m_bSystemRestoreEnabled);
        // The settle times are clamped to 0..3600 seconds and the setup timeout to 1 second..24
        // hours. For example, SETUP_TIMEOUT_SECONDS=0 becomes 1 and 100000 becomes 86400.
        m_nSetupSettleSeconds = std::clamp(
            ReadInt(ini, "CONFIG", "INSTALL_SETTLE_SECONDS", m_nSetupSettleSeconds), 0, 3600);
        m_nSetupTimeoutSeconds = std::clamp(
            ReadInt(ini, "CONFIG", "SETUP_TIMEOUT_SECONDS", m_nSetupTimeoutSeconds), 1, 24 * 3600);
        m_nInfSettleSeconds =
            std::clamp(ReadInt(ini, "CONFIG", "INF_SETTLE_SECONDS", m_nInfSettleSeconds), 0, 3600);
        // These three keys are read without tracing and fall back to built-in defaults, not to
        // current values.
        m_sWebServiceUrlKey =
            ini.GetString("CONFIG", "WEBSERVICE_URL_KEY", kDefaultWebServiceUrlKey);
        m_sSupportSiteUrl = ini.GetString("CONFIG", "SUPPORT_URL", kDefaultSupportSiteUrl);
        // Ensures a trailing slash so that page names can be appended directly; an empty value
        // becomes "/".
        if (m_sSupportSiteUrl.empty() || m_sSupportSiteUrl.back() != '/')
            m_sSupportSiteUrl += '/';
        m_sMakerWebHost = ini.GetString("CONFIG", "WEB_HOST", kDefaultMakerWebHost);
        m_sGuiLogPath = ReadString(ini, "Tarnwell.exe", "LOG_PATH", m_sGuiLogPath);
        m_bGuiLogEnabled = ReadBool(ini, "Tarnwell.exe", "LOG_ENABLED", m_bGuiLogEnabled);
        m_bGuiLogAppend = ReadBool(ini, "Tarnwell.exe", "LOG_APPEND", m_bGuiLogAppend);
        m_sCmdLogPath = ReadString(ini, "twcmd.exe", "LOG_PATH", m_sCmdLogPath);
        m_bCmdLogEnabled = ReadBool(ini, "twcmd.exe", "LOG_ENABLED", m_bCmdLogEnabled);
        m_bCmdLogAppend = ReadBool(ini, "twcmd.exe", "LOG_APPEND", m_bCmdLogAppend);
        m_bSelfUpdateAllowed = ReadBool(ini, "twcmd.exe", "SELFUPDATE", m_bSelfUpdateAllowed);
        m_sCmdReportPath = ReadString(ini, "twcmd.exe", "REPORT_PATH", m_sCmdReportPath);
        // Read as a raw integer, with no range check.
        m_nProxyType = ReadInt(ini, "PROXY", "PROXY_TYPE", m_nProxyType);
        m_sProxyUserName = ReadString(ini, "PROXY", "PROXY_USERNAME", m_sProxyUserName);
        scrambledProxyPassword = ini.GetString("PROXY", "PROXY_PASSWORD", "");  // never traced
        m_sProxyAutoConfigUrl =
            ReadString(ini, "PROXY", "PROXY_AUTOCONFIG_URL", m_sProxyAutoConfigUrl);
        m_sProxyServer = ReadString(ini, "PROXY", "PROXY_SERVER", m_sProxyServer);
        m_sDownloadUserName = ReadString(ini, "DOWNLOAD", "DOWNLOAD_USERNAME", m_sDownloadUserName);
        scrambledDownloadPassword =
            ini.GetString("DOWNLOAD", "DOWNLOAD_PASSWORD", "");  // never traced
        m_sFakeBoard = ReadString(ini, "DEBUG", "FakeBoard", m_sFakeBoard);
        m_sFakeBIOSReleaseDate =
            ReadString(ini, "DEBUG", "FakeBIOSReleaseDate", m_sFakeBIOSReleaseDate);
        m_sFakeLanguage = ReadString(ini, "DEBUG", "FakeLanguage", m_sFakeLanguage);
        m_sFakeBIOSReleaseFromSMBIOS =
            ReadString(ini, "DEBUG", "FakeBIOSReleaseFromSMBIOS", m_sFakeBIOSReleaseFromSMBIOS);
        // Any non-zero integer enables it; non-numeric text reads as 0.
        m_bFakeSecureUpdateEnabled = ReadInt(ini, "DEBUG", "FakeSecureUpdateEnabled", 0) != 0;
        // Items must be numbered from 1 without gaps. For example, Item1, Item2 and Item4 yield
        // two entries.
        for (int i = 1; i <= kMaxBiosVersionItems; ++i) {
            std::string item =
                ini.GetString("SecureUpdateMinimalBiosVersion", "Item" + std::to_string(i), "");
            if (item.empty())
                break;
            m_secureUpdateMinimalBiosVersionItems.push_back(item);
            TRACE_INTERNAL(tw::trace::kVerbose, "m_SecureUpdateMinimalBiosVersionLst item added",
                           "sItem='%s'", item.c_str());
        }
    }

    // Runs whether or not a file was read, so the default extraction path is resolved as well; the
    // application and shared data folders go along with it.
    m_sExtractionPath =
        ResolveExtractionFolder(m_sApplicationPath, m_sExtractionPath, m_sCommonDataFolder);
    ResolveSource(m_xmlSource, m_sApplicationPath, "XmlFilesSource");
    ResolveSource(m_driverSource, m_sApplicationPath, "DriverFilesSource");
    ResolveSource(m_applicationSource, m_sApplicationPath, "ApplicationFilesSource");
    ResolveSource(m_hotfixSource, m_sApplicationPath, "HotfixFilesSource");
    // The log paths are expanded and made absolute against the application folder, just like the
    // sources.
    m_sGuiLogPath = ResolvePath(m_sApplicationPath, m_sGuiLogPath);
    m_sCmdLogPath = ResolvePath(m_sApplicationPath, m_sCmdLogPath);
    // The report path is optional. Whitespace alone means none, and only a non-empty path is made
    // absolute.
    m_sCmdReportPath = tw::Trim(m_sCmdReportPath);
    if (!m_sCmdReportPath.empty())
        m_sCmdReportPath = ResolvePath(m_sApplicationPath, m_sCmdReportPath);
    m_sProxyPassword = tw::UnscramblePassword(scrambledProxyPassword);
    m_sDownloadPassword = tw::UnscramblePassword(scrambledDownloadPassword);

    TRACE_INTERNAL(
        tw::trace::kVerbose, "",
        "m_bInternetEnabled=%d, m_bSystemRestoreEnabled=%d, GuiLog='%s' enabled=%d append=%d, "
        "CmdLog='%s' enabled=%d append=%d, SelfUpdate=%d, ProxyType=%d, ProxyUser='%s', "
        "ProxyAutoConfigUrl='%s', ProxyServer='%s'",
        m_bInternetEnabled, m_bSystemRestoreEnabled, m_sGuiLogPath.c_str(), m_bGuiLogEnabled,
        m_bGuiLogAppend, m_sCmdLogPath.c_str(), m_bCmdLogEnabled, m_bCmdLogAppend,
        m_bSelfUpdateAllowed, m_nProxyType, m_sProxyUserName.c_str(), m_sProxyAutoConfigUrl.c_str(),
        m_sProxyServer.c_str());
    return exists;
}

// Creates the extraction folder and then its download, download/xml and download/files children,
// parents first. A creation error counts only if the folder still is not a directory afterwards,
// so folders that already exist pass. The flag is set only after all four pass.
void CTarnwellConfig::CreateInternetFolders() {
    if (m_bInternetFoldersCreated)
        return;
    // The extraction path is kept as spelled: lower-casing it is harmless only where file names
    // ignore case.
    const std::string& base = m_sExtractionPath;
    for (const std::string& folder :
         {base, base + "/download", base + "/download/xml", base + "/download/files"}) {
        std::error_code ec;
        std::filesystem::create_directory(tw::FsPath(folder), ec);
        if (ec && !std::filesystem::is_directory(tw::FsPath(folder), ec))
            return;  // tried again next time
    }
    m_bInternetFoldersCreated = true;
}

void CTarnwellConfig::SetInternetMode(bool bEnabled) {
    TRACE_FUNCTION_ARGS("CTarnwellConfig::SetInternetMode", "bEnabled=%s, m_bInternetEnabled=%s",
                        bEnabled ? "true" : "false", m_bInternetEnabled ? "true" : "false");
    // Internet mode turns on only when the configuration allows web updates. A request to enable
    // while web updates are disabled leaves the mode as it was.
    if (bEnabled && m_bInternetEnabled) {
        CreateInternetFolders();
        m_bInternetMode = true;
    } else if (bEnabled) {
        TRACE_INTERNAL(tw::trace::kWarning,
                       "Tried to set internet mode, but internet was disabled in config.", "%s",
                       "");
    } else {
        m_bInternetMode = false;
    }
    // Every source is updated on each call, the refused case included, with the mode that
    // resulted. XML comes from download/xml and the other three sources from download/files.
    for (CFilesSource* source :
         {&m_xmlSource, &m_driverSource, &m_applicationSource, &m_hotfixSource}) {
        source->SetInternetMode(m_bInternetMode);
    }
    m_xmlSource.SetInternetFolder(m_sExtractionPath + "/download/xml");
    for (CFilesSource* source : {&m_driverSource, &m_applicationSource, &m_hotfixSource}) {
        source->SetInternetFolder(m_sExtractionPath + "/download/files");
    }
}

bool CTarnwellConfig::SetProxyPassword(const std::string& sPassword) {
    TRACE_FUNCTION("CTarnwellConfig::SetProxyPassword");
    // Only into an existing configuration, and only what reads back whole.
    std::error_code ec;
    // No file is created: without an existing configuration file, the password is not stored and
    // false is returned.
    if (!std::filesystem::is_regular_file(tw::FsPath(m_sConfigFilePath), ec))
        return false;
    const std::string scrambled = tw::ScramblePassword(sPassword);
    // The scrambled text first makes a round trip through an in-memory INI value. If it does not
    // unscramble back to the same password, nothing is written.
    tw::IniFile probe;
    probe.SetString("PROXY", "PROXY_PASSWORD", scrambled);
    if (tw::UnscramblePassword(probe.GetString("PROXY", "PROXY_PASSWORD", "")) != sPassword)
        return false;
    if (!tw::WritePrivateProfileString("PROXY", "PROXY_PASSWORD", scrambled, m_sConfigFilePath))
        return false;
    // The in-memory password changes only after the file write has succeeded.
    m_sProxyPassword = sPassword;
    return true;
}

// Finds the longest input whose scrambled form still fits IniFile::kMaxValueChars, growing a test
// string one byte at a time. The result is 0 if even one byte does not fit.
size_t CTarnwellConfig::MaxProxyPasswordBytes() {
    // The scrambled text grows by about a quarter and must fit one value of the file.
    size_t bytes = 0;
    while (tw::ScramblePassword(std::string(bytes + 1, '\xff'), 89).size() <=
           tw::IniFile::kMaxValueChars) {
        ++bytes;
    }
    return bytes;
}
