#include "engine/XmlDocument.h"
#include "Utf8Path.h"

namespace tw::xml {

namespace {

bool Check(pugi::xml_document& document, const pugi::xml_parse_result& parsed,
           std::string* problem) {
    if (!parsed) {
        *problem = std::string(parsed.description()) + " at offset " +
                   std::to_string(static_cast<long long>(parsed.offset));
        return false;
    }
    if (Depth(document) > kMaxDepth) {
        document.reset();
        *problem = "elements nested more than " + std::to_string(kMaxDepth) + " levels deep";
        return false;
    }
    return true;
}

}  // namespace

size_t Depth(const pugi::xml_node& root, size_t limit) {
    size_t depth = 0, deepest = 0;
    pugi::xml_node n = root.first_child();
    while (n && deepest <= limit) {
        if (n.first_child()) {
            n = n.first_child();
            deepest = std::max(deepest, ++depth);
            continue;
        }
        while (n != root && !n.next_sibling()) {
            n = n.parent();
            --depth;
        }
        if (n == root)
            break;
        n = n.next_sibling();
    }
    return deepest;
}

bool LoadFile(pugi::xml_document& document, const std::string& path, std::string* problem) {
    return Check(document, document.load_file(tw::FsPath(path).c_str()), problem);
}

bool LoadBuffer(pugi::xml_document& document, const std::string& text, std::string* problem) {
    return Check(document, document.load_buffer(text.data(), text.size()), problem);
}

}  // namespace tw::xml
