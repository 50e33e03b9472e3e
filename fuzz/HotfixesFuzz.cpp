// The hotfix list hotfixes.xml, read by the Windows-update scan.
#include "FuzzSupport.h"
#include "engine/TarnwellConfig.h"
#include "scan/HotfixInstaller.h"

namespace {
CTarnwellConfig* g_config = nullptr;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    twfuzz::UseDesktopProfile();
    const std::string product = twfuzz::ScratchDir() + "/product";
    const std::string ini = "[PATHS]\nXML_PATH=" + twfuzz::ScratchDir() + "/xml\n";
    twfuzz::WriteFile(product + "/config.ini", reinterpret_cast<const uint8_t*>(ini.data()),
                      ini.size());
    g_config = new CTarnwellConfig(product);
    g_config->LoadConfig(product + "/config.ini");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    twfuzz::WriteFile(twfuzz::ScratchDir() + "/xml/hotfixes.xml", data, size);
    CHotfixInstaller installer("hotfixes.xml", *g_config);
    installer.ScanSystem({"3000001", "3000002"});
    return 0;
}
