/*
 * Holds the texts of the exit codes and turns a code into what the process reports and what /E
 * prints. ExitCodeTable is the one source: ExitCodeMessage looks a code up in it,
 * ExitCodeTableText prints every row through WrapExitCodeLine, and ExitStatusFor narrows a code to
 * the width of a process exit status.
 */
#include "ExitCodes.h"

#include "StringUtil.h"

namespace {
constexpr size_t kWrapColumns = 78;
constexpr const char* kContinuationIndent = "\n       ";  // with the space at the break: 8
}  // namespace

const std::map<int, std::string>& ExitCodeTable() {
    // Built once, on the first call; being a std::map, it is walked in ascending code order, which
    // is the order /E prints.
    static const std::map<int, std::string> table = {
        {Code(ExitCode::Success), "Success."},
        {Code(ExitCode::SyntaxError), "Syntax error in command line."},
        {Code(ExitCode::ConfigMissing), "Configuration file \"config.ini\" not found."},
        {Code(ExitCode::UnsupportedOs), "Unsupported operating system."},
        {Code(ExitCode::UnsupportedSystem), "System not supported."},
        {Code(ExitCode::AlreadyRunning), "Tarnwell.exe or TWCMD.exe already running."},
        {Code(ExitCode::WindowsUpdateFailed), "Error while installing Windows Update."},
        {Code(ExitCode::DriverFailed), "Error while installing driver."},
        {Code(ExitCode::NotElevated), "Tarnwell requires administrator rights."},
        {Code(ExitCode::ApplicationFailed), "Error while installing application."},
        {Code(ExitCode::InstallFailed), "Install error, see output for details."},
        {Code(ExitCode::WrongPackageIds),
         "Wrong package ID(s) or BIOS package. Use '/LIST' to get the package ID(s)."},
        {Code(ExitCode::NoInternet), "No internet connection available."},
        {Code(ExitCode::NoWebService), "No connection to web service."},
        {Code(ExitCode::WebServiceDisabled),
         "Web service currently not enabled. Please retry later."},
        {Code(ExitCode::SystemNotInRepository), "System not supported by Veyra driver repository."},
        {Code(ExitCode::OsNotInRepository),
         "Operating system for this system is not supported by Veyra driver repository."},
        {Code(ExitCode::CatalogDownloadFailed),
         "Download of main catalog file not possible. Please retry later."},
        {Code(ExitCode::CatalogOpenFailed), "Opening main catalog failed."},
        {Code(ExitCode::SystemNotInCatalog), "System not found in main catalog."},
        {Code(ExitCode::OutOfDate),
         "The Tarnwell version is out of date. Set SELFUPDATE=\"1\" in config.ini or add /AU "
         "parameter to "
         "allow update of TWCMD.exe."},
        {Code(ExitCode::SelfUpdated),
         "The Tarnwell version was out of date. Update of TWCMD.exe was successful."},
        {Code(ExitCode::SelfUpdateFailed),
         "The Tarnwell version is out of date. Update of TWCMD.exe failed."},
        {Code(ExitCode::WebUpdateDisabled),
         "Web update disabled. Please enable in CONFIG.ini (WEBUPDATE=\"1\")."},
        {Code(ExitCode::WebUpdateOnlyForMaker), "Web update only works with systems from Veyra."},
        {Code(ExitCode::DownloadDenied), "Download denied due to legal requirements."},
        {Code(ExitCode::Cancelled), "Canceled action by CTRL event."},
        {Code(ExitCode::RebootRequired), "Success. Reboot required."},
        {Code(ExitCode::BatteryTooLow),
         "The remaining battery capacity is too low. Please charge the battery or add /IBAT "
         "parameter to "
         "ignore the battery capacity."},
    };
    return table;
}

int ExitStatusFor(int code, int statusBits) {
    // statusBits is tested first so that 1 << statusBits is never evaluated with a shift of 31 or
    // more, which would overflow int; a code that already fits, such as 200 with 8 bits, is
    // returned as it is.
    if (statusBits >= 31 || (code >= 0 && code < (1 << statusBits)))
        return code;
    static constexpr int kBatteryTooLowStatus = 25;
    if (code == Code(ExitCode::BatteryTooLow))
        return kBatteryTooLowStatus;
    // With 8 bits, 300 & 255 is 44; a negative code is masked the same way, so -1 gives 255.
    return code & ((1 << statusBits) - 1);
}

std::string ExitCodeMessage(int code) {
    auto it = ExitCodeTable().find(code);
    // A code with no row gives an empty string.
    return it == ExitCodeTable().end() ? std::string() : it->second;
}

std::string WrapExitCodeLine(const std::string& text) {
    std::string line = text;
    size_t pos = 0;
    // Wraps for as long as 78 or more characters remain from pos.
    while (pos + (kWrapColumns - 1) < line.size()) {
        std::string window = line.substr(pos, kWrapColumns);
        size_t offset = window.find_last_of(' ');
        // The break falls before the last space in the 78-character window, so that space follows
        // the inserted indent. Offset 0 is refused because after a break the window starts on that
        // carried space, and breaking there again would never advance. With no usable space, the
        // cut falls after 77 characters.
        size_t breakAt =
            offset != std::string::npos && offset > 0 ? pos + offset : pos + kWrapColumns - 1;
        line.insert(breakAt, kContinuationIndent);
        // Skips the eight inserted characters, so pos lands on the character that stood at
        // breakAt.
        pos = breakAt + 8;
    }
    return line;
}

std::string ExitCodeTableText() {
    std::string out = "TWCMD Errorlevels\n";
    for (const auto& [code, message] : ExitCodeTable()) {
        // %5i plus three spaces puts each message at column 8, the width of the continuation
        // indent, so wrapped text lines up under the message.
        out += WrapExitCodeLine(tw::Format("%5i   %s", code, message.c_str())) + "\n";
    }
    out += "\n";
    return out;
}
