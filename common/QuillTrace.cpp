/*
 * Each module reads its trace settings from the registry when loaded, or adopts the host program's
 * trace object when that one is on in global mode. WriteRecord formats a header and the caller's
 * text under a process-wide mutex, then WriteLine applies the size and time limits and AppendUtf16
 * writes UTF-16LE with CRLF line ends. The first record prepares the file, and later records may
 * rotate it through FileSwitch. Objects that share a file also share one mutex, because the mutex
 * is named from the file path.
 */
#include "QuillTrace.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <new>

#include "Compiler.h"
#include "Utf8Path.h"
#include "Version.h"
#include "platform/Platform.h"
#include "platform/TextCodec.h"

// Other modules find this module's trace under this name; references inside the module bind
// to its own copy.
extern "C" {
// Stays null until Configure, which points it at this module's own object only when no host trace
// is adopted.
TW_MODULE_EXPORT CCQuillTrace* gg_ptrc = nullptr;
}

namespace {

using tw::port::Platform;

// Index 0 serves any level outside 1..6. Each name carries its own leading tab separator.
constexpr const char* kLevelNames[] = {"",          "\tError",  "\tWarning",  "\tInfo",
                                       "\tVerbose", "\tInfoCC", "\tVerboseCC"};
constexpr size_t kInitialBufferBytes = 4096;
// The lock name's path part keeps at most kMaxPathChars - 1, that is 259, characters.
constexpr size_t kMaxPathChars = 260;
// The numbered history names run from _000 to _999.
constexpr int kHistoryFiles = 1000;

std::string BaseName(const std::string& path) {
    auto pos = path.find_last_of('/');
    return pos == std::string::npos ? path : path.substr(pos + 1);
}

// The key pattern: %ModuleName% and %ModuleVersion% expand, %% is one percent sign, unknown
// variables expand to nothing.
std::string ExpandKeyPattern(const std::string& pattern, const std::string& moduleName,
                             const std::string& moduleVersion) {
    // Example: "%ModuleName%\%ModuleVersion%" with name "lib.so" and version "3.07" gives
    // "lib.so\3.07". A '%' with no closing partner copies the rest of the pattern literally.
    std::string out;
    for (size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] != '%') {
            out += pattern[i];
            continue;
        }
        size_t close = pattern.find('%', i + 1);
        if (close == std::string::npos) {
            out += pattern.substr(i);
            break;
        }
        std::string name = pattern.substr(i + 1, close - i - 1);
        if (name.empty())
            out += '%';
        if (name == "ModuleName")
            out += moduleName;
        if (name == "ModuleVersion")
            out += moduleVersion;
        i = close;
    }
    return out;
}

// Only a 4-byte REG_DWORD is accepted. On any failure `*value` keeps what it held, so callers'
// defaults survive.
bool ReadDword(tw::port::Registry& reg, tw::win::RegHandle key, const char* name, uint32_t* value) {
    uint32_t type = 0;
    std::vector<uint8_t> data;
    if (reg.QueryValue(key, name, &type, &data) != tw::win::kErrorSuccess)
        return false;
    if (type != tw::win::kRegDword || data.size() != 4)
        return false;  // ignored, as specified
    std::memcpy(value, data.data(), 4);
    return true;
}

// Compares ASCII letters without case, so ".TRACE.TXT" also matches ".trace.txt".
bool EndsWithNoCase(const std::string& s, const std::string& suffix) {
    if (s.size() < suffix.size())
        return false;
    for (size_t i = 0; i < suffix.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(s[s.size() - suffix.size() + i])) !=
            std::tolower(static_cast<unsigned char>(suffix[i]))) {
            return false;
        }
    }
    return true;
}

bool FileExists(const std::string& path) {
    std::error_code ec;
    // The error_code overload turns errors into "missing" instead of throwing.
    return std::filesystem::exists(tw::FsPath(path), ec);
}

}  // namespace

CCQuillTrace::CCQuillTrace() {
    Reset();
}

CCQuillTrace::~CCQuillTrace() = default;

