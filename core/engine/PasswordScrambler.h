#pragma once
// The reversible, keyless scrambling that keeps passwords in config.ini out of plain sight: the
// bytes are shifted, read as one base-256 number, written in base 90 over a printable alphabet,
// and the shift is appended. It hides a password from a glance, not from an attacker.
#include <string>

#include "CoreApi.h"

namespace tw {

// `shift` from 0 to 89; passwords are at most 255 bytes.
std::string ScramblePassword(const std::string& password, int shift);
std::string ScramblePassword(const std::string& password);  // a random shift
std::string UnscramblePassword(const std::string& scrambled);

}  // namespace tw
