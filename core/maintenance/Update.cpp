/*
 * Runs the product's self-update across three process starts. Update downloads the new version
 * into a fresh temporary folder named "Tarnwell" plus eight hex digits. In instant mode it
 * extracts the archive there and starts the new front end with "/install=" and the application
 * directory; otherwise it starts the downloaded file itself. Install copies the product files into
 * that directory, or a fallback folder, then starts the installed front end with
 * "/cleanupInstall=" and the temporary folder. CleanUpInstall removes that folder and the
 * update.lock marker. CancelUpdate shares m_bCancelled and m_bDownloading with a running Update.
 */
#include "public/Update.h"

#include <cctype>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>

#include "RegKey.h"
#include "StringUtil.h"
#include "Trace.h"
#include "Utf8Path.h"
#include "engine/RunState.h"
#include "model/DownloadPackage.h"
#include "platform/CommandLineText.h"
#include "platform/Platform.h"
#include "public/FileOperation.h"
#include "public/Support.h"
#include "public/Tarnwell.h"
#include "web/HttpDownload.h"
#include "web/WebClient.h"

namespace fs = std::filesystem;

namespace {

// Marker in the application directory: only an instant Update writes it, and CleanUpInstall
// removes it.
constexpr const char* kUpdateLock = "update.lock";
constexpr const char* kProbeName = "8D6B084C-13E5-4796-BE82-C00DA930BCA4";
// Install skips exactly this switch's 9 characters of its command line, and CleanUpInstall skips
// the 16 of kCleanUpSwitch.
constexpr const char* kInstallSwitch = "/install=";
constexpr const char* kCleanUpSwitch = "/cleanupInstall=";
constexpr const char* kShellFoldersKey =
    "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
// How long CanWrite waits after creating the probe file before removing it.
constexpr uint32_t kProbeWaitMs = 500;

tw::port::Platform& Port() {
    return tw::port::Platform::Get();
}

// The program of the front end that runs, in `folder`.
std::string FrontEndProgram(const std::string& folder) {
    return folder + (CTarnwell::Instance().GetTarnwellExecutableType() == ExecutableGui
                         ? "/Tarnwell"
                         : "/twcmd");
}

// Strips every leading and trailing double quote but keeps inner ones, e.g. "\"a b\"" gives a b.
std::string Unquoted(std::string text) {
    while (!text.empty() && text.front() == '"')
        text.erase(0, 1);
    while (!text.empty() && text.back() == '"')
        text.pop_back();
    return text;
}

// The program is quoted but the arguments are appended as given, so callers quote paths inside
// them; the result depends only on whether a process handle comes back.
bool StartProgram(const std::string& program, const std::string& arguments) {
    long error = 0;
    std::string commandLine = tw::port::QuoteArgument(program);
    if (!arguments.empty())
        commandLine += " " + arguments;
    TRACE_RECORD("CUpdate", "Internal", tw::trace::kInfo, "", "Call: %s", commandLine.c_str());
    return Port().processes().Start(commandLine, false, &error) != nullptr;
}

// Truncates any earlier marker and writes two lines: a "yyyy-mm-dd hh:mm:ss" timestamp from local
// time and the running product version.
void CreateUpdateLock(const std::string& folder) {
    tw::port::LocalTime t = Port().systemInfo().Now();
    std::ofstream out(tw::FsPath(folder + "/" + kUpdateLock), std::ios::binary | std::ios::trunc);
    out << tw::Format("%04d-%02d-%02d %02d:%02d:%02d\n", t.year, t.month, t.day, t.hour, t.minute,
                      t.second)
        << "Current Tarnwell version: " << CSupport().GetProductVersionString() << "\n";
}

// Neither a missing marker nor a failed removal reaches the caller; both are only traced, the
// second with its error code.
void RemoveUpdateLock(const std::string& folder) {
    const std::string file = folder + "/" + kUpdateLock;
    std::error_code ec;
    if (!fs::exists(tw::FsPath(file), ec)) {
        TRACE_RECORD("RemoveUpdateLock", "Internal", tw::trace::kVerbose,
                     "UpdateLock file was not found.", "FileName: %s", file.c_str());
    } else if (!fs::remove(tw::FsPath(file), ec)) {
        TRACE_RECORD("RemoveUpdateLock", "Internal", tw::trace::kError,
                     "UpdateLock file could not be deleted.", "Filename: %s, Error: %d",
                     file.c_str(), ec.value());
    }
}

// Whether files can be made in `folder`: the probe file is made and removed again.
bool CanWrite(const std::string& folder) {
    const std::string probe = folder + "/" + kProbeName;
    {
        // The inner scope closes the stream before the wait and removal, so the file is not still
        // open.
        std::ofstream out(tw::FsPath(probe), std::ios::binary | std::ios::trunc);
        if (!out)
            return false;
    }
    Port().systemInfo().Sleep(kProbeWaitMs);
    std::error_code ec;
    fs::remove(tw::FsPath(probe), ec);
    return true;
}

// Replaces `target` with a copy of `source` through a new file and a rename, so that a program
// still running from the old file keeps its own and the new one is complete or absent.
bool ReplaceFile(const std::string& sourceText, const std::string& targetText) {
    // The temporary copy sits beside the target as target + ".new", so the rename stays within one
    // folder.
    const fs::path source = tw::FsPath(sourceText), target = tw::FsPath(targetText);
    std::error_code ec;
    fs::path temporary = tw::FsPath(targetText + ".new");
    if (!tw::CopyFileReplacing(source, temporary, ec))
        return false;
    // Copies the source's permission bits, so a program file stays executable after the
    // replacement.
    fs::permissions(temporary, fs::status(source, ec).permissions(), ec);
    fs::rename(temporary, target, ec);
    // On a failed rename the partial copy is removed and the old target is left untouched.
    if (ec) {
        fs::remove(temporary, ec);
        return false;
    }
    return true;
}

}  // namespace

