// The engine's extraction of package archives into their folders under the extraction folder.
#include <filesystem>

#include "StringUtil.h"
#include "Trace.h"
#include "Utf8Path.h"
#include "engine/PathFunctions.h"
#include "engine/SlimZip.h"
#include "install/InstallRun.h"
#include "public/TarnwellConfig.h"
#include "public/XmlLog.h"

namespace fs = std::filesystem;

// Extracts every entry of the archive into the destination, after listing its entries with the
// archive path as specification. It returns false for an empty path or when the extraction itself
// fails, with the archive's problem text in the log.
bool CInstallRun::ExtractZip(const std::string& sZipFile, const std::string& sDestinationPath,
                             bool bReplaceFolder) {
    TRACE_FUNCTION_ARGS("CTarnwell::ExtractZip", "sZipFile='%s', sDestinationPath='%s'",
                        sZipFile.c_str(), sDestinationPath.c_str());
    if (sZipFile.empty()) {
        TRACE_LEAVE("ret=%s", "false");
        return false;
    }
    CCSlimZip zip(sZipFile);
    // The archive's own path as specification: normally no entry, and so every entry.
    std::vector<CCSlimZip::CZipFileInfo> found;
    // A failed listing is only traced: extraction still goes on with whatever entries were listed,
    // possibly none.
    if (int rc = zip.FileListGet(sZipFile.c_str(), found); rc != CCSlimZip::SLIM_ZIP_OK) {
        TRACE_INTERNAL(tw::trace::kWarning, "FileListGet returned error", "iZipRet=%d.", rc);
    }
    std::vector<std::string> specs;
    for (const auto& entry : found)
        specs.push_back(entry.name);
    // The replace flag is passed through; WinZipExtractionPackage always sets it.
    int rc = zip.FileGet(specs, sDestinationPath, bReplaceFolder);
    if (rc != CCSlimZip::SLIM_ZIP_OK) {
        TRACE_INTERNAL(tw::trace::kError, "Extracting zip failed!",
                       "CCSlimZip.FileGet returned with %d.", rc);
        g_log.Write(XmlLogError, "Extracting '" + sZipFile + "' failed: " + zip.Problem());
        TRACE_LEAVE("ret=%s", "false");
        return false;
    }
    TRACE_LEAVE("ret=%s", "true");
    return true;
}

bool CInstallRun::WinZipExtractionPackage(CPackageEx* pPackage) {
    // A missing package or configuration returns false before anything is traced or logged.
    if (!pPackage || !m_pConfig)
        return false;
    TRACE_FUNCTION_ARGS("CTarnwell::WinZipExtractionPackage", "PackageID='%s'",
                        pPackage->GetID().c_str());
    const std::string id = pPackage->GetID();
    g_log.Write(XmlLogInformation, "Starting package extraction. (ID: " + id + ")");
    std::string folder = m_pConfig->GetExtractionPath() + "/" + id;
    std::error_code ec;
    // Only the last level is created and an existing folder is fine; whether the path is then a
    // folder decides.
    fs::create_directory(tw::FsPath(folder), ec);
    bool ok = fs::is_directory(tw::FsPath(folder), ec);
    if (!ok) {
        TRACE_INTERNAL(tw::trace::kError, "CreateDirectory failed",
                       "dwLastError=0x%8.8lx, path='%s'", static_cast<unsigned long>(ec.value()),
                       folder.c_str());
    }
    // The ID folder is replaced whole: files of an earlier version must not run as this one.
    if (ok)
        ok = ExtractZip(pPackage->GetPath(), folder, true);
    if (ok) {
        g_log.Write(XmlLogInformation, "Package extraction was successful. (ID: " + id + ")");
        return true;
    }
    TRACE_INTERNAL(tw::trace::kError, "Package extraction failed",
                   "sZipFile='%s', sDestinationPath='%s'", pPackage->GetPath().c_str(),
                   folder.c_str());
    g_log.Write(XmlLogError, "Package extraction failed! (ID: " + id + ")");
    return false;
}

// Checks in order that the destination base folder exists or can be made, that the package ID is
// safe, that its download arrived and that its archive is a regular file. Only then does it
// extract the archive into the configured extraction folder under the ID; the first failing check
// returns false.
bool CInstallRun::CopyAndExtractPackageToTempFolder(CPackageEx* pPackage,
                                                    const std::string& sDestinationBase) {
    TRACE_FUNCTION("CTarnwell::CopyAndExtractPackageToTempFolder");
    std::string base = sDestinationBase;
    // Trailing separators are stripped, so 'base//' and 'base\' both become 'base'.
    while (!base.empty() && (base.back() == '/' || base.back() == '\\'))
        base.pop_back();
    std::error_code ec;
    fs::create_directory(tw::FsPath(base), ec);
    if (!fs::is_directory(tw::FsPath(base), ec)) {
        TRACE_INTERNAL(tw::trace::kError, "Could not create directory",
                       "dwLastErr=0x%8.8lx, sDestDir='%s'", static_cast<unsigned long>(ec.value()),
                       base.c_str());
        return false;
    }
    // The ID names the package's folder; the readers refuse others, this keeps it so.
    if (pPackage && !tw::IsSafePackageId(pPackage->GetID()))
        return false;
    // A download that failed or was refused is never unpacked, whatever lies under its name.
    if (pPackage && !DownloadArrived(pPackage)) {
        TRACE_INTERNAL(tw::trace::kError, "Download missing", "PackageID='%s'",
                       pPackage->GetID().c_str());
        return false;
    }
    // A null package passes the two checks above and is refused here.
    if (!pPackage || !fs::is_regular_file(tw::FsPath(pPackage->GetPath()), ec)) {
        TRACE_INTERNAL(tw::trace::kError, "FindFirstFile failed", "fileName='%s'",
                       pPackage ? pPackage->GetPath().c_str() : "");
        return false;
    }
    // Extraction and its log entries happen in WinZipExtractionPackage; here a failure is only
    // traced.
    if (!WinZipExtractionPackage(pPackage)) {
        TRACE_INTERNAL(tw::trace::kError, "WinZipExtractionPackage failed", "%s", "");
        return false;
    }
    return true;
}
