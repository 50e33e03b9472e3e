#pragma once
// Boards that must be switched off, not restarted, after a BIOS flash while their BIOS is older
// than the date given.
namespace tw::bios {

inline constexpr const char* kShutdownBoardsBiosDate = "20160202";
inline constexpr const char* kShutdownBoards[] = {
    "VB-3110A", "VB-3120A", "VB-3130A", "VB-3140A", "VB-3210A", "VB-3220A",
    "VB-3230A", "VB-3240A", "VB-4110A", "VB-4130A", "VB-4140A", "VB-4210A",
    "VB-4220A", "VB-4230A", "VB-4240A", "VB-5110A", "VB-5120A",
};

}  // namespace tw::bios
