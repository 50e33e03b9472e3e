#pragma once
// The log for administrators: an XML document that stays well-formed after every entry, so it
// can be opened at any time, also while programs write to it.
#include <mutex>
#include <string>

#include "CoreApi.h"

enum eCXmlLogLevel { XmlLogError = 1, XmlLogWarning = 2, XmlLogInformation = 3 };

class TW_CORE_API CXmlLog {
public:
    CXmlLog() = default;

    void Enable() { m_bEnabled = true; }
    void Disable() { m_bEnabled = false; }
    bool IsEnabled() const { return m_bEnabled; }
    void SetOverwrite(bool bOverwrite) { m_bOverwrite = bOverwrite; }
    // Stores the path and creates the folder holding the file (one level).
    void SetLogFilePath(const std::string& sPath);
    const std::string& GetLogFilePath() const { return m_sFilePath; }
    void Write(int level, const std::string& sMsg);

    static std::string Escape(const std::string& sMsg);
    static const char* TypeText(int level);

private:
    void Append(const std::string& block);

    bool m_bEnabled = false;
    bool m_bOverwrite = false;
    bool m_bFirstWrite = true;
    std::string m_sFilePath = "Tarnwell.log.xml";
    std::string m_sRootElement = "TarnwellLog";
    std::mutex m_lock;
};

TW_CORE_API extern CXmlLog g_log;
