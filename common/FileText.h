#pragma once
// A file's bytes read whole, and a file replaced whole.
#include <string>

namespace tw {

// False when the file cannot be opened or read.
bool ReadWholeFile(const std::string& path, std::string* bytes);

// Writes the bytes beside the file under a name of this writer's own and renames them into
// place: a reader sees the old file or the new one, never a part, and two writers at once never
// share (and empty) one temporary file.
bool ReplaceWholeFile(const std::string& path, const std::string& bytes);

}  // namespace tw
