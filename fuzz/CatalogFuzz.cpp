// The main catalog twmain.xml: finding the model and reading its package list.
#include "FuzzSupport.h"
#include "public/FilesSource.h"
#include "scan/MainCatalog.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string folder = twfuzz::ScratchDir() + "/xml";
    // Each input overwrites the same twmain.xml in the scratch xml folder that the files source
    // reads.
    twfuzz::WriteFile(folder + "/twmain.xml", data, size);
    CFilesSource source({folder});
    CMainCatalog catalog;
    if (!catalog.FindXmlDB(source, "twmain.xml") || !catalog.OpenMainXMLFile())
        return 0;
    // Each board is looked up in turn. For every system found, its ID, its name and its packages
    // are read, and duplicate entries are removed.
    for (const char* board : {"VB-4120", "VB-4110A", ""}) {
        if (catalog.FindSystem(board)) {
            catalog.ReadUniqueID();
            catalog.MarketingName();
            catalog.ReadPackages(source, false);
            CMainCatalog::RemoveDuplicatePackages(catalog.Entries());
        }
    }
    return 0;
}
