#pragma once
// The check of a package repository (the folder twservice serves and file sources read:
// html/xml/twmain.xml, html/xml/<ID>.xml, driver/, software/, hotfix/, bios/<board>.xml):
// every fault a client would meet later, found before any PC does.
#include <string>
#include <vector>

namespace tw::repo {

struct Fault {
    std::string file;  // relative to the repository, with "/"
    int line = 0;      // 1-based; 0 when the fault is the file as a whole
    std::string problem;
};

struct Report {
    bool readable = true;  // false: the repository itself could not be read (see `why`)
    std::string why;
    std::vector<Fault> faults;
    int catalogs = 0, descriptions = 0, files = 0;
};

Report Check(const std::string& root);

// "file:line: problem" (or "file: problem"), as compilers write them.
std::string Format(const Fault& fault);

}  // namespace tw::repo