// Drops the lock pointer without touching the mutex, which the platform's process lock registry
// holds. The buffer returns to 4096 bytes.
void CCQuillTrace::Reset() {
    m_bEnabled = false;
    m_bFirstWrite = true;
    m_bClear = false;
    m_bKeepHistory = false;
    m_bGlobal = false;
    m_nLevel = 0;
    m_nLimitSize = 0;
    m_nCurrentSize = 0;
    m_nLimitTimeMinutes = 0;
    m_nNextSwitchTime = 0;
    m_nDelaySecs = 0;
    m_bInfo = false;
    m_sFilePath = u"Trace.trc";
    m_sModulePath.clear();
    m_buffer.assign(kInitialBufferBytes, 0);
    m_pLock = nullptr;
}

std::string CCQuillTrace::FilePathNarrow() const {
    return Platform::Get().shell().ToNativePath(tw::port::Utf16ToUtf8(m_sFilePath));
}

// Example: pid 0x1a2b and path "C:\t\a.trc" give "CCQuillTrace_PID_00001a2b_Cta.trc". Characters
// forbidden in names are removed, so modules of one process that trace one file get the same name.
std::string CCQuillTrace::LockName() const {
    char head[64];
    std::snprintf(head, sizeof head, "%s%8.8lx_", kLockNamePrefix,
                  static_cast<unsigned long>(Platform::Get().systemInfo().ProcessId()));
    std::string path;
    for (char c : tw::port::Utf16ToUtf8(m_sFilePath)) {
        if (!std::strchr("\"/:<>\\|", c))
            path += c;
    }
    if (path.size() > kMaxPathChars - 1)
        path.resize(kMaxPathChars - 1);
    return head + path;
}

bool CCQuillTrace::ShareHostTrace(const char* exportName, CCQuillTrace** ownPointer) {
    // The exported symbol is a pointer variable, so the slot is dereferenced once to reach the
    // host's object.
    void* slot = Platform::Get().shell().FindHostExport(exportName);
    CCQuillTrace* host = slot ? *static_cast<CCQuillTrace**>(slot) : nullptr;
    // The host's settings, file, size counters and mutex are copied, so both objects append to one
    // file under one lock. The module path is this module's own, so global records name the module
    // that wrote them.
    if (host && host != this && host->m_bEnabled && host->m_bGlobal) {
        m_bClear = host->m_bClear;
        m_bFirstWrite = host->m_bFirstWrite;
        m_bKeepHistory = host->m_bKeepHistory;
        m_bGlobal = host->m_bGlobal;
        m_bInfo = host->m_bInfo;
        m_sFilePath = host->m_sFilePath;
        m_nLevel = host->m_nLevel;
        m_nLimitSize = host->m_nLimitSize;
        m_nLimitTimeMinutes = host->m_nLimitTimeMinutes;
        m_nCurrentSize = host->m_nCurrentSize;
        m_nNextSwitchTime = host->m_nNextSwitchTime;
        m_pLock = host->m_pLock;
        m_sModulePath = tw::port::Utf8ToUtf16(
            Platform::Get().shell().ModulePath(static_cast<const void*>(&tw_g_moduleTrace)));
        m_bEnabled = true;
        return true;
    }
    if (ownPointer)
        *ownPointer = this;
    return false;
}

