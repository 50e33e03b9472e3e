// The web service's BIOS answer (BIOSUpdate.xml).
#include <pugixml.hpp>

#include "FuzzSupport.h"
#include "public/BIOSUpdate.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    pugi::xml_document document;
    // Input that does not parse as XML ends here.
    if (!document.load_buffer(data, size))
        return 0;
    CBIOSUpdate update;
    update.LoadXml(document);
    if (const CBIOSPackage* package = update.GetPackage()) {
        // The texts the front ends show.
        volatile size_t n = package->GetDescription().size() + package->GetDateFormatted().size() +
                            package->GetMessageBefore().size() + package->GetFileSize();
        (void)n;
    }
    return 0;
}
