#pragma once
// The results of a twcmd run: the exit codes scripts test, and the texts /E prints for them.
#include <map>
#include <string>

enum class ExitCode : int {
    Success = 0,
    SyntaxError = 1,
    ConfigMissing = 3,
    UnsupportedOs = 4,
    UnsupportedSystem = 5,
    AlreadyRunning = 6,
    WindowsUpdateFailed = 10,
    DriverFailed = 20,
    NotElevated = 22,
    ApplicationFailed = 30,
    InstallFailed = 40,
    WrongPackageIds = 50,
    NoInternet = 100,
    NoWebService = 110,
    WebServiceDisabled = 120,
    SystemNotInRepository = 130,
    OsNotInRepository = 131,
    CatalogDownloadFailed = 140,
    CatalogOpenFailed = 141,
    SystemNotInCatalog = 142,
    OutOfDate = 150,
    SelfUpdated = 155,
    SelfUpdateFailed = 157,
    WebUpdateDisabled = 160,
    WebUpdateOnlyForMaker = 161,
    DownloadDenied = 170,
    Cancelled = 200,
    RebootRequired = 300,
    BatteryTooLow = 1025,
};

constexpr int Code(ExitCode code) {
    return static_cast<int>(code);
}

// Exit code to message, ascending.
const std::map<int, std::string>& ExitCodeTable();
std::string ExitCodeMessage(int code);

// The process exit status of a code where exit statuses are narrower than the codes: codes that
// do not fit keep their low bits (300 is 44), except 1025, whose low bits (1) would read as a
// syntax error: it is 25.
int ExitStatusFor(int code, int statusBits);

// The text /E prints.
std::string ExitCodeTableText();
// One "%5i   %s" line wrapped at 78 columns with continuation lines indented by 8.
std::string WrapExitCodeLine(const std::string& line);