void CCQuillTrace::Configure(const char* keyPattern, unsigned flags, const char* keyPrefix) {
    // A module that is already tracing keeps its state. This is what lets ConfigureModuleTrace be
    // called again safely.
    if (m_bEnabled)
        return;
    Reset();
    if (ShareHostTrace("gg_ptrc", &gg_ptrc))
        return;

    // The flags only give defaults. The registry values read below override them.
    m_bGlobal = (flags & kFlagGlobal) != 0;
    m_bClear = (flags & kFlagClear) != 0;
    m_bKeepHistory = (flags & kFlagKeepHistory) != 0;

    Platform& platform = Platform::Get();
    std::string modulePath =
        platform.shell().ModulePath(static_cast<const void*>(&tw_g_moduleTrace));
    char version[32];
    // Example: version 3.7 formats as "3.07".
    std::snprintf(version, sizeof version, "%d.%2.2d", TW_VERSION_MAJOR, TW_VERSION_MINOR);
    std::string key =
        std::string(keyPrefix) + "\\" + ExpandKeyPattern(keyPattern, BaseName(modulePath), version);

    tw::port::Registry& reg = platform.registry();
    tw::win::RegHandle handle = 0;
    if (reg.OpenKey(tw::win::kHkeyLocalMachine, key, tw::win::kKeyRead, &handle) !=
        tw::win::kErrorSuccess) {
        // Without the key, the trace stays off with the defaults set by Reset.
        return;
    }
    uint32_t value = 0;
    if (ReadDword(reg, handle, "Trace", &value) && value != 0) {
        m_bEnabled = true;
        if (ReadDword(reg, handle, "TraceClear", &value))
            m_bClear = value != 0;
        uint32_t type = 0;
        std::vector<uint8_t> data;
        if (reg.QueryValue(handle, "TraceFile", &type, &data) == tw::win::kErrorSuccess &&
            (type == tw::win::kRegSz || type == tw::win::kRegExpandSz)) {
            // The registry data may carry a terminating NUL, so the string is cut at the first
            // one.
            std::string file(data.begin(), data.end());
            file = file.substr(0, file.find('\0'));
            if (!file.empty()) {
                std::string expanded;
                if (platform.shell().ExpandEnvironmentStrings(file, &expanded))
                    file = expanded;
                char id[16];
                // Ids are at least four decimal digits: pid 42 becomes "0042". Every %PID% and
                // %TID% is replaced.
                std::snprintf(id, sizeof id, "%04u", platform.systemInfo().ProcessId());
                for (size_t p; (p = file.find("%PID%")) != std::string::npos;)
                    file.replace(p, 5, id);
                std::snprintf(id, sizeof id, "%04u", platform.systemInfo().ThreadId());
                for (size_t p; (p = file.find("%TID%")) != std::string::npos;)
                    file.replace(p, 5, id);
                m_sFilePath = tw::port::Utf8ToUtf16(file);
            }
        }
    }
    // These values are read even when "Trace" is zero, so they shape the state that IsEnabled and
    // the getters report.
    if (ReadDword(reg, handle, "TraceLevel", &value))
        m_nLevel = static_cast<int>(value);
    if (ReadDword(reg, handle, "TraceGlobalEnable", &value)) {
        m_bGlobal = value != 0;
        if (m_bGlobal)
            m_sModulePath = tw::port::Utf8ToUtf16(modulePath);
    }
    if (ReadDword(reg, handle, "TraceKeepHistory", &value))
        m_bKeepHistory = value != 0;
    if (ReadDword(reg, handle, "TraceLimitSize", &value))
        m_nLimitSize = value;
    if (ReadDword(reg, handle, "TraceLimitTime", &value))
        m_nLimitTimeMinutes = value;
    if (ReadDword(reg, handle, "TraceDelaySecs", &value))
        m_nDelaySecs = value;
    if (ReadDword(reg, handle, "TraceInfo", &value) && value != 0) {
        m_bInfo = true;
        // The message box of the trace state becomes an entry of the machine's event record.
        std::string text = m_bEnabled ? "Enable_By_RegKey: TRACE ENABLED:\r\nFile='" +
                                            tw::port::Utf16ToUtf8(m_sFilePath) + "'"
                                      : std::string("Enable_By_RegKey: trace disabled");
        platform.RecordEvent("MessageBox", "CCQuillTrace\t" + text);
    }
    reg.CloseKey(handle);
    if (m_bEnabled)
        m_pLock = &platform.sync().ProcessLock(LockName());
}

