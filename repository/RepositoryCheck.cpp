/*
 * Checks a repository folder and gathers every fault into one Report instead of stopping at the
 * first. Check builds a Checker whose Run needs the root folder and html/xml/twmain.xml to exist.
 * Run checks the descriptions, then the catalog, then the bios offers. The order matters because
 * CheckDescriptions fills m_described, the map from ID to file that CheckCatalog uses to look up
 * package IDs and dependencies. CheckFile checks each named file for presence, matching MD5 and
 * SHA-256 values and, for ZIPs, whole entries. Format writes a fault as file:line: problem.
 */
#include "RepositoryCheck.h"

#include <unzip.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <regex>
#include <set>

#include "Layout.h"
#include "StrictXml.h"
#include "StringUtil.h"
#include "engine/Digest.h"
#include "public/OsDetect.h"

namespace fs = std::filesystem;

namespace tw::repo {
namespace {

std::string Text(const pugi::xml_node& node) {
    return tw::Trim(node.text().get());
}

// Collects the faults of one run, each at a place of a repository file.
class Checker {
public:
    explicit Checker(std::string root) : m_root(std::move(root)) {}

    Report Run() {
        // Either failure marks the report unreadable before anything is counted or checked.
        if (!fs::is_directory(m_root)) {
            m_report.readable = false;
            m_report.why = m_root + " is not a folder";
            return m_report;
        }
        const std::string catalog = std::string(kXmlFolder) + "/twmain.xml";
        if (!fs::is_regular_file(Path(catalog))) {
            m_report.readable = false;
            m_report.why = catalog + " is missing";
            return m_report;
        }
        CheckDescriptions();
        CheckCatalog(catalog);
        CheckBiosOffers();
        return m_report;
    }

private:
    std::string Path(const std::string& relative) const { return m_root + "/" + relative; }

    void Add(const std::string& file, int line, const std::string& problem) {
        m_report.faults.push_back({file, line, problem});
    }

    // Loads a repository XML file strictly; false (with the fault) when it is not usable.
    bool Load(const std::string& file, StrictXml* xml) {
        if (!xml->Load(Path(file))) {
            Add(file, 0, xml->Problem());
            return false;
        }
        if (!xml->Problem().empty())
            Add(file, xml->ProblemLine(), xml->Problem());
        return xml->Parsed();  // a readable document's other faults count too
    }

    void CheckCatalog(const std::string& file) {
        // The catalog and each bios file count as catalogs, even when they prove unreadable.
        ++m_report.catalogs;
        StrictXml xml;
        if (!Load(file, &xml))
            return;
        for (pugi::xml_node system :
             xml.Document().child("TARNWELL").child("SYSTEMS").children("SYSTEM")) {
            std::set<std::string> listed;
            for (pugi::xml_node package : system.children("PACKAGE")) {
                // The element names are not checked: the first child holds the package ID and the
                // next sibling holds its dependencies.
                pugi::xml_node entry = package.first_child();
                const std::string id = Text(entry);
                // The set is rebuilt for each SYSTEM, so an ID counts as listed twice only within
                // one system.
                if (!listed.insert(id).second)
                    Add(file, xml.LineOf(entry),
                        "package " + id + " is listed twice for " + Text(system.first_child()));
                if (!m_described.count(id))
                    Add(file, xml.LineOf(entry),
                        "package " + id + " has no description (" + kXmlFolder + "/" + id +
                            ".xml)");
                for (pugi::xml_node dependency : entry.next_sibling().children()) {
                    const std::string needed = Text(dependency);
                    if (!m_described.count(needed))
                        Add(file, xml.LineOf(dependency),
                            "dependency " + needed + " of package " + id + " names no package");
                }
            }
        }
    }

    void CheckDescriptions() {
        for (const std::string& name : DescriptionNames(m_root))
            CheckDescription(std::string(kXmlFolder) + "/" + name, name.substr(0, name.size() - 4));
    }

