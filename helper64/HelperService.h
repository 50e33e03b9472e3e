#pragma once
// The helper's requests: one command line in, one reply out.
#include <string>
#include <vector>

namespace tw::helper {

// Splits a request into its tokens: quoted runs (without their quotes) and runs of non-blanks;
// stray quotes and blanks at either end are cleaned off and empty tokens dropped.
std::vector<std::string> Tokenize(const std::string& request);

// Carries out one request; `exit` tells that the service should end after the reply.
std::string HandleRequest(const std::string& request, bool* exit);

}  // namespace tw::helper
