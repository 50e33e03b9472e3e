#pragma once
// Why a package of this model's catalog is not offered on this machine.
#include <string>

#include "model/PackageEx.h"

enum class eVerdict {
    InstalledCurrent,    // the machine has this version
    OlderThanInstalled,  // the machine has a newer one
    NotForThisSystem,    // no part of it is for this operating system
    NotForThisLanguage,  // it is for another language
    NoDevice,            // no present device reports its IDs
    BlockedByHistory,    // the install history holds it back
    FileMissing,         // its file is in none of the package folders
    ReplacedByNewer,     // a newer or better-matching package takes its device
    DescriptionMissing,  // the catalog names a description file that is not there
    DescriptionRefused,  // its description cannot be read or is refused
    NotNeeded,           // a Windows update the machine does not need
};

struct PackageVerdict {
    std::string packageId;
    bool kindKnown = false;  // not when its description could not be read
    ePackageType kind = PackageDriver;
    std::string description, version, date;
    eVerdict verdict = eVerdict::DescriptionRefused;
    std::string detail;  // what the scan found, in a sentence
};
