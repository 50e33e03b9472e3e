#pragma once
// The diagnostic trace: records of what each function did, written to a file only when the
// registry switches tracing on for the module. Each module (program or library) holds one trace
// object and exports a pointer to it as gg_ptrc.
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "Compiler.h"

class CCQuillTrace {
public:
    static constexpr const char* kLockNamePrefix = "CCQuillTrace_PID_";
    static constexpr unsigned kFlagGlobal = 0x01;
    static constexpr unsigned kFlagClear = 0x02;
    static constexpr unsigned kFlagKeepHistory = 0x10;
    static constexpr unsigned kModuleFlags = 36;

    CCQuillTrace();
    virtual ~CCQuillTrace();
    CCQuillTrace(const CCQuillTrace&) = delete;
    CCQuillTrace& operator=(const CCQuillTrace&) = delete;

    // Adopts the host program's trace when it is on in global mode; otherwise points
    // `*ownPointer` at this object.
    virtual bool ShareHostTrace(const char* exportName, CCQuillTrace** ownPointer);
    // Reads the settings of the module's registry key: prefix + "\" + expanded pattern.
    virtual void Configure(const char* keyPattern, unsigned flags, const char* keyPrefix);

    // The whole cost of a record while tracing is off: one flag test and one comparison.
    bool IsOn(int level) const { return m_bEnabled && level <= m_nLevel; }

    void WriteRecord(const char* kind, const char* function, int level, const char* message,
                     const char* format, ...) TW_PRINTF_FORMAT(6, 7);

    // Back to the state of a module that never traced (the module's unload, and tests that
    // configured a trace of their own).
    void Unconfigure() { Reset(); }

    bool IsEnabled() const { return m_bEnabled; }
    int GetLevel() const { return m_nLevel; }
    bool IsGlobal() const { return m_bGlobal; }
    const std::u16string& GetFilePath() const { return m_sFilePath; }

private:
    void Reset();
    void WriteLine(const std::string& text, bool withHeaderRules);
    void PrepareFile();
    void FileSwitch();
    void AppendUtf16(const std::string& text, bool newFile);
    std::string LockName() const;
    std::string FilePathNarrow() const;

    bool m_bEnabled = false;
    bool m_bFirstWrite = true;
    bool m_bClear = false;
    bool m_bKeepHistory = false;
    bool m_bGlobal = false;
    int m_nLevel = 0;
    uint32_t m_nLimitSize = 0;
    uint64_t m_nCurrentSize = 0;
    uint32_t m_nLimitTimeMinutes = 0;
    int64_t m_nNextSwitchTime = 0;  // seconds since the epoch
    uint32_t m_nDelaySecs = 0;
    bool m_bInfo = false;
    std::u16string m_sFilePath;
    std::u16string m_sModulePath;
    std::vector<char> m_buffer;
    std::mutex* m_pLock = nullptr;  // shared by every module of the process tracing this file
};

// This module's trace object (each module has its own), configured when the module is loaded.
extern CCQuillTrace tw_g_moduleTrace;
inline CCQuillTrace& ModuleTrace() {
    return tw_g_moduleTrace;
}
// Configures this module's trace again unless it is on: a library loaded before its host
// program was initialised can adopt the host's trace once the host runs.
void ConfigureModuleTrace();
// The registry key prefix of the trace settings and the module's own key pattern.
inline constexpr const char* kTraceKeyPrefix = "Software\\Veyra\\Common\\Tracing";
inline constexpr const char* kTraceKeyPattern = "%ModuleName%\\%ModuleVersion%";