// The product's files as this platform names them (programs without ".exe", the core library
// as a shared object).
const char* const CUpdate::kProductFiles[] = {
    "config.ini",
    "Tarnwell",
    "Tarnwell_LIESMICH.txt",
    "Tarnwell_README.txt",
    "libTarnwellCore.so",
    "twcmd",
    "twcmd_README.txt",
    "TarnwellCore64",
    "License_de.txt",
    "License_en.txt",
    "Nutzungsbestimmungen.txt",
    "TermsAndConditions.txt",
    "TermsAndConditions.FR.txt",
    "TermsAndConditions.ES.txt",
    "TermsAndConditions.IT.txt",
};

// Accepts exactly "Tarnwell" followed by eight hex digits, e.g. "Tarnwell1a2b3c4d"; a name of 15
// or 17 characters, or one with a 'g' among the digits, is refused.
bool CUpdate::IsUpdateFolderName(const std::string& sName) {
    if (sName.size() != 16 || sName.rfind("Tarnwell", 0) != 0)
        return false;
    for (size_t i = 8; i < sName.size(); ++i) {
        if (!std::isxdigit(static_cast<unsigned char>(sName[i])))
            return false;
    }
    return true;
}

std::string CUpdate::CreateTempDirectory() {
    std::string temp;
    if (!Port().shell().ExpandEnvironmentStrings("%TEMP%", &temp))
        return {};
    std::srand(static_cast<unsigned>(std::time(nullptr)));
    // Each value is masked to 15 bits, so "%04x" always gives four digits and the folder name
    // always passes IsUpdateFolderName.
    unsigned first = static_cast<unsigned>(std::rand()) & 0x7FFF;
    unsigned second = static_cast<unsigned>(std::rand()) & 0x7FFF;
    std::string folder =
        Port().shell().ToNativePath(temp) + tw::Format("/Tarnwell%04x%04x", second, first);
    TRACE_RECORD("CUpdate::CreateTempDirectory", "Internal", tw::trace::kVerbose,
                 "CreateTempDirectory", "%s", folder.c_str());
    std::error_code ec;
    fs::create_directories(tw::FsPath(folder), ec);
    // A folder that already exists is not an error; only a path that is still not a directory
    // afterwards fails.
    if (ec && !fs::is_directory(tw::FsPath(folder), ec)) {
        TRACE_RECORD("CUpdate::CreateTempDirectory", "Internal", tw::trace::kError,
                     "Error creating temp directory", "%d", ec.value());
        return {};
    }
    return folder;
}