void CCQuillTrace::WriteRecord(const char* kind, const char* function, int level,
                               const char* message, const char* format, ...) {
    if (!IsOn(level))
        return;
    if (!m_pLock)
        return;  // no lock, no record
    std::lock_guard guard(*m_pLock);

    Platform& platform = Platform::Get();
    tw::port::LocalTime now = platform.systemInfo().Now();
    std::string header;
    char part[96];
    std::snprintf(part, sizeof part, "%02d.%02d.%04d %02d:%02d:%02d.%03u\t%04u\t%04u", now.day,
                  now.month, now.year, now.hour, now.minute, now.second,
                  static_cast<unsigned>(now.millisecond), platform.systemInfo().ProcessId(),
                  platform.systemInfo().ThreadId());
    header = part;
    // Example: level 2 appends "\tWarning", and level 9 appends nothing.
    header += kLevelNames[level >= 1 && level <= 6 ? level : 0];
    std::string fn = function ? function : "";
    std::string className = "<global>", method = fn;
    // Example: "CCRegKey::Open" splits into class "CCRegKey" and method "Open". A name without
    // "::" gets "<global>".
    if (auto pos = fn.find("::"); pos != std::string::npos) {
        className = fn.substr(0, pos);
        method = fn.substr(pos + 2);
    }
    if (m_bGlobal)
        header += "\t" + tw::port::Utf16ToUtf8(m_sModulePath);
    header +=
        "\t" + className + "\t" + method + "\t" + kind + "\t" + (message ? message : "") + "\t";

    // The record text goes into the object's buffer, which doubles until the text fits.
    while (true) {
        // va_start runs on every pass because vsnprintf consumes the va_list.
        va_list args;
        va_start(args, format);
        // vsnprintf returns the length without the NUL, so the text fits only when that length is
        // below the size. Example: 5000 characters overflow 4096 bytes and fit after one doubling
        // to 8192.
        int needed = std::vsnprintf(m_buffer.data(), m_buffer.size(), format, args);
        va_end(args);
        if (needed < 0)
            needed = 0;
        if (static_cast<size_t>(needed) < m_buffer.size()) {
            header.append(m_buffer.data(), static_cast<size_t>(needed));
            break;
        }
        try {
            m_buffer.assign(m_buffer.size() * 2, 0);
        } catch (const std::bad_alloc&) {
            // The notice skips the header rules, so it is written as a bare line without rotation
            // checks.
            m_bEnabled = false;
            WriteLine("Buffer allocation failed, tracing was disabled", false);
            return;
        }
    }
    header += '\n';
    WriteLine(header, true);
}

void CCQuillTrace::PrepareFile() {
    std::string path = FilePathNarrow();
    // A new file starts with only the byte-order mark; an existing file is appended to unless
    // clearing is set.
    if (m_bClear || !FileExists(path))
        AppendUtf16("", true);
    // Two counts the byte-order mark. The next append replaces it with the measured file size.
    if (m_nLimitSize)
        m_nCurrentSize = 2;
    if (m_nLimitTimeMinutes) {
        m_nNextSwitchTime = Platform::Get().systemInfo().EpochSecondsNow() +
                            static_cast<int64_t>(m_nLimitTimeMinutes) * 60;
    }
}

void CCQuillTrace::WriteLine(const std::string& text, bool withHeaderRules) {
    if (withHeaderRules) {
        if (m_bFirstWrite) {
            m_bFirstWrite = false;
            PrepareFile();
        }
        // The size checked is the one after the previous append, so rotation happens before the
        // record that follows the one crossing the limit. Only the time branch resets the next
        // switch time.
        if (m_nLimitSize && m_nCurrentSize > m_nLimitSize) {
            FileSwitch();
        } else if (m_nLimitTimeMinutes &&
                   Platform::Get().systemInfo().EpochSecondsNow() >= m_nNextSwitchTime) {
            FileSwitch();
            m_nNextSwitchTime = Platform::Get().systemInfo().EpochSecondsNow() +
                                static_cast<int64_t>(m_nLimitTimeMinutes) * 60;
        }
    }
    AppendUtf16(text, false);
}

