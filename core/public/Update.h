#pragma once
// Self-update and installation of the product: a relay of three processes. The running front
// end fetches the new version into a temporary folder and starts it with "/install=" and its
// own folder; the new program copies itself there and starts that copy with
// "/cleanupInstall="; the copy removes the temporary folder and the update marker.
#include <atomic>
#include <string>

#include "CoreApi.h"

class CHttpDownload;

class TW_CORE_API CUpdate {
public:
    CUpdate() = default;
    CUpdate(const CUpdate&) = delete;
    CUpdate& operator=(const CUpdate&) = delete;

    // True when the next program was started; the caller then ends.
    bool Update(bool bInstant);
    // Always false: the clean-up copy carries on.
    bool Install(const std::string& sCommandLine);
    // True when the temporary folder was deleted.
    bool CleanUpInstall(const std::string& sCommandLine);
    void CancelUpdate();

    // The files of a product copy, in the order they are copied.
    static const char* const kProductFiles[];
    // "Tarnwell" and eight hexadecimal digits: the only folders the clean-up deletes.
    static bool IsUpdateFolderName(const std::string& sName);

private:
    std::string CreateTempDirectory();

    std::atomic<bool> m_bCancelled{false};
    std::atomic<bool> m_bDownloading{false};
};
