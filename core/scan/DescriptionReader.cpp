/*
 * Turns package description XML documents parsed with pugixml into driver, application and hotfix
 * descriptions. KindOf picks the kind from the first DRIVER, HOTFIX or APPLICATION element. The
 * reader for that kind fills the header fields, refuses IDs that IsSafePackageId rejects, gathers
 * the INFDATA elements, caps their number, indexes them by installation file and passes each one
 * through ReadInfData. ReadInfData keeps an entry only when one of the entries sharing its
 * installation file lists this system's OS short name, and it filters the entry's devices through
 * the context's presence test. Tree walks are loops, not recursion.
 */
#include "scan/DescriptionReader.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string_view>
#include <unordered_map>

#include "StringUtil.h"
#include "Trace.h"
#include "engine/PathFunctions.h"
#include "public/XmlLog.h"

namespace tw::scan {
namespace {

// Each header list is in the same order as the field pointers its reader passes with it to
// ReadHeader; moving one name without its pointer puts the value in the wrong field.
constexpr const char* kDriverHeader[] = {"PACKAGENAME",    "PACKAGEID", "SETUPFILE",
                                         "SETUPPARAMETER", "REBOOT",    "CRC"};
constexpr const char* kApplicationHeader[] = {
    "PACKAGENAME", "PACKAGEID", "DESCRIPTION",  "SETUPFILE", "SETUPPARAMETER", "REBOOT",
    "RELEASEDATE", "VERSION",   "MANUFACTURER", "CRC",       "APPLANG"};

// The trimmed text of an element that holds a single piece of text, without copying it.
bool SimpleText(const pugi::xml_node& node, std::string_view* text) {
    // Only an element whose sole child is plain text qualifies; an empty element, a CDATA child or
    // mixed content takes the gathering path. The view points into the document and lives only as
    // long as the document does.
    pugi::xml_node first = node.first_child();
    if (!first || first.next_sibling() || first.type() != pugi::node_pcdata)
        return false;
    std::string_view t = first.value();
    while (!t.empty() && std::isspace(static_cast<unsigned char>(t.front())))
        t.remove_prefix(1);
    while (!t.empty() && std::isspace(static_cast<unsigned char>(t.back())))
        t.remove_suffix(1);
    *text = t;
    return true;
}

// The text of every descendant in document order; walked without recursion, so that a hostile
// file nested a hundred thousand levels deep cannot exhaust the stack.
void AppendText(const pugi::xml_node& root, std::string& out) {
    // Preorder walk: it descends into an element's first child, otherwise it climbs until it finds
    // a node with a next sibling, and it stops on reaching root. Only text and CDATA nodes add to
    // out; comments and other nodes are passed over.
    pugi::xml_node n = root.first_child();
    while (n) {
        if (n.type() == pugi::node_pcdata || n.type() == pugi::node_cdata)
            out += n.value();
        if (n.type() == pugi::node_element && n.first_child()) {
            n = n.first_child();
            continue;
        }
        while (n != root && !n.next_sibling())
            n = n.parent();
        if (n == root)
            return;
        n = n.next_sibling();
    }
}

// The INFDATA elements by the text of their INSTALLATIONFILE elements, each list in document
// order; built once per description, so that finding an entry's companions is no search.
// The installation file is compared as a value, never pasted into a query.
using InfIndex = std::unordered_map<std::string, std::vector<pugi::xml_node>>;

InfIndex IndexInfData(const std::vector<pugi::xml_node>& all) {
    InfIndex index;
    for (const pugi::xml_node& inf : all) {
        std::vector<std::string> files;
        for (pugi::xml_node f : inf.children("INSTALLATIONFILE")) {
            std::string text = Text(f);
            if (std::find(files.begin(), files.end(), text) == files.end())
                files.push_back(std::move(text));
        }
        for (std::string& file : files)
            index[std::move(file)].push_back(inf);
    }
    return index;
}

// A description with more entries than this is no real one; reading it would cost time that
// grows with the square of its size.
constexpr size_t kMaxInfData = 4096;

bool WithinInfDataLimit(const std::vector<pugi::xml_node>& all) {
    // 4096 entries pass; 4097 are logged and refused.
    if (all.size() <= kMaxInfData)
        return true;
    g_log.Write(XmlLogError, "A package description holds " + std::to_string(all.size()) +
                                 " INFDATA entries, more than " + std::to_string(kMaxInfData) +
                                 "; the package is not offered.");
    return false;
}

// One INFDATA of a driver or application description; false fails the whole description, a
// kept InfData is appended to `kept` with the matching OS element's sequence.
bool ReadInfData(const pugi::xml_node& inf, const InfIndex& index, const ReadContext& context,
                 std::vector<InfData>* kept, std::string* sequence, bool* matched) {
    *matched = false;
    InfData data;
    pugi::xml_node date = inf.child("DATE"), version = inf.child("VERSION"),
                   file = inf.child("INSTALLATIONFILE");
    // An entry missing DATE, VERSION or INSTALLATIONFILE is skipped without failing the
    // description, with matched left false.
    if (!date || !version || !file)
        return true;  // incomplete: skipped
    data.date = Text(date);
    data.version = Text(version);
    data.installationFile = Text(file);
    // A quote in the file name cannot be written into the catalog's own query form; such a
    // query fails, and so does the description.
    if (data.installationFile.find('\'') != std::string::npos)
        return false;
    // The companions are all INFDATA elements whose installation files include this entry's first
    // one, the entry itself among them, in document order.
    auto found = index.find(data.installationFile);
    if (found == index.end())
        return false;
    const std::vector<pugi::xml_node>& same = found->second;
    // The manufacturer comes from the first companion that has a MANUFACTURER element; when none
    // has one, the whole description fails.
    pugi::xml_node manufacturer;
    for (const pugi::xml_node& s : same) {
        if ((manufacturer = s.child("MANUFACTURER")))
            break;
    }
    if (!manufacturer)
        return false;
    data.manufacturer = ChildText(manufacturer, "NAME");
    // Devices are gathered from every MANUFACTURER of every companion, so entries that share a
    // file get the same device list.
    for (const pugi::xml_node& s : same) {
        for (pugi::xml_node m : s.children("MANUFACTURER")) {
            for (pugi::xml_node device : m.children("DEVICE")) {
                InfDevice entry;
                pugi::xml_node id = device.child("PCIID");
                // Without a presence test every device is kept. With one, the first device is kept
                // untested, and each later device is kept only when isPresentId accepts its PCIID;
                // an absent PCIID is tested as empty text.
                if (context.isPresentId && !data.devices.empty()) {
                    // Most entries name devices this machine lacks: test before copying anything.
                    std::string_view view;
                    std::string text;
                    // When the PCIID holds more than one piece of text, the gathered copy is kept
                    // in text so that view stays valid for the call.
                    if (id && !SimpleText(id, &view))
                        view = text = Text(id);
                    if (!context.isPresentId(view))
                        continue;
                }
                if (id)
                    entry.hardwareId = Text(id);
                // A device without PCIID keeps an empty hardware ID, description and bus prefix.
                if (id)
                    entry.description = ChildText(device, "DESCRIPTION");
                // The bus prefix is the part of the ID before its first backslash: "PCI\X" gives
                // "PCI", and an ID without a backslash gives empty.
                size_t slash = entry.hardwareId.find('\\');
                entry.busPrefix =
                    slash == std::string::npos ? std::string() : entry.hardwareId.substr(0, slash);
                data.devices.push_back(std::move(entry));
            }
        }
    }
    // The OS match ignores case. The first matching OS among the companions decides, its first
    // attribute gives the sequence (empty when it has none), and the entry is kept once.
    for (const pugi::xml_node& s : same) {
        for (pugi::xml_node systems : s.children("OPERATINGSYSTEMS")) {
            for (pugi::xml_node node : systems.children("OS")) {
                if (!tw::EqualsNoCase(Text(node), context.osShortName))
                    continue;
                std::string value;
                AttributeText(node, 0, &value);
                *sequence = value;
                *matched = true;
                kept->push_back(std::move(data));
                return true;
            }
        }
    }
    return true;  // no OS of this system: the InfData is dropped
}

// The first element of that name in document order (what "//NAME" selects first), optionally
// only one whose parent has the given name; found without an XPath query.
pugi::xml_node FirstElement(const pugi::xml_document& document, const char* name,
                            const char* parent = nullptr) {
    // Preorder walk from the document's first child; climbing ends once it passes the top, because
    // the document node has no sibling and no parent.
    pugi::xml_node node = document.first_child();
    while (node) {
        if (node.type() == pugi::node_element && std::strcmp(node.name(), name) == 0 &&
            (!parent || std::strcmp(node.parent().name(), parent) == 0)) {
            return node;
        }
        if (node.first_child()) {
            node = node.first_child();
            continue;
        }
        while (node && !node.next_sibling())
            node = node.parent();
        if (node)
            node = node.next_sibling();
    }
    return {};
}

// Copied into a vector so the list can be counted, indexed and walked again.
std::vector<pugi::xml_node> Children(const pugi::xml_node& parent, const char* name) {
    std::vector<pugi::xml_node> out;
    for (pugi::xml_node n : parent.children(name))
        out.push_back(n);
    return out;
}

}  // namespace

// True for IDs that IsSafePackageId accepts; a refused ID is logged cut to its first 64
// characters.
bool AcceptedPackageId(const std::string& id) {
    if (tw::IsSafePackageId(id))
        return true;
    // The ID names the package's folder: one that could name another place is refused.
    g_log.Write(XmlLogError, "A package description names the package ID '" + id.substr(0, 64) +
                                 "', which is no valid ID; the package is not offered.");
    return false;
}

// Nested text is joined without separators and trimmed once: <A> x<B>y</B> </A> gives "xy".
std::string Text(const pugi::xml_node& node) {
    // Most elements hold one piece of text: no need to gather.
    std::string_view simple;
    if (SimpleText(node, &simple))
        return std::string(simple);
    std::string out;
    AppendText(node, out);
    return tw::Trim(out);
}

std::string ChildText(const pugi::xml_node& node, const char* name) {
    pugi::xml_node child = node.child(name);
    return child ? Text(child) : std::string();
}

// The index counts attributes from 0 in document order; when there are fewer attributes, value is
// left unchanged and false is returned.
bool AttributeText(const pugi::xml_node& node, size_t index, std::string* value) {
    size_t i = 0;
    for (pugi::xml_attribute a : node.attributes()) {
        if (i++ == index) {
            *value = a.value();
            return true;
        }
    }
    return false;
}

// The kinds are tried in this order over the whole document, so a document that contains both
// DRIVER and APPLICATION elements reads as a driver.
DescriptionKind KindOf(const pugi::xml_document& document) {
    if (FirstElement(document, "DRIVER"))
        return DescriptionKind::Driver;
    if (FirstElement(document, "HOTFIX"))
        return DescriptionKind::Hotfix;
    if (FirstElement(document, "APPLICATION"))
        return DescriptionKind::Application;
    return DescriptionKind::None;
}

// The header comes from the first DRIVER anywhere, but the INFDATA only from a DRIVER that is the
// document's top element. Otherwise root is empty, no entries are read and the result is still
// true.
bool ReadDriverDescription(const pugi::xml_document& document, const ReadContext& context,
                           const std::string& parent, const std::string& type,
                           const std::string& method, DriverDescription* d) {
    TRACE_FUNCTION_ARGS("CTarnwell::ExtractDriverPackageInfo",
                        "sPackageDependency: %s, sType: %s, sMethod: %s", parent.c_str(),
                        type.c_str(), method.c_str());
    *d = DriverDescription();
    d->parentPackage = parent;
    d->method = method;
    d->type = type;
    pugi::xml_node driver = FirstElement(document, "DRIVER");
    if (!driver)
        return false;
    ReadHeader(driver, kDriverHeader,
               {&d->name, &d->packageId, &d->setupFile, &d->setupParameter, &d->reboot, &d->crc});
    d->sha256 = ChildText(driver, "SHA256");  // optional, wherever it stands
    if (!AcceptedPackageId(d->packageId))
        return false;
    pugi::xml_node root = document.child("DRIVER");
    std::vector<pugi::xml_node> all = Children(root, "INFDATA");
    if (!WithinInfDataLimit(all))
        return false;
    const InfIndex index = IndexInfData(all);
    for (const pugi::xml_node& inf : all) {
        bool matched = false;
        // d->sequence takes the OS sequence of each matching InfData in turn, so the last match
        // wins; one failing InfData fails the whole description.
        if (!ReadInfData(inf, index, context, &d->infData, &d->sequence, &matched)) {
            TRACE_LEAVE("ret=%s", "false");
            return false;
        }
    }
    TRACE_LEAVE("ret=%s", "true");
    return true;
}

// The application must list this system's OS with a first attribute, which becomes the sequence
// unless a matching device dependency replaces it. Not being listed also sets notForThisSystem
// when that pointer is given.
bool ReadApplicationDescription(const pugi::xml_document& document, const ReadContext& context,
                                const std::string& parent, const std::string& type,
                                const std::string& method, CApplication* a) {
    TRACE_FUNCTION_ARGS("CTarnwell::ExtractApplicationPackageInfo",
                        "sPackageDependency: %s, sType: %s, sMethod: %s", parent.c_str(),
                        type.c_str(), method.c_str());
    *a = CApplication();
    a->m_sParentPackageID = parent;
    a->m_sMethod = method;
    a->m_sType = type;
    pugi::xml_node application = FirstElement(document, "APPLICATION");
    if (!application)
        return false;
    ReadHeader(application, kApplicationHeader,
               {&a->m_sName, &a->m_sPackageID, &a->m_sDescription, &a->m_sSetupFile,
                &a->m_sSetupParameter, &a->m_sReboot, &a->m_sReleaseDate, &a->m_sVersion,
                &a->m_sManufacturer, &a->m_sCRC, &a->m_sLanguage});
    a->m_sSha256 = ChildText(application, "SHA256");  // optional, wherever it stands
    if (!AcceptedPackageId(a->m_sPackageID))
        return false;
    pugi::xml_node root = document.child("APPLICATION");

    bool listed = false;
    std::string os = tw::ToLower(context.osShortName);
    for (pugi::xml_node systems : root.children("OPERATINGSYSTEMS")) {
        for (pugi::xml_node node : systems.children("OS")) {
            if (tw::ToLower(Text(node)) != os)
                continue;
            if (!AttributeText(node, 0, &a->m_sSequence))
                return false;
            listed = true;
            break;
        }
        if (listed)
            break;
    }
    if (!listed) {
        if (context.notForThisSystem)
            *context.notForThisSystem = true;
        return false;  // not offered on this system
    }

    // A REGKEY missing any of TYPE, KEY, KEYNAME or KEYVALUE is skipped.
    for (pugi::xml_node keys : root.child("DETECTINSTALL").children("REGKEYS")) {
        for (pugi::xml_node key : keys.children("REGKEY")) {
            pugi::xml_node t = key.child("TYPE"), k = key.child("KEY"), n = key.child("KEYNAME"),
                           v = key.child("KEYVALUE");
            if (!t || !k || !n || !v)
                continue;
            a->m_registryChecks.push_back(RegKeyCheck{Text(t), Text(k), Text(n), Text(v)});
        }
    }

    // Only the board fields WMI1, WMI2 and WMI3 filter the SYSTEM entries; with any other field
    // the INFDATA of every SYSTEM is read.
    bool filtered = context.boardField == "WMI1" || context.boardField == "WMI2" ||
                    context.boardField == "WMI3";
    if (filtered && context.boardValue.find('\'') != std::string::npos)
        return false;  // the query cannot be formed
    std::vector<pugi::xml_node> all;
    for (pugi::xml_node dependencies : root.children("DEPENDENCIES")) {
        for (pugi::xml_node system : dependencies.children("SYSTEM")) {
            bool fits = !filtered;
            // With a filter, a SYSTEM fits when any child named by the board field has text
            // exactly equal to the board value, case included.
            for (pugi::xml_node wmi : system.children(context.boardField.c_str()))
                fits = fits || Text(wmi) == context.boardValue;
            if (!fits)
                continue;
            for (pugi::xml_node inf : system.children("INFDATA"))
                all.push_back(inf);
        }
    }
    if (!WithinInfDataLimit(all))
        return false;
    const InfIndex index = IndexInfData(all);
    for (const pugi::xml_node& inf : all) {
        bool matched = false;
        std::string sequence;
        if (!ReadInfData(inf, index, context, &a->m_deviceDependencies, &sequence, &matched))
            return false;
        // The OS sequence of the last matching dependency replaces the one from the application's
        // own OS list.
        if (matched)
            a->m_sSequence = sequence;
    }
    TRACE_LEAVE("ret=%s", "true");
    return true;
}

// The PACKAGEID is the first one in document order whose parent is a HOTFIX element.
bool ReadHotfixPackageId(const pugi::xml_document& document, std::string* packageId) {
    if (!FirstElement(document, "HOTFIX"))
        return false;
    pugi::xml_node id = FirstElement(document, "PACKAGEID", "HOTFIX");
    if (!id)
        return false;
    *packageId = Text(id);
    return true;
}

}  // namespace tw::scan
