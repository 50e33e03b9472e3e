#pragma once
// The maker's boards with the lowest BIOS version each may be updated from while secure update
// is active: board ID, then major version, a point and a two-digit minor version.
#include <utility>

namespace tw::bios {

inline constexpr std::pair<const char*, const char*> kMinimalBiosVersions[] = {
    {"VB-3110", "1.00"}, {"VB-3120", "1.02"}, {"VB-3130", "1.04"}, {"VB-3140", "1.06"},
    {"VB-3210", "1.08"}, {"VB-3220", "1.10"}, {"VB-3230", "1.12"}, {"VB-3240", "1.14"},
    {"VB-4110", "1.16"}, {"VB-4120", "1.18"}, {"VB-4130", "1.20"}, {"VB-4140", "1.22"},
    {"VB-4210", "1.24"}, {"VB-4220", "1.26"}, {"VB-4230", "1.28"}, {"VB-4240", "1.30"},
    {"VB-5110", "1.32"}, {"VB-5120", "1.34"}, {"VB-5130", "1.36"}, {"VB-5140", "1.38"},
    {"VB-5210", "1.40"}, {"VB-5220", "1.42"}, {"VB-5230", "1.44"}, {"VB-5240", "1.46"},
    {"VN-6110", "1.48"}, {"VN-6120", "1.50"}, {"VN-6130", "1.52"}, {"VN-6140", "1.54"},
    {"VN-6210", "1.56"}, {"VN-6220", "1.58"}, {"VN-6230", "2.00"}, {"VN-6240", "2.02"},
    {"VN-7110", "2.04"}, {"VN-7120", "2.05"}, {"VN-7130", "2.06"}, {"VN-7140", "2.08"},
};

}  // namespace tw::bios