    void CheckDescription(const std::string& file, const std::string& fileId) {
        ++m_report.descriptions;
        StrictXml xml;
        if (!Load(file, &xml)) {
            m_described.emplace(fileId, file);  // there, if broken: the catalog is not at fault
            return;
        }
        pugi::xml_node root = xml.Document().document_element();
        const std::string kind = root.name();
        if (kind != "DRIVER" && kind != "APPLICATION" && kind != "HOTFIX") {
            // This returns before the ID is registered, so catalog entries that name this file
            // report it as having no description.
            Add(file, xml.LineOf(root), "not a driver, application or update description");
            return;
        }
        pugi::xml_node idNode = root.child("PACKAGEID");
        const std::string id = Text(idNode);
        if (id != fileId)
            Add(file, xml.LineOf(idNode ? idNode : root),
                "PACKAGEID '" + id + "' differs from the file's name");
        // The first file to use an ID keeps it. A later file with the same ID gets the fault,
        // which names the first file.
        if (auto [at, fresh] = m_described.emplace(id, file); !fresh)
            Add(file, xml.LineOf(idNode ? idNode : root),
                "package ID " + id + " is also used by " + at->second);
        for (pugi::xpath_node os : root.select_nodes(".//OS")) {
            const std::string name = Text(os.node());
            if (!COsDetect::IsKnownShortName(name))
                Add(file, xml.LineOf(os.node()), "unknown operating system '" + name + "'");
        }
        // INFDATA dates are taken at any depth, but only a top-level RELEASEDATE is checked.
        for (const char* dates : {".//INFDATA/DATE", "RELEASEDATE"}) {
            for (pugi::xpath_node date : root.select_nodes(dates))
                CheckMonthDayYear(file, xml, date.node());
        }
        for (const NamedFile& named : FilesOf(root)) {
            const int line = xml.LineOf(named.node ? named.node : root);
            if (named.outside) {
                Add(file, line, "'" + Text(named.node) + "' names no file inside its folder");
                continue;
            }
            // An update's value stands beside its FILE; a package's in the description.
            const bool update = kind == "HOTFIX";
            // An update has no MD5 check, and its SHA256 is the first one under the FILE's parent
            // element. A package takes its CRC and SHA256 from the description root.
            CheckFile(file, line, named.relative, update ? "" : Text(root.child("CRC")),
                      Text((update ? named.node.parent() : root).child("SHA256")));
        }
    }

    void CheckMonthDayYear(const std::string& file, const StrictXml& xml,
                           const pugi::xml_node& node) {
        static const std::regex form("(\\d{1,2})[-/](\\d{1,2})[-/](\\d{4})");
        const std::string text = Text(node);
        std::smatch m;
        bool valid = std::regex_match(text, m, form);
        if (valid) {
            // The regex allows at most two and four digits, so stoi cannot overflow here.
            const int month = std::stoi(m[1]), day = std::stoi(m[2]), year = std::stoi(m[3]);
            static constexpr int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
            const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
            // For example, 2-29-2015 is not a leap year and fails against 28, 2-29-2016 passes,
            // and 4-31-2016 fails against kDays[3] = 30.
            valid = month >= 1 && month <= 12 && day >= 1 &&
                    day <= (month == 2 && !leap ? 28 : kDays[month - 1]);
        }
        if (!valid)
            Add(file, xml.LineOf(node),
                "date '" + text + "' does not parse (month-day-year, as 3-14-2014)");
    }

    // The file a description names: present, whole if it is an archive, and matching the
    // check values given for it.
    void CheckFile(const std::string& file, int line, const std::string& relative,
                   const std::string& md5, const std::string& sha256) {
        const std::string path = Path(relative);
        // A missing file is reported and not counted in files.
        if (!fs::is_regular_file(path)) {
            Add(file, line, "file " + relative + " is missing");
            return;
        }
        ++m_report.files;
        using tw::digest::Kind;
        // Both check values from one reading of the file: packages are large.
        std::string md5Digest, sha256Digest;
        std::vector<tw::digest::Wanted> wanted;
        if (!md5.empty())
            wanted.push_back({Kind::Md5, &md5Digest});
        if (!sha256.empty())
            wanted.push_back({Kind::Sha256, &sha256Digest});
        // Only the digests that have an expected value are computed.
        if (!wanted.empty())
            tw::digest::OfFile(path, wanted);  // unreadable: no digest, and so no match
        // An empty expected value means no check is made; Matches decides what counts as equal.
        if (!md5.empty() && !tw::digest::Matches(md5, md5Digest))
            Add(file, line, "CRC (MD5) does not match " + relative);
        if (!sha256.empty() && !tw::digest::Matches(sha256, sha256Digest))
            Add(file, line, "SHA256 does not match " + relative);
        // The extension test ignores case, so ".ZIP" is tested too.
        if (tw::EndsWithNoCase(relative, ".zip")) {
            if (std::string problem = ZipProblem(path); !problem.empty())
                Add(file, line, relative + ": " + problem);
        }
    }

