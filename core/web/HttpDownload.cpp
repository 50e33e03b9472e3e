/*
 * Downloads the packages of a list on a background thread, resumes partial files, reports progress
 * and checks each finished file. StartDownload runs DLThread. DLThread deletes stale files and
 * asks each package's size with HEAD. It then sends the total and runs DownloadFile for each
 * package on a worker thread, polling every 100 ms for progress, rate and remaining time.
 * DownloadFile GETs into a partial file through Receiver, resuming with Range and If-Range when
 * CPartialDownload kept bytes, and then completes it. The static atomics carry the cancel and the
 * byte counts between the worker, the receiver callback and the polling loop.
 */
#include "web/HttpDownload.h"

#include <chrono>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <numeric>

#include "StringUtil.h"
#include "Trace.h"
#include "Utf8Path.h"
#include "engine/Digest.h"
#include "engine/RunState.h"
#include "model/DownloadPackage.h"
#include "platform/Platform.h"
#include "public/TarnwellConfig.h"
#include "web/InternetSession.h"
#include "web/PartialDownload.h"
#include "web/WebClient.h"
#include "web/WebSession.h"

namespace fs = std::filesystem;

// Static, so shared by every CHttpDownload; Cancel() ends whichever download is under way.
std::atomic<bool> CHttpDownload::s_bCancel{false};
std::atomic<uint64_t> CHttpDownload::s_nCurrentBytes{0};
std::atomic<uint64_t> CHttpDownload::s_nMovedBytes{0};

namespace {

// One budget for a HEAD or GET, spent by network failures' neighbours too: a 503 retry and a 416
// restart each use up an attempt.
constexpr int kAttempts = 3;
constexpr uint32_t kRetryDelayMs = 100;
// The progress message goes out every 100 ms, but a rate sample is taken at most every 2000 ms,
// averaged over the last 10 samples.
constexpr uint32_t kProgressMs = 100;
constexpr int64_t kSampleMs = 2000;
constexpr size_t kSamples = 10;
// A 1 MiB stdio buffer for each partial file.
constexpr size_t kFileBuffer = 1 << 20;

// The steady clock, so a change of the wall clock does not distort the rate.
int64_t NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

std::string Describe(const CDownloadPackage* p) {
    if (!p)
        return "<null>";
    return tw::Format(
        "PackageID='%s', PackageFileName='%s', DownloadUrl='%s', TargetPath='%s', FileSize=%lu, "
        "DownloadStatus=%d",
        p->PackageID.c_str(), p->PackageFileName.c_str(), p->DownloadUrl.c_str(),
        p->TargetPath.c_str(), static_cast<unsigned long>(p->FileSize), p->DownloadStatus);
}

// The validator of an answer: its ETag, else its Last-Modified.
std::string ValidatorOf(const tw::port::HttpAnswer& answer) {
    // An ETag is preferred; the result is empty when the answer has neither header.
    std::string tag = answer.Header("etag");
    return tag.empty() ? answer.Header("last-modified") : tag;
}

// The body of a GET goes to the partial file: appended to what was kept for a 206 answer,
// from the start for a 200 one.
struct Receiver {
    const CPartialDownload* partial = nullptr;
    std::string path;
    // The kept bytes the request asked to continue from; 0 means the whole file was requested.
    uint64_t resumeFrom = 0;
    bool restarted = false;  // its bytes replaced what was kept
    FILE* file = nullptr;
    std::vector<char> buffer;
    bool failed = false;

