#pragma once
// The questions asked of the machine before a run: operating system, maker, notebook, power,
// BitLocker.
#include "public/EngineTypes.h"

namespace tw::machine {

// Windows before 5.1 is not supported; the system is logged either way.
bool IsSupportedOSVersion();
bool IsNotebook();
eACStatus CheckNotebookCondition();
// The board's or the computer's maker is this product's.
bool IsSupportedBaseBoard();
bool IsSupportedComputerSystem();
bool IsBitLockerActive();

}  // namespace tw::machine
