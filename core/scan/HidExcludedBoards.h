#pragma once
// Boards (mostly notebooks) whose HID devices the driver scan leaves alone: their input devices
// come with the system image and must not be replaced by generic packages.
namespace tw::scan {

inline constexpr const char* kHidExcludedBoards[] = {
    "VB-N1410", "VB-N1420", "VB-N1430", "VB-N1510", "VB-N1520", "VB-N1530", "VB-N1540",
    "VB-T2100", "VB-T2110", "VB-T2120", "VB-C3010", "VB-C3020", "VB-C3030",
};

}  // namespace tw::scan
