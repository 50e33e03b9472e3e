// The hotfix list hotfixes.xml, read by the Windows-update scan.
#include "FuzzSupport.h"
#include "public/HotfixInstaller.h"
#include "public/TarnwellConfig.h"

namespace {
// The configuration names the scratch folder as the folder of the XML files.
const CTarnwellConfig& Config() {
    static const CTarnwellConfig* config = [] {
        const std::string product = twfuzz::ScratchDir() + "/product";
        const std::string ini = "[PATHS]\nXML_PATH=" + twfuzz::ScratchDir() + "/xml\n";
        twfuzz::WriteFile(product + "/config.ini", reinterpret_cast<const uint8_t*>(ini.data()),
                          ini.size());
        auto* loaded = new CTarnwellConfig(product);
        loaded->LoadConfig(product + "/config.ini");
        return loaded;
    }();
    return *config;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    twfuzz::WriteFile(twfuzz::ScratchDir() + "/xml/hotfixes.xml", data, size);
    CHotfixInstaller installer("hotfixes.xml", Config());
    installer.ScanSystem({"3000001", "3000002"});
    return 0;
}
