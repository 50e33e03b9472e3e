// The baseline of the scan benchmark: only loading and parsing the catalog and every package
// description with pugixml. tw_parse_only <xml folder>
#include <cstdio>
#include <filesystem>

#include <pugixml.hpp>

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: tw_parse_only <xml folder>\n");
        return 2;
    }
    size_t files = 0, nodes = 0;
    for (const auto& entry : std::filesystem::directory_iterator(argv[1])) {
        if (entry.path().extension() != ".xml")
            continue;
        pugi::xml_document document;
        if (!document.load_file(entry.path().c_str()))
            continue;
        ++files;
        nodes += document.document_element() ? 1 : 0;
    }
    std::printf("%zu files, %zu documents\n", files, nodes);
    return 0;
}