    // Called for each block of the body; returning false ends the transfer.
    bool Take(const tw::port::HttpAnswer& answer, const char* data, size_t n) {
        if (CHttpDownload::IsCancelled())
            return false;  // ends the transfer after this block
        const bool rest = answer.status == 206 && resumeFrom > 0;
        if (rest && RangeStart(answer) != static_cast<int64_t>(resumeFrom)) {
            // Bytes from elsewhere in the file would be appended as the rest: a damaged file.
            failed = true;
            return false;
        }
        // The bodies of other statuses, such as a 503 page, are taken but not written, so no file
        // is opened for them.
        if (answer.status != 200 && !rest)
            return true;
        // The file is opened only at the first real body block, so a failed answer never truncates
        // the kept bytes.
        if (!file && !Open(answer, rest))
            return false;
        if (std::fwrite(data, 1, n, file) != n) {
            failed = true;
            return false;
        }
        CHttpDownload::AddCurrentBytes(n);
        return true;
    }

private:
    bool Open(const tw::port::HttpAnswer& answer, bool rest) {
        fs::create_directories(tw::FsPath(path).parent_path());
        // "ab" keeps the kept bytes for a 206 answer, and "wb" truncates them for a 200 answer.
        file = tw::OpenFile(path, rest ? "ab" : "wb");
        if (!file) {
            failed = true;
            return false;
        }
        if (!rest) {
            // The count starts again at 0, because the kept bytes no longer count.
            CHttpDownload::ResetCurrentBytes();  // the whole file comes anew
            restarted = true;
            // Only now that the kept bytes are gone: they never meet another file's validator.
            partial->Begin(ValidatorOf(answer));
        }
        buffer.resize(kFileBuffer);
        // Set before the first write; the buffer lives in the Receiver, which outlives the fclose
        // done by DownloadFile.
        std::setvbuf(file, buffer.data(), _IOFBF, buffer.size());
        return true;
    }
    // Where the answer's Content-Range says its bytes begin; -1 when it says nothing.
    static int64_t RangeStart(const tw::port::HttpAnswer& answer) {
        unsigned long long start = 0;
        // For "bytes 1000-1999/5000" this gives 1000.
        if (std::sscanf(answer.Header("content-range").c_str(), "bytes %llu-", &start) == 1)
            return static_cast<int64_t>(start);
        return -1;
    }
};

// The download credentials go only to a server reached over HTTPS.
void AddCredentials(tw::port::HttpRequest* r, const CWebClient& web, bool https) {
    // Credentials are added only when a config exists and the URL is HTTPS.
    if (CTarnwellConfig* config = web.Config(); config && https) {
        r->user = config->GetDownloadUserName();
        r->password = config->GetDownloadPassword();
    }
}

bool IsHttps(const std::string& url) {
    // A case-insensitive test of the prefix, so "HTTPS:" counts too.
    return tw::ToLower(url).rfind("https:", 0) == 0;
}

// What a status means for the request: 200 goes on, 503 is tried again after a pause, anything
// else ends it.
enum class Step { Go, Retry, Stop };
Step Judge(long status) {
    if (status == 200)
        return Step::Go;
    if (status == 503) {
        // The pause before the caller's loop tries again; that retry uses one of its attempts.
        tw::port::Platform::Get().systemInfo().Sleep(kRetryDelayMs);
        return Step::Retry;
    }
    TRACE_RECORD("CHttpDownload", "Internal", tw::trace::kError,
                 "CHttpFile::QueryInfoStatusCode returned unhandled HTTP_QUERY_STATUS_CODE.",
                 "HTTP_QUERY_STATUS_CODE=%ld", status);
    return Step::Stop;
}

}  // namespace

CHttpDownload::~CHttpDownload() {
    if (m_thread.joinable()) {
        // Cancels, then joins, so the thread never outlives the members it uses.
        s_bCancel = true;
        m_thread.join();
    }
}

void CHttpDownload::StartDownload(bool bWaitForFinish) {
    TRACE_FUNCTION_ARGS("CHttpDownload::StartDownload", "bWaitForFinish: %d", bWaitForFinish);
    if (m_thread.joinable())
        m_thread.join();  // the previous download has ended or is ending
    s_bCancel = false;
    m_thread = std::thread([this] { DLThread(); });
    if (bWaitForFinish)
        m_thread.join();
}

