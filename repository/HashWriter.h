#pragma once
// Writes the SHA-256 of each package's file into its description: the DRIVER's or
// APPLICATION's <SHA256> (after its CRC), an update's <SHA256> after each <FILE>. Only that
// element's text changes; every other byte of the file stays, and each file is replaced whole.
#include <string>
#include <vector>

#include "RepositoryCheck.h"

namespace tw::repo {

struct HashResult {
    bool readable = true;
    std::string why;
    int written = 0;            // descriptions changed
    std::vector<Fault> faults;  // files that could not be hashed or written
};

HashResult WriteHashes(const std::string& root);

// The description text with the value set for the element after `anchorEnd` (the offset just
// past the anchor element): an existing <SHA256> there is replaced, else one is inserted on a
// line of its own with the anchor's indentation. Exposed for tests.
std::string WithSha256(const std::string& text, size_t anchorEnd, const std::string& value);

}  // namespace tw::repo