bool CUpdate::Update(bool bInstant) {
    TRACE_FUNCTION_ARGS("CUpdate::Update", "bInstant=%s", bInstant ? "true" : "false");
    CTarnwell& engine = CTarnwell::Instance();
    const std::string dir = CTarnwell::GetApplicationDirectory();
    // Only instant mode writes the marker, and it is written before the temporary folder exists.
    if (bInstant)
        CreateUpdateLock(dir);
    const std::string temp = CreateTempDirectory();
    if (temp.empty())
        return false;
    // A failed attempt leaves nothing behind but the marker, which nothing reads.
    auto fail = [&] {
        CFileOperation::DeleteDirectory(temp);
        return false;
    };
    const std::string url =
        bInstant ? engine.GetTarnwellInstantUrl() : engine.GetTarnwellSetupUrl();
    // The saved file takes the URL's last segment, e.g. ".../setup/Tarnwell.zip" gives
    // Tarnwell.zip; a URL with no slash is used whole.
    const size_t slash = url.find_last_of('/');
    const std::string file = slash == std::string::npos ? url : url.substr(slash + 1);
    const std::string target = temp + "/" + file;

    engine.SendStatusMessage(Update_ConnectingDownloadServer);
    // The new version is code that will run: the download's transfer check accepts it only
    // over verified HTTPS, as no check value comes with it.
    CHttpDownload::DownloadList list;
    list.push_back(std::make_unique<CDownloadPackage>("Tarnwell", url, target));
    {
        CHttpDownload download(engine.RunState(), CWebClient::Active(), list);
        // While this flag is set, CancelUpdate also stops the running transfer; it is cleared once
        // StartDownload returns.
        m_bDownloading = true;
        // With an empty URL nothing is fetched, and the check below reports the download as
        // failed.
        if (!m_bCancelled && !url.empty())
            download.StartDownload(true);
        m_bDownloading = false;
    }
    // A cancellation is checked before the download status, so a cancelled update sends no failure
    // message.
    if (m_bCancelled)
        return fail();
    if (url.empty() || list[0]->DownloadStatus != 1) {
        engine.SendStatusMessage(Update_DownloadFailed);
        return fail();
    }
    std::string program = target, arguments;
    if (bInstant) {
        engine.SendStatusMessage(Update_StartingExtraction);
        // The extraction counts as failed unless the front end program of the running executable
        // type is present in the temporary folder.
        if (!engine.ExtractZip(target, temp) ||
            !fs::is_regular_file(tw::FsPath(FrontEndProgram(temp)))) {
            engine.SendStatusMessage(Update_ExtractionFailed);
            return fail();
        }
        if (m_bCancelled)
            return fail();
        engine.SendStatusMessage(Update_Restarting_Tarnwell);
        program = FrontEndProgram(temp);
        // The new front end runs from the temporary folder and is given the quoted application
        // directory to install into; in non-instant mode the downloaded file starts with no
        // arguments.
        arguments = kInstallSwitch + tw::port::QuoteArgument(dir);
        TRACE_INTERNAL(tw::trace::kInfo, "Starting new version in temp.", "Call: %s %s",
                       program.c_str(), arguments.c_str());
    }
    return StartProgram(program, arguments);
}

