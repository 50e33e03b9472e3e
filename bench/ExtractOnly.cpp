// Extracts one archive into a folder with the product's extraction, for the extraction
// benchmark: tw_extract <archive> <folder>.
#include <cstdio>

#include "engine/SlimZip.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: tw_extract <archive> <folder>\n");
        return 2;
    }
    CCSlimZip zip(argv[1]);
    int rc = zip.FileGet({}, argv[2]);
    if (rc != CCSlimZip::SLIM_ZIP_OK) {
        std::fprintf(stderr, "%s: %s\n", CCSlimZip::CodeName(rc), zip.Problem().c_str());
        return 1;
    }
    return 0;
}
