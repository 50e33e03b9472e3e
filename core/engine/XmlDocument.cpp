#include "engine/XmlDocument.h"

#include <algorithm>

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
    // The library walks its own tree (without recursion): one call per node instead of the
    // three a walk from outside makes, which cost a tenth of a scan.
    struct Walker : pugi::xml_tree_walker {
        size_t limit = 0, deepest = 0;
        bool for_each(pugi::xml_node&) override {
            // The root's children are at 0: a lone element has depth 0, its text 1.
            deepest = std::max(deepest, static_cast<size_t>(depth()));
            return deepest <= limit;
        }
    } walker;
    walker.limit = limit;
    pugi::xml_node handle = root;  // a handle: the walk changes nothing of the tree
    handle.traverse(walker);
    return walker.deepest;
}

bool LoadFile(pugi::xml_document& document, const std::string& path, std::string* problem) {
    return Check(document, document.load_file(tw::FsPath(path).c_str()), problem);
}

bool LoadBuffer(pugi::xml_document& document, const std::string& text, std::string* problem) {
    return Check(document, document.load_buffer(text.data(), text.size()), problem);
}

}  // namespace tw::xml