bool CUpdate::Install(const std::string& sCommandLine) {
    TRACE_FUNCTION("CUpdate::Install");
    TRACE_INTERNAL(tw::trace::kVerbose, "", "sCommandLine: %s", sCommandLine.c_str());
    CTarnwell& engine = CTarnwell::Instance();
    const std::string wanted = Port().shell().ToNativePath(
        Unquoted(sCommandLine.size() > 9 ? sCommandLine.substr(9) : ""));
    std::string folder = wanted;
    // The fallback is "%ProgramFiles%/Veyra/Tarnwell Instant", or "Tarnwell Instant" under the
    // extraction path when the variable cannot be expanded.
    if (wanted.empty() || !CanWrite(wanted)) {
        std::string programFiles;
        if (Port().shell().ExpandEnvironmentStrings("%ProgramFiles%", &programFiles)) {
            folder = Port().shell().ToNativePath(programFiles);
            std::error_code ec;
            fs::create_directories(tw::FsPath(folder), ec);  // always there on a real system
            folder += "/Veyra";
        } else {
            TRACE_INTERNAL(tw::trace::kError, "ExpandEnvironmentStrings failed!", "%s", "");
            folder = engine.GetExtractionPath();
        }
        // The two levels are created one at a time, so the step fails only when a level is still
        // not a directory.
        for (const std::string& level : {folder, folder + "/Tarnwell Instant"}) {
            TRACE_INTERNAL(tw::trace::kVerbose, "CreateDirectory", "lpPathName: %s", level.c_str());
            std::error_code ec;
            fs::create_directory(tw::FsPath(level), ec);
            if (ec && !fs::is_directory(tw::FsPath(level), ec)) {
                TRACE_INTERNAL(tw::trace::kError, "Error creating directory", "GetLastError: %d",
                               ec.value());
                return false;
            }
        }
        folder += "/Tarnwell Instant";
    }
    TRACE_INTERNAL(tw::trace::kInfo, "", "sInstallationDirectory: %s", folder.c_str());
    engine.SendStatusMessage(Update_Starting_Installation);
    const std::string source = CTarnwell::GetApplicationDirectory();
    // A product file missing from the source folder is skipped, so only the files that are there
    // get copied.
    for (const char* name : kProductFiles) {
        std::error_code ec;
        if (fs::is_regular_file(tw::FsPath(source + "/" + name), ec))
            ReplaceFile(source + "/" + name, folder + "/" + name);  // a failure is not fatal
    }
    // The desktop shortcut is made only when the status message returns true.
    if (engine.SendStatusMessage(Update_Installation_Finished, {folder})) {
        CCRegKey shellFolders(kShellFoldersKey, tw::win::kKeyRead);
        std::string desktop;
        // Without the desktop folder no shortcut is made rather than one in a drive's root.
        if (shellFolders.QueryString("Common Desktop", &desktop, 260) && !desktop.empty()) {
            Port().shell().CreateShortcut(Port().shell().ToNativePath(desktop) + "/Tarnwell.lnk",
                                          folder + "/Tarnwell", "Tarnwell");
        }
    }
    // The installed copy is told which folder it was installed from, so it can remove that
    // temporary folder; Install itself returns false whatever happened.
    StartProgram(FrontEndProgram(folder), kCleanUpSwitch + std::string("\"") + source + "\"");
    TRACE_LEAVE("%s", "false");
    return false;
}

bool CUpdate::CleanUpInstall(const std::string& sCommandLine) {
    TRACE_FUNCTION("CUpdate::CleanUpInstall");
    TRACE_INTERNAL(tw::trace::kVerbose, "", "sCommandLine: %s", sCommandLine.c_str());
    const std::string folder = Port().shell().ToNativePath(
        Unquoted(sCommandLine.size() > 16 ? sCommandLine.substr(16) : ""));
    TRACE_INTERNAL(tw::trace::kInfo, "Cleaning up install temp folder.", "sInstallTempFolder: %s",
                   folder.c_str());
    bool deleted = false;
    // Only a temporary update folder is removed: the switch must not delete any folder named.
    if (IsUpdateFolderName(tw::PathText(tw::FsPath(folder).filename()))) {
        // Counts as deleted only when DeleteDirectory returns exactly 1.
        deleted = CFileOperation::DeleteDirectory(folder) == 1;
    } else {
        TRACE_INTERNAL(tw::trace::kError, "Not a temporary update folder; it stays.", "%s",
                       folder.c_str());
    }
    // The marker is removed even when the folder was refused and stays.
    RemoveUpdateLock(CTarnwell::GetApplicationDirectory());
    return deleted;
}

// Update checks the flag before the download, after it and after the extraction; the transfer
// itself is stopped only while it runs.
void CUpdate::CancelUpdate() {
    m_bCancelled = true;
    if (m_bDownloading)
        CHttpDownload::Cancel();
}