void CCQuillTrace::AppendUtf16(const std::string& text, bool newFile) {
    std::string path = FilePathNarrow();
    // "wb" truncates the file for a fresh start; "ab" appends.
    FILE* file = tw::OpenFile(path, newFile ? "wb" : "ab");
    if (!file)
        return;  // the record is dropped
    std::u16string wide = tw::port::Utf8ToUtf16(text);
    std::string bytes;
    bytes.reserve(wide.size() * 2 + 2);
    // Each UTF-16 unit is written low byte first: 'A' becomes 0x41 0x00.
    auto put = [&](char16_t c) {
        bytes += static_cast<char>(c & 0xFF);
        bytes += static_cast<char>(c >> 8);
    };
    if (newFile)
        put(0xFEFF);
    for (char16_t c : wide) {
        if (c == u'\n')
            put(u'\r');
        put(c);
    }
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    // The position after an append is the file's size, which feeds the size limit.
    long size = std::ftell(file);
    std::fclose(file);
    if (size >= 0)
        m_nCurrentSize = static_cast<uint64_t>(size);
}

void CCQuillTrace::FileSwitch() {
    // Examples: "x.trace.txt" splits into "x" and ".trace.txt", "x.log" into "x" and ".log", and a
    // name without a dot is the whole base with an empty ending.
    std::string path = tw::port::Utf16ToUtf8(m_sFilePath);
    std::string base, ending;
    if (EndsWithNoCase(path, ".trace.txt")) {
        base = path.substr(0, path.size() - 10);
        ending = ".trace.txt";
    } else if (auto dot = path.find_last_of('.'); dot != std::string::npos) {
        base = path.substr(0, dot);
        ending = path.substr(dot);
    } else {
        base = path;
    }
    auto native = [](const std::string& p) { return Platform::Get().shell().ToNativePath(p); };
    char number[16];
    // Without history the file always moves to the one name base_000 plus ending.
    std::string history = base + "_000" + ending;
    if (m_bKeepHistory) {
        // When all numbered names exist, this name ending in "_aaa.trace.txt" is used.
        history = base + "_aaa" + ".trace.txt";
        for (int i = 0; i < kHistoryFiles; ++i) {
            std::snprintf(number, sizeof number, "_%3.3d", i);
            if (!FileExists(native(base + number + ending))) {
                history = base + number + ending;
                break;
            }
        }
    }
    // The two fixed lines below are written without header and without the limits.
    uint32_t savedSize = m_nLimitSize, savedTime = m_nLimitTimeMinutes;
    m_nLimitSize = 0;
    m_nLimitTimeMinutes = 0;
    std::error_code ec;
    std::filesystem::rename(tw::FsPath(native(path)), tw::FsPath(native(history)), ec);
    if (ec) {
        char line[512];
        std::snprintf(line, sizeof line,
                      "31.12.2030 23:59:59.999\t9999\t9999\twarning\tCCQuillTrace\tFileSwitch\t"
                      "Internal\tMoveFileExW returned last error 0x%8.8lx, %s\n",
                      static_cast<unsigned long>(ec.value()), ec.message().c_str());
        AppendUtf16(line, false);
    }
    // A successful move leaves the trace path free, so a new file with a byte-order mark is
    // started. Otherwise an error line is appended to the current file.
    if (FileExists(native(history))) {
        AppendUtf16("", true);
    } else {
        AppendUtf16(
            "31.12.2030 23:59:59.999\t9999\t9999\terror\tCCQuillTrace\tFileSwitch\t"
            "Exception\tMoveFileExW could not create file '" +
                history + "'\n",
            false);
    }
    m_nLimitSize = savedSize;
    m_nLimitTimeMinutes = savedTime;
}

// ---- This module's trace object -------------------------------------------------------------

// Constructed before the module's other static objects, which may trace.
[[gnu::init_priority(101)]] CCQuillTrace tw_g_moduleTrace;

void ConfigureModuleTrace() {
    tw_g_moduleTrace.Configure(kTraceKeyPattern, CCQuillTrace::kModuleFlags, kTraceKeyPrefix);
}

namespace {
// Runs at load with priority 102, after the trace object built at priority 101.
[[gnu::constructor(102)]] void ConfigureAtLoad() {
    ConfigureModuleTrace();
}
}  // namespace