// Returns 1 and sets FileSize when HEAD answers 200 with a length that fits; returns 0 otherwise
// and leaves FileSize as it was.
int CHttpDownload::QuerySize(CDownloadPackage* p) {
    TRACE_FUNCTION_ARGS("CHttpDownload::QuerySize", "pDownloadPackage: %s", Describe(p).c_str());
    CTarnwellInternetSession session(m_web.UserAgent(), m_web.SecurityIgnoreFlags(),
                                     eRequestKind::Download);
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        if (s_bCancel)
            return 0;
        tw::port::HttpRequest request = session.Request(p->DownloadUrl);
        AddCredentials(&request, m_web, IsHttps(p->DownloadUrl));
        request.method = "HEAD";
        const tw::port::HttpResult result =
            session.Perform(std::move(request), CHttpDownload::IsCancelled);
        if (result.error != tw::port::kHttpOk) {
            TRACE_INTERNAL(tw::trace::kError, "CInternetException was thrown.", "ErrorMessage: %s",
                           session.ErrorText(result).c_str());
            return 0;
        }
        if (Step step = Judge(result.answer.status); step != Step::Go) {
            if (step == Step::Retry)
                continue;
            return 0;
        }
        const int64_t length = result.contentLength;
        // A length of -1 (unknown) or one above 4,294,967,295 cannot go into the 32-bit FileSize.
        if (length < 0 || length > 0xFFFFFFFFll) {
            TRACE_INTERNAL(tw::trace::kError,
                           "CHttpFile::QueryInfo (HTTP_QUERY_CONTENT_LENGTH) returned FALSE.",
                           "GetLastError: %d", 0);
            return 0;
        }
        // FileSize is written under the lock that the polling loop also takes.
        std::lock_guard<std::mutex> guard(m_lock);
        p->FileSize = static_cast<uint32_t>(length);
        return 1;
    }
    return 0;
}

int CHttpDownload::DownloadFile(CDownloadPackage* p, bool* pVerified) {
    TRACE_FUNCTION_ARGS("CHttpDownload::DownloadFile", "pDownloadPackage: %s", Describe(p).c_str());
    s_nCurrentBytes = 0;
    *pVerified = false;
    const bool https = IsHttps(p->DownloadUrl);
    CTarnwellInternetSession session(m_web.UserAgent(), https ? m_web.SecurityIgnoreFlags() : 0,
                                     eRequestKind::Download);
    const CPartialDownload partial(p->TargetPath);
    int result = 0;
    // A cancel also stops further attempts.
    for (int attempt = 0; attempt < kAttempts && !s_bCancel; ++attempt) {
        tw::port::HttpRequest request = session.Request(p->DownloadUrl);
        AddCredentials(&request, m_web, https);
        Receiver receiver;
        receiver.partial = &partial;
        receiver.path = partial.Path();
        std::string validator;
        receiver.resumeFrom = partial.Resumable(p->FileSize, &validator);
        // Progress starts at the kept count, so a resumed file shows what it already has.
        s_nCurrentBytes = receiver.resumeFrom;
        if (receiver.resumeFrom > 0) {
            // The rest, if the file is still the one the kept bytes came from; else the server
            // answers with the whole file.
            request.headers = {"Range: bytes=" + std::to_string(receiver.resumeFrom) + "-",
                               "If-Range: " + validator};
            TRACE_INTERNAL(tw::trace::kInfo, "Resuming download", "%s from byte %llu",
                           p->TargetPath.c_str(),
                           static_cast<unsigned long long>(receiver.resumeFrom));
        }
        request.onBody = [&receiver](const tw::port::HttpAnswer& answer, const char* data,
                                     size_t size) { return receiver.Take(answer, data, size); };
        const tw::port::HttpResult answered =
            session.Perform(std::move(request), CHttpDownload::IsCancelled);
        const long status = answered.answer.status;
        // Closed before judging, because a failed close means the bytes may not be on disk, and
        // that counts as a write failure.
        if (receiver.file && std::fclose(receiver.file) != 0)
            receiver.failed = true;
        const bool ok = answered.error == tw::port::kHttpOk;
        // A 200 answer with no body never opened the file, so an empty one is created for
        // Complete.
        if (status == 200 && !receiver.file && ok) {
            // An empty file still is a file.
            if (FILE* empty = tw::OpenFile(partial.Path(), "wb"))
                std::fclose(empty);
        }
        if (!ok || receiver.failed) {
            TRACE_INTERNAL(tw::trace::kError, "CInternetException was thrown.", "ErrorMessage: %s",
                           receiver.failed ? ("cannot write " + partial.Path()).c_str()
                                           : session.ErrorText(answered).c_str());
            // What arrived stays for the next attempt, with what it belongs to: the kept bytes'
            // validator unless this answer's bytes replaced them.
            const std::string arrived = ValidatorOf(answered.answer);
            // A write failure loses the bytes. Otherwise the bytes are kept with the validator
            // they belong to, and the loop stops without another attempt.
            if (receiver.failed)
                partial.Discard();
            else if (receiver.restarted || !arrived.empty())
                partial.Keep(arrived);
            else
                partial.Keep(validator);
            break;
        }
        // The server cannot serve the asked range, so the next attempt fetches the whole file.
        if (status == 416) {
            partial.Discard();  // the kept bytes fit no longer: the whole file, once more
            continue;
        }
        // 206 counts as 200; any other status discards what arrived, and then retries after a 503
        // or stops.
        if (Step step = Judge(status == 206 ? 200 : status); step != Step::Go) {
            partial.Discard();
            if (step == Step::Retry)
                continue;
            break;
        }
        if (!partial.Complete()) {
            TRACE_INTERNAL(tw::trace::kError, "Download not moved into place", "%s",
                           p->TargetPath.c_str());
            partial.Discard();
            break;
        }
        *pVerified = session.Verified();
        result = 1;
        break;
    }
    TRACE_LEAVE("%d, %s", result, result ? "success" : "error");
    return result;
}