    // Reads every entry of the archive whole, so that the library checks its CRC-32.
    static std::string ZipProblem(const std::string& path) {
        unzFile zip = unzOpen64(path.c_str());
        if (!zip)
            return "not a ZIP archive";
        std::string problem;
        std::vector<char> buffer(1 << 16);
        // The loop stops at the first problem found, so at most one ZIP fault is reported per
        // archive.
        for (int rc = unzGoToFirstFile(zip); rc == UNZ_OK && problem.empty();
             rc = unzGoToNextFile(zip)) {
            char name[512] = {};
            // The name is cut to 511 bytes; the buffer is zeroed, so it always ends with a
            // terminating zero.
            unzGetCurrentFileInfo64(zip, nullptr, name, sizeof name - 1, nullptr, 0, nullptr, 0);
            if (unzOpenCurrentFile(zip) != UNZ_OK) {
                problem = std::string("entry '") + name + "' cannot be opened";
                break;
            }
            int got = 0;
            // Each entry is read to its end so that the library can compare its CRC-32 when the
            // entry is closed.
            while ((got = unzReadCurrentFile(zip, buffer.data(),
                                             static_cast<unsigned>(buffer.size()))) > 0) {
            }
            const int closed = unzCloseCurrentFile(zip);
            if (got < 0)
                problem = std::string("entry '") + name + "' is damaged";
            else if (closed == UNZ_CRCERROR)
                problem = std::string("entry '") + name + "' fails its CRC-32";
        }
        unzClose(zip);
        return problem;
    }

    void CheckBiosOffers() {
        std::error_code ec;
        std::vector<std::string> names;
        // The bios folder is optional: without it there are no offers to check.
        for (const auto& entry : fs::directory_iterator(Path("bios"), ec)) {
            if (entry.is_regular_file() && entry.path().extension() == ".xml")
                names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        // The date needs exactly eight digits; unlike CheckMonthDayYear, the calendar values are
        // not checked.
        static const std::regex date("\\d{8}");
        for (const std::string& name : names) {
            const std::string file = "bios/" + name;
            ++m_report.catalogs;
            StrictXml xml;
            if (!Load(file, &xml))
                continue;
            for (pugi::xml_node offer :
                 xml.Document().child("BIOSPackages").children("BIOSPackage")) {
                pugi::xml_node when = offer.child("Date");
                // A missing Date reads as empty text, so it fails and is reported at the offer's
                // line.
                if (!std::regex_match(Text(when), date))
                    Add(file, xml.LineOf(when ? when : offer),
                        "date '" + Text(when) + "' does not parse (year, month, day: 20160131)");
                const std::string url = Text(offer.child("Url"));
                const std::string local = "@DOWNLOAD@/";
                // Only URLs starting with "@DOWNLOAD@/" name a file in the repository; other URLs
                // are not checked.
                if (url.rfind(local, 0) != 0)
                    continue;
                const int line = xml.LineOf(offer.child("Url"));
                // The rest of the URL goes through the same name rule as descriptions, relative to
                // the root with no folder prefix.
                const std::string relative = FileBelow("", url.substr(local.size()));
                if (relative.empty())
                    Add(file, line, "'" + url + "' names no file inside the repository");
                else
                    CheckFile(file, line, relative, "", Text(offer.child("Sha256")));
            }
        }
    }

    std::string m_root;
    Report m_report;
    // Filled by CheckDescriptions, including descriptions that fail to load under their file name,
    // and read by CheckCatalog.
    std::map<std::string, std::string> m_described;  // package ID → its description
};

}  // namespace

Report Check(const std::string& root) {
    return Checker(root).Run();
}

std::string Format(const Fault& fault) {
    return fault.file + (fault.line > 0 ? ":" + std::to_string(fault.line) : std::string()) + ": " +
           fault.problem;
}

}  // namespace tw::repo
