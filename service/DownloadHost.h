#pragma once
// The download host: the repository's files by their path, with HEAD, GET and byte ranges.
#include <httplib.h>

#include "Options.h"

namespace twservice {

void AddDownloadHost(httplib::Server& server, Options& options);

// The file below `root` that a request path names, or empty when it names none or would leave
// the folder.
std::string ResolveFile(const std::string& root, const std::string& requestPath);

}  // namespace twservice