// The order decides: a non-blank SHA-256 alone decides; without it, a verified HTTPS transfer is
// accepted, then an MD5 equal to CheckValue. A file that fails is deleted.
bool CHttpDownload::PassesTransferCheck(const CDownloadPackage& package, bool verified,
                                        std::string* acceptedBy) {
    using tw::digest::Kind;
    std::string digest;
    if (!tw::Trim(package.Sha256).empty()) {
        // A SHA-256 from the description decides alone: a verified server may still serve
        // another file, and MD5 can be matched on purpose.
        if (tw::digest::OfFile(Kind::Sha256, package.TargetPath, &digest) &&
            tw::digest::Matches(package.Sha256, digest)) {
            *acceptedBy = "sha256";
            return true;
        }
    } else if (verified) {
        *acceptedBy = "verified-https";
        return true;
    } else if (tw::digest::OfFile(Kind::Md5, package.TargetPath, &digest) &&
               tw::digest::Matches(package.CheckValue, digest)) {
        *acceptedBy = "md5";
        return true;
    }
    // Neither a verified server nor a matching check value: the file is not to be trusted.
    TRACE_RECORD("CHttpDownload::PassesTransferCheck", "Internal", tw::trace::kError,
                 "Transfer check failed; file deleted", "%s", package.TargetPath.c_str());
    std::error_code ec;
    // The error_code overload, so a file that is not there does not throw.
    fs::remove(tw::FsPath(package.TargetPath), ec);
    return false;
}

