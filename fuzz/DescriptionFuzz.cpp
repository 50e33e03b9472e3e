// Package description files, read as the scan reads them, and drivers matched against devices.
#include <pugixml.hpp>

#include "FuzzSupport.h"
#include "scan/DescriptionReader.h"
#include "scan/DriverMatching.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    pugi::xml_document document;
    if (!document.load_buffer(data, size))
        return 0;
    // The context is fixed for every input, so only the document varies.
    tw::scan::ReadContext context;
    context.osShortName = "W10_64";
    context.boardField = "WMI1";
    context.boardValue = "VB-4120";
    // The kind of the document picks which reader runs.
    switch (tw::scan::KindOf(document)) {
        case tw::scan::DescriptionKind::Driver: {
            std::vector<DriverDescription> descriptions(1);
            if (!tw::scan::ReadDriverDescription(document, context, "", "", "dynamic",
                                                 &descriptions[0])) {
                return 0;
            }
            // One device has every field filled, and the other has a single ID and empty fields,
            // so matching sees both a full device and a bare one.
            std::vector<tw::scan::ScanDevice> devices{
                {{"PCI\\VEN_8086&DEV_1502&SUBSYS_11AA1734", "PCI\\VEN_8086&DEV_1502"},
                 {"PCI\\CC_0200"},
                 "{4d36e972-e325-11ce-bfc1-08002be10318}\\0001",
                 "3-7-2011",
                 "PCI\\VEN_8086&DEV_1502",
                 "{4d36e972-e325-11ce-bfc1-08002be10318}",
                 "Network adapters",
                 "12.1.0.0",
                 "Gigabit Network Connection"},
                {{"USB\\VID_0BDA&PID_0129"}, {}, "", "", "", "", "", "", ""}};
            // Matching runs both unforced and forced, with a callback that always answers false.
            for (bool forced : {false, true})
                tw::scan::MatchDrivers(descriptions, devices, forced, 2026, [] { return false; });
            break;
        }
        case tw::scan::DescriptionKind::Application: {
            CApplication application;
            tw::scan::ReadApplicationDescription(document, context, "", "", "dynamic",
                                                 &application);
            break;
        }
        case tw::scan::DescriptionKind::Hotfix: {
            std::string id;
            tw::scan::ReadHotfixPackageId(document, &id);
            break;
        }
        // Documents of no known kind are skipped.
        case tw::scan::DescriptionKind::None:
            break;
    }
    return 0;
}
