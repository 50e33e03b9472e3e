/*
 * Answers the SOAP requests of the catalog and session endpoints on an httplib server.
 * ParseSoapCall turns a request body into a function name and parameter map, a handler picks the
 * result from the shared Options, and SoapAnswer wraps it in a response envelope. Catalog results
 * come from Options values, the main catalog file, the repository's bios folder and the prepared
 * catalog zip. Options fields such as serviceException, failingCall, downloadDenied and
 * hangReports turn answers into faults, refusals or long pauses.
 */
#include "CatalogService.h"

#include <fstream>
#include <sstream>

#include <pugixml.hpp>

#include "CatalogZip.h"

namespace twservice {
namespace {

// Drops a namespace prefix: "soap:Body" gives "Body", and a name without a colon comes back
// unchanged.
std::string LocalName(const char* name) {
    std::string n = name;
    size_t colon = n.find(':');
    return colon == std::string::npos ? n : n.substr(colon + 1);
}

// Escapes only &, < and > for element text, so a result holding XML, such as a BIOS offer, reaches
// the client as text inside the Result element.
std::string Escape(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

}  // namespace

// Only the first Body element directly under the root counts. Its first element child names the
// function, and that element's element children are the parameters. A later parameter with the
// same local name replaces an earlier one.
bool ParseSoapCall(const std::string& body, SoapCall* call) {
    pugi::xml_document doc;
    if (!doc.load_buffer(body.data(), body.size()))
        return false;
    pugi::xml_node envelope = doc.document_element();
    if (LocalName(envelope.name()) != "Envelope")
        return false;
    for (pugi::xml_node part : envelope.children()) {
        if (part.type() != pugi::node_element || LocalName(part.name()) != "Body")
            continue;
        pugi::xml_node function =
            part.find_child([](pugi::xml_node n) { return n.type() == pugi::node_element; });
        if (!function)
            return false;
        call->function = LocalName(function.name());
        for (pugi::xml_node p : function.children()) {
            if (p.type() != pugi::node_element)
                continue;
            // A value may span several sections (one holding "]]>" is split in two).
            std::string value;
            // Values of all child nodes are joined, so text and CDATA parts form one value.
            for (pugi::xml_node part : p.children())
                value += part.value();
            call->parameters[LocalName(p.name())] = value;
        }
        return true;
    }
    return false;
}

// For function "CF5" and result "1.2" the body holds <CF5Response
// xmlns=kNamespace><CF5Result>1.2</CF5Result></CF5Response>. The function name goes in as it is;
// only the result is escaped.
std::string SoapAnswer(const std::string& function, const std::string& result) {
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>"
           "<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\">"
           "<soap:Body><" +
           function + "Response xmlns=\"" + kNamespace + "\"><" + function + "Result>" +
           Escape(result) + "</" + function + "Result></" + function +
           "Response></soap:Body></soap:Envelope>";
}

// The marketing name of the model whose board the catalog lists, or empty.
std::string SystemName(const Options& options, const std::string& board) {
    // The catalog file is read again on every call, and a missing or unparsable one gives an empty
    // name. The first SYSTEM with a WMI1, WMI2 or WMI3 equal to the board wins.
    pugi::xml_document doc;
    if (!doc.load_file((options.catalogFolder + "/twmain.xml").c_str()))
        return {};
    for (pugi::xml_node system : doc.child("TARNWELL").child("SYSTEMS").children("SYSTEM")) {
        for (const char* field : {"WMI1", "WMI2", "WMI3"}) {
            if (board == system.child_value(field))
                return system.child_value("MARKETINGNAME");
        }
    }
    return {};
}

// "@DOWNLOAD@" in a text becomes the download host's address.
std::string WithDownloadBase(std::string text, const Options& options) {
    // Each "@DOWNLOAD@" (10 characters) is replaced, and the next search starts where the
    // replacement begins.
    for (size_t at = text.find("@DOWNLOAD@"); at != std::string::npos;
         at = text.find("@DOWNLOAD@", at)) {
        text.replace(at, 10, options.downloadBase);
    }
    return text;
}

// The BIOS offer for a board: bios/<board>.xml of the repository, with "@DOWNLOAD@" standing
// for the download host's address; an empty package list without one.
std::string BiosOffer(const Options& options, const std::string& board) {
    // A board containing '/', '\\' or '.' is refused, so the name stays one file directly in
    // bios/, with ".xml" added here.
    if (board.empty() || board.find_first_of("/\\.") != std::string::npos)
        return "<BIOSPackages/>";
    std::ifstream in(options.repository + "/bios/" + board + ".xml", std::ios::binary);
    if (!in)
        return "<BIOSPackages/>";
    std::ostringstream text;
    text << in.rdbuf();
    return WithDownloadBase(text.str(), options);
}

void AddSessionService(httplib::Server& server, Options& options) {
    server.Post(kSessionPath, [&options](const httplib::Request& req, httplib::Response& res) {
        SoapCall call;
        // Session calls get a bare 500 without a body when a service exception is set or the body
        // cannot be read.
        if (!options.serviceException.empty() || !ParseSoapCall(req.body, &call)) {
            res.status = 500;
            return;
        }
        if (call.function != "TWWS1" && call.function != "TWWS2") {
            res.status = 500;
            return;
        }
        // With hangReports set, a TWWS2 call is held for up to 24 hours (86,400,000 ms) unless the
        // service is stopping. It is then answered 503 and never recorded.
        if (options.hangReports && call.function == "TWWS2") {
            PauseUnlessStopping(options, 24 * 3600 * 1000);
            res.status = 503;
            return;
        }
        // Only calls that reach here are recorded, and each answer carries an empty result.
        options.sessions.Add(call.function, call.parameters);
        res.set_content(SoapAnswer(call.function, ""), "text/xml; charset=utf-8");
    });
}

void AddCatalogService(httplib::Server& server, Options& options) {
    server.Post(kCatalogPath, [&options](const httplib::Request& req, httplib::Response& res) {
        SoapCall call;
        // A set exception name X gives the fault string
        // "Tarnwell.WebService.Exceptions.XException: refused". This is checked before the body is
        // even parsed.
        if (!options.serviceException.empty()) {
            res.status = 500;
            res.set_content(
                "<soap:Envelope><soap:Body><soap:Fault><faultstring>Tarnwell.WebService."
                "Exceptions." +
                    options.serviceException +
                    "Exception: refused</faultstring></soap:Fault></soap:Body></soap:Envelope>",
                "text/xml");
            return;
        }
        if (!ParseSoapCall(req.body, &call)) {
            res.status = 400;
            res.set_content("not a SOAP request", "text/plain");
            return;
        }
        std::string result;
        const std::string& f = call.function;
        // The function named by failingCall gets a generic SOAP fault before any known function is
        // handled.
        if (f == options.failingCall) {
            res.status = 500;
            res.set_content(
                "<soap:Envelope><soap:Body><soap:Fault><faultstring>failed on request"
                "</faultstring></soap:Fault></soap:Body></soap:Envelope>",
                "text/xml");
            return;
        }
        if (f == "CF4") {
            // disabled wins over downloadDenied: with both set the result is "false".
            result = options.disabled         ? "false"
                     : options.downloadDenied ? "downloaddenied"
                                              : "true";
        } else if (f == "CF5") {
            result = options.newestVersion;
        } else if (f == "CF6") {
            result = WithDownloadBase(options.instantUrl, options);
        } else if (f == "CF8") {
            result = options.versionBlocked ? "true" : "false";
        } else if (f == "DLS") {
            result = WithDownloadBase(options.setupUrl, options);
        } else if (f == "HEL") {
            result = options.heLog ? "true" : "false";
        } else if (f == "CF1") {
            result = SystemName(options, call.parameters["p1"]);
            // A found name gets three tabs in front inside the wrapper; an unknown board leaves
            // the result empty.
            if (!result.empty())
                result = "<SYSTEM_WEBSERVICE>\t\t\t" + result + "</SYSTEM_WEBSERVICE>";
        } else if (f == "CF2Z") {
            // The client sends its cached catalog's MD5 as p3. If it equals the current zip's
            // lower-case hex MD5, the result stays empty; otherwise the whole zip comes back in
            // Base64. With downloadDenied the result is always empty.
            if (options.downloadDenied) {
                result.clear();
            } else if (call.parameters["p3"] != options.catalog.md5) {
                result = Base64(options.catalog.bytes);  // the client's copy is not current
            }
        } else if (f == "DFv3") {
            result = options.downloadDenied ? "downloaddenied"
                                            : BiosOffer(options, call.parameters["p1"]);
        } else {
            // Any other function gets a 500 fault naming it, escaped because the name comes from
            // the request.
            res.status = 500;
            res.set_content(
                "<soap:Envelope><soap:Body><soap:Fault><faultstring>Tarnwell.WebService."
                "Exceptions.InvalidParameterException: unknown function " +
                    Escape(f) + "</faultstring></soap:Fault></soap:Body></soap:Envelope>",
                "text/xml");
            return;
        }
        res.set_content(SoapAnswer(f, result), "text/xml; charset=utf-8");
    });
}

}  // namespace twservice
