#include "CatalogService.h"

#include <pugixml.hpp>

namespace twservice {
namespace {

std::string LocalName(const char* name) {
    std::string n = name;
    size_t colon = n.find(':');
    return colon == std::string::npos ? n : n.substr(colon + 1);
}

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
            if (p.type() == pugi::node_element)
                call->parameters[LocalName(p.name())] = p.text().get();
        }
        return true;
    }
    return false;
}

std::string SoapAnswer(const std::string& function, const std::string& result) {
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>"
           "<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\">"
           "<soap:Body><" +
           function + "Response xmlns=\"" + kNamespace + "\"><" + function + "Result>" +
           Escape(result) + "</" + function + "Result></" + function +
           "Response></soap:Body></soap:Envelope>";
}

void AddCatalogService(httplib::Server& server, Options& options) {
    server.Post(kCatalogPath, [&options](const httplib::Request& req, httplib::Response& res) {
        SoapCall call;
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
        if (f == "CF4") {
            result = options.disabled         ? "false"
                     : options.downloadDenied ? "downloaddenied"
                                              : "true";
        } else if (f == "CF5") {
            result = options.newestVersion;
        } else if (f == "CF6") {
            result = options.instantUrl;
        } else if (f == "CF8") {
            result = options.versionBlocked ? "true" : "false";
        } else if (f == "DLS") {
            result = options.setupUrl;
        } else if (f == "HEL") {
            result = options.heLog ? "true" : "false";
        } else {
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
