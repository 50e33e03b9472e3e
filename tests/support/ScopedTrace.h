#pragma once
// Switches this module's trace on for one test through its registry key, into a file of the
// test, and off again afterwards.
#include <string>

#include "QuillTrace.h"
#include "RegKey.h"
#include "TestSupport.h"
#include "Version.h"

namespace twtest {

class ScopedTrace {
public:
    ScopedTrace(const std::string& moduleName, const std::string& file, uint32_t level) {
        std::string key = std::string("HKEY_LOCAL_MACHINE\\Software\\Veyra\\Common\\Tracing\\") +
                          moduleName + "\\" + std::to_string(TW_VERSION_MAJOR) + "." +
                          (TW_VERSION_MINOR < 10 ? "0" : "") + std::to_string(TW_VERSION_MINOR);
        CCRegKey reg(key.c_str(), tw::win::kKeyAllAccess);
        reg.Create();
        reg.SetDWORDValue("Trace", 1);
        reg.SetDWORDValue("TraceLevel", level);
        reg.SetStringValue("TraceFile", file);
        ModuleTrace().Unconfigure();
        ConfigureModuleTrace();
    }
    ~ScopedTrace() { ModuleTrace().Unconfigure(); }
    ScopedTrace(const ScopedTrace&) = delete;
    ScopedTrace& operator=(const ScopedTrace&) = delete;
};

}  // namespace twtest
