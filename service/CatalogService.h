#pragma once
// The SOAP services: the catalog service and the session service.
#include <map>
#include <string>

#include <httplib.h>

#include "Options.h"

namespace twservice {

constexpr const char* kCatalogPath = "/Tarnwell/Tarnwell.asmx";
constexpr const char* kSessionPath = "/Tarnwell/TarnwellSession.asmx";
constexpr const char* kNamespace = "https://www.veyra.example/tarnwell/v4.0";

struct SoapCall {
    std::string function;
    std::map<std::string, std::string> parameters;
};

// Reads a request: the first element inside the envelope's body names the function, its child
// elements are the parameters. False when the text is no such envelope.
bool ParseSoapCall(const std::string& body, SoapCall* call);
// The answer envelope carrying `result` as <F>Result</F>Result>.
std::string SoapAnswer(const std::string& function, const std::string& result);

void AddCatalogService(httplib::Server& server, Options& options);
void AddSessionService(httplib::Server& server, Options& options);

}  // namespace twservice
