// The file that moves the product to another web service (TarnwellWebServiceUrls.dat).
#include "FuzzSupport.h"
#include "public/Tarnwell.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string folder = twfuzz::ScratchDir() + "/product";
    twfuzz::WriteFile(folder + "/TarnwellWebServiceUrls.dat", data, size);
    CTarnwell::Instance().LoadTarnwellWebServiceUrls(folder);
    return 0;
}
