#pragma once
// Running a setup program to its end.
#include <cstdint>
#include <string>

#include "CoreApi.h"

class CInstallation {
public:
    // Starts "program parameters" from the program's folder and waits until it ends, at most
    // `timeoutSeconds` (0: without a limit; a program still running then is ended and the
    // result is false); then lets the system settle for `settleSeconds`. True when the program
    // was started and its end observed; its exit code is not judged here but handed back.
    static bool InstallAndWait(const std::string& sProgram, const std::string& sParameters,
                               int settleSeconds = 20, uint32_t* pExitCode = nullptr,
                               int timeoutSeconds = 0);
};
