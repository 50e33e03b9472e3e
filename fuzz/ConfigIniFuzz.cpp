// config.ini, with the configured minimal BIOS versions it may carry.
#include "FuzzSupport.h"
#include "public/TarnwellConfig.h"
#include "web/SecureUpdateMinimalBiosVersion.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string product = twfuzz::ScratchDir() + "/product";
    twfuzz::WriteFile(product + "/config.ini", data, size);
    CTarnwellConfig config(product);
    config.LoadConfig(product + "/config.ini");
    // The configured items become a list of their own.
    CSecureUpdateMinimalBiosVersionLst configured;
    for (const std::string& item : config.GetSecureUpdateMinimalBiosVersionItems())
        configured.Add(CSecureUpdateMinimalBiosVersion(item));
    CSecureUpdateMinimalBiosVersionLst list = CSecureUpdateMinimalBiosVersionLst::BuiltIn();
    // The configured list then overrules the built-in one before a version is checked against the
    // result.
    list.OverruleBy(configured);
    list.IsBlockedVersion(CSecureUpdateMinimalBiosVersion("VB-4120", "1.17"));
    return 0;
}