void CHttpDownload::DLThread() {
    TRACE_FUNCTION_ARGS("CHttpDownload::DLThread", "param: %p", static_cast<void*>(this));
    m_run.Send(Download_Init, {});
    // Only what this run fetched and checked may be installed: a file left by an earlier run
    // under the same name goes first.
    for (auto& record : m_list) {
        std::error_code ec;
        // Records already marked 1 keep their file; all others lose any file under their target
        // path.
        if (record->DownloadStatus != 1)
            fs::remove(tw::FsPath(record->TargetPath), ec);
    }
    uint64_t total = 0;
    for (auto& record : m_list) {
        // A server that reports 0 bytes marks the package as not downloaded, and the loop below
        // skips it.
        if (QuerySize(record.get()) == 1 && record->FileSize == 0)
            record->DownloadStatus = 0;
        // A cancel returns without Download_Finished.
        if (s_bCancel)
            return;
        TRACE_INTERNAL(tw::trace::kVerbose, "Package size:", "%s %d",
                       record->PackageFileName.c_str(), static_cast<int>(record->FileSize));
        total += record->FileSize;
    }
    m_run.Send(Download_Init_Size, {static_cast<long long>(total)});
    if (s_bCancel)
        return;
    // The sizes of the files before the current one, which are added to its bytes for the overall
    // progress.
    uint64_t doneBefore = 0;
    int64_t lastTick = NowMs();
    // The rate is that of the bytes that move: kept bytes of a resumed file are there at once.
    s_nMovedBytes = 0;
    uint64_t lastMoved = 0;
    std::deque<double> samples;
    double rate = 0;
    int remaining = 0;
    int number = 0;
    for (auto& record : m_list) {
        CDownloadPackage* p = record.get();
        // The file number starts at 1.
        m_run.Send(Download_File_Init,
                   {++number, static_cast<unsigned>(p->FileSize), p->PackageFileName});
        if (p->FileSize == 0)
            continue;
        s_nCurrentBytes = 0;
        tw::web::ReportSessionStatus(p->PackageID, "ds", p->FileSize);
        std::atomic<bool> finished{false};
        int workerResult = 0;
        bool verified = false;
        // The worker captures locals by reference; the join below comes before they go out of
        // scope.
        std::thread worker([&] {
            workerResult = DownloadFile(p, &verified);
            finished = true;
        });
        bool firstPoll = true;
        // On a cancel the loop ends at once, and the join then waits for the worker, which stops
        // through IsCancelled.
        while (!finished && !s_bCancel) {
            tw::port::Platform::Get().systemInfo().Sleep(kProgressMs);
            uint64_t current = s_nCurrentBytes;
            {
                std::lock_guard<std::mutex> guard(m_lock);
                // A server that sends more than announced grows both the file's size and the
                // total, so the progress never exceeds 100%.
                if (current > p->FileSize) {
                    total += current - p->FileSize;
                    p->FileSize = static_cast<uint32_t>(current);
                }
            }
            uint64_t done = doneBefore + current;
            int64_t now = NowMs();
            // A sample is taken on the first poll, after 2000 ms, or when now falls before
            // lastTick.
            if (firstPoll || now < lastTick || now - lastTick >= kSampleMs) {
                int64_t ms = now - lastTick;
                const uint64_t moved = s_nMovedBytes;
                // Bytes per millisecond. For example, 3,000,000 bytes moved in 2000 ms give 1500.
                double sample =
                    (ms > 0 && moved > lastMoved) ? double(moved - lastMoved) / double(ms) : 0.0;
                if (samples.size() == kSamples)
                    samples.pop_front();
                samples.push_back(sample);
                rate = std::accumulate(samples.begin(), samples.end(), 0.0) / samples.size();
                // The result is in seconds: 5,000,000 bytes left at 500 bytes/ms give 5000 / 500 =
                // 10.
                remaining = rate > 0 ? static_cast<int>(double((total - done) / 1000) / rate) : 0;
                lastTick = now;
                lastMoved = moved;
                firstPoll = false;
            }
            m_run.Send(Download_File_Progress,
                       {rate, remaining, static_cast<int>(current), static_cast<long long>(done),
                        static_cast<long long>(total)});
        }
        worker.join();
        // A resumed file counts its kept bytes, so equality with FileSize means the whole file is
        // there.
        const bool complete = !s_bCancel && workerResult == 1 && s_nCurrentBytes == p->FileSize;
        p->AcceptedBy.clear();
        if (complete && PassesTransferCheck(*p, verified, &p->AcceptedBy)) {
            p->DownloadStatus = 1;
            tw::web::ReportSessionStatus(p->PackageID, "df", 0);
        } else {
            // Nothing of a failed transfer stays where the package is looked for.
            p->DownloadStatus = 0;
            std::error_code ec;
            fs::remove(tw::FsPath(p->TargetPath), ec);
            TRACE_INTERNAL(tw::trace::kError, "Download failed; file deleted",
                           "%s: %llu of %lu bytes, worker result %d", p->TargetPath.c_str(),
                           static_cast<unsigned long long>(s_nCurrentBytes.load()),
                           static_cast<unsigned long>(p->FileSize), workerResult);
            // The session status is "df" with 0 on success, 2 after a cancel and 1 after a
            // failure.
            tw::web::ReportSessionStatus(p->PackageID, "df", s_bCancel ? 2 : 1);
        }
        // Added even for a failed file, so the progress of later files starts after it.
        doneBefore += p->FileSize;
        if (s_bCancel)
            return;
    }
    // Sent only when every package was handled without a cancel.
    m_run.Send(Download_Finished, {});
}
