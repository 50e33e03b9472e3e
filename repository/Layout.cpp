/*
 * Defines which repository files the check and the hash writer look at. DescriptionNames lists the
 * package descriptions, and FilesOf turns a description element into the files it names. Each name
 * goes through FileBelow under its kind's folder, and a name that PathInsidePackage rejects gives
 * an empty path, which FilesOf marks as outside.
 */
#include "Layout.h"

#include <algorithm>
#include <filesystem>

#include "StringUtil.h"
#include "engine/PathFunctions.h"

namespace fs = std::filesystem;

namespace tw::repo {

std::vector<std::string> DescriptionNames(const std::string& root) {
    std::vector<std::string> names;
    // With the error code, a missing or unreadable folder gives an empty list instead of an
    // exception.
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(root + "/" + kXmlFolder, ec)) {
        const std::string name = entry.path().filename().string();
        if (entry.is_regular_file() && entry.path().extension() == ".xml" && name != "twmain.xml" &&
            name != "hotfixes.xml")
            names.push_back(name);
    }
    // Sorted so that faults and edits come out in the same order on every run.
    std::sort(names.begin(), names.end());
    return names;
}

std::string FileBelow(const std::string& folder, const std::string& name) {
    // The product's own rule for names from descriptions: relative, no "..", no drive.
    const std::string inside = tw::PathInsidePackage(name);
    if (inside.empty())
        return {};
    return folder.empty() ? inside : folder + "/" + inside;
}

std::vector<NamedFile> FilesOf(const pugi::xml_node& description) {
    std::vector<NamedFile> files;
    const std::string kind = description.name();
    auto add = [&](const pugi::xml_node& node, const std::string& folder) {
        const std::string name = tw::Trim(node.text().get());
        // Names starting with "http" (ignoring case) are skipped entirely, so no NamedFile is
        // produced and they are neither checked nor hashed.
        if (tw::StartsWithNoCase(name, "http"))
            return;  // fetched from elsewhere, not kept here
        NamedFile file{node, FileBelow(folder, name), false};
        file.outside = file.relative.empty();
        files.push_back(file);
    };
    if (kind == "HOTFIX") {
        for (pugi::xpath_node f : description.select_nodes("FILES/LANGUAGE/FILE"))
            add(f.node(), "hotfix");
    } else if (kind == "DRIVER" || kind == "APPLICATION") {
        // A DRIVER's file is looked for under driver/ and an APPLICATION's under software/; other
        // kinds name no files.
        add(description.child("PACKAGENAME"), kind == "DRIVER" ? "driver" : "software");
    }
    return files;
}

}  // namespace tw::repo
