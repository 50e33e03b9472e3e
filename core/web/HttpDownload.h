#pragma once
// Fetching the files of the download list before installation: sizes first, then each file
// with progress, rate and remaining time, and the check that a file came from where it should.
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class CRunState;
class CWebClient;
class CDownloadPackage;

class CHttpDownload {
public:
    using DownloadList = std::vector<std::unique_ptr<CDownloadPackage>>;
    CHttpDownload(CRunState& run, CWebClient& web, DownloadList& list)
        : m_run(run), m_web(web), m_list(list) {}
    ~CHttpDownload();

    // Runs the download on its own thread; waits for it when asked to.
    void StartDownload(bool bWaitForFinish);
    static void Cancel() { s_bCancel = true; }
    static bool IsCancelled() { return s_bCancel; }
    // The bytes of the current file so far (a resumed file counts its kept bytes too).
    static void ResetCurrentBytes() { s_nCurrentBytes = 0; }
    // Bytes that arrived: they count for the file and for the rate.
    static void AddCurrentBytes(uint64_t n) {
        s_nCurrentBytes += n;
        s_nMovedBytes += n;
    }

private:
    void DLThread();
    int QuerySize(CDownloadPackage* pPackage);
    int DownloadFile(CDownloadPackage* pPackage, bool* pVerified);
    // True when the file may be used; `*acceptedBy` names the check that accepted it.
    bool PassesTransferCheck(const CDownloadPackage& package, bool verified,
                             std::string* acceptedBy);

    CRunState& m_run;
    CWebClient& m_web;
    DownloadList& m_list;
    std::thread m_thread;
    std::mutex m_lock;  // guards FileSize while a file is under way

    static std::atomic<bool> s_bCancel;
    static std::atomic<uint64_t> s_nCurrentBytes;
    static std::atomic<uint64_t> s_nMovedBytes;  // transferred in this run, for the rate
};
