#pragma once
// Where a repository keeps what: the descriptions in html/xml, and each description's files.
// The check and the hash writer read the layout through these, never each on its own.
#include <pugixml.hpp>

#include <string>
#include <vector>

namespace tw::repo {

constexpr const char* kXmlFolder = "html/xml";

// The package descriptions' file names in html/xml (not the catalog's own files), sorted.
std::vector<std::string> DescriptionNames(const std::string& root);

// A file a description names, relative to the repository with "/"; `relative` stays empty
// (and `outside` is set) when the name would leave its folder, and for a web address.
struct NamedFile {
    pugi::xml_node node;   // the element that names it
    std::string relative;  // "driver/x.zip", "hotfix/Win10/kb.msu"
    bool outside = false;
};

// The files of a DRIVER, APPLICATION or HOTFIX description, in the order they stand.
std::vector<NamedFile> FilesOf(const pugi::xml_node& description);

// A file below `folder` named as a description names it ("Win10\kb.msu"): empty when the name
// would leave the folder.
std::string FileBelow(const std::string& folder, const std::string& name);

}  // namespace tw::repo
