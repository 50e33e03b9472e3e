#include "web/HttpDownload.h"

#include <curl/curl.h>

#include <chrono>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <numeric>

#include "StringUtil.h"
#include "Trace.h"
#include "engine/Digest.h"
#include "engine/Tarnwell.h"
#include "engine/TarnwellConfig.h"
#include "install/DownloadPackage.h"
#include "platform/Platform.h"
#include "web/InternetSession.h"
#include "web/PartialDownload.h"

namespace fs = std::filesystem;

std::atomic<bool> CHttpDownload::s_bCancel{false};
std::atomic<uint64_t> CHttpDownload::s_nCurrentBytes{0};

namespace {

constexpr int kAttempts = 3;
constexpr uint32_t kRetryDelayMs = 100;
constexpr uint32_t kProgressMs = 100;
constexpr int64_t kSampleMs = 2000;
constexpr size_t kSamples = 10;
constexpr size_t kFileBuffer = 1 << 20;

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

// The body of a GET goes to the partial file: appended to what was kept for a 206 answer,
// from the start for a 200 one.
struct Receiver {
    CURL* curl = nullptr;
    std::string path;
    uint64_t resumeFrom = 0;
    std::string validator;    // of this answer
    int64_t rangeStart = -1;  // where its Content-Range says its bytes begin
    bool restarted = false;   // its bytes replaced what was kept
    FILE* file = nullptr;
    std::vector<char> buffer;
    bool failed = false;
};

size_t ReceiveBody(char* data, size_t size, size_t count, void* target) {
    auto* r = static_cast<Receiver*>(target);
    size_t n = size * count;
    if (CHttpDownload::IsCancelled())
        return 0;  // ends the transfer after this block
    long status = 0;
    curl_easy_getinfo(r->curl, CURLINFO_RESPONSE_CODE, &status);
    const bool rest = status == 206 && r->resumeFrom > 0;
    if (rest && r->rangeStart != static_cast<int64_t>(r->resumeFrom)) {
        // Bytes from elsewhere in the file would be appended as the rest: a damaged file.
        r->failed = true;
        return 0;
    }
    if (status != 200 && !rest)
        return n;
    if (!r->file) {
        fs::create_directories(fs::path(r->path).parent_path());
        r->file = std::fopen(r->path.c_str(), rest ? "ab" : "wb");
        if (!r->file) {
            r->failed = true;
            return 0;
        }
        if (!rest) {
            CHttpDownload::ResetCurrentBytes();  // the whole file comes anew
            r->restarted = true;
        }
        r->buffer.resize(kFileBuffer);
        std::setvbuf(r->file, r->buffer.data(), _IOFBF, r->buffer.size());
    }
    if (std::fwrite(data, 1, n, r->file) != n) {
        r->failed = true;
        return 0;
    }
    CHttpDownload::AddCurrentBytes(n);
    return n;
}

// Keeps the validator of the answer: its ETag, else its Last-Modified.
size_t KeepValidator(char* data, size_t size, size_t count, void* target) {
    auto* r = static_cast<Receiver*>(target);
    const std::string line(data, size * count);
    const size_t colon = line.find(':');
    if (colon != std::string::npos) {
        const std::string name = tw::ToLower(line.substr(0, colon));
        const std::string value = tw::Trim(line.substr(colon + 1));
        if (name == "etag" || (name == "last-modified" && r->validator.empty()))
            r->validator = value;
        unsigned long long start = 0;
        if (name == "content-range" && std::sscanf(value.c_str(), "bytes %llu-", &start) == 1)
            r->rangeStart = static_cast<int64_t>(start);
    } else if (line.rfind("HTTP/", 0) == 0) {
        r->validator.clear();  // a new answer (after a redirect) brings its own
        r->rangeStart = -1;
    }
    return size * count;
}

size_t Discard(char*, size_t size, size_t count, void*) {
    return size * count;
}

// The download credentials go only to a server reached over HTTPS.
void AddCredentials(CURL* c, CTarnwell& engine, bool https) {
    if (CTarnwellConfig* config = engine.GetConfig(); config && https) {
        curl_easy_setopt(c, CURLOPT_USERNAME, config->GetDownloadUserName().c_str());
        curl_easy_setopt(c, CURLOPT_PASSWORD, config->GetDownloadPassword().c_str());
    }
}

bool IsHttps(const std::string& url) {
    return tw::ToLower(url).rfind("https:", 0) == 0;
}

// What a status means for the request: 200 goes on, 503 is tried again after a pause, anything
// else ends it.
enum class Step { Go, Retry, Stop };
Step Judge(long status) {
    if (status == 200)
        return Step::Go;
    if (status == 503) {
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

int CHttpDownload::QuerySize(CDownloadPackage* p) {
    TRACE_FUNCTION_ARGS("CHttpDownload::QuerySize", "pDownloadPackage: %s", Describe(p).c_str());
    CTarnwellInternetSession session(m_engine.GetHttpUserAgentString(),
                                     m_engine.GetInternetSecurityIgnoreFlags(),
                                     eRequestKind::Download);
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        if (s_bCancel)
            return 0;
        CURL* c = session.Request(p->DownloadUrl);
        if (!c)
            return 0;
        AddCredentials(c, m_engine, IsHttps(p->DownloadUrl));
        curl_easy_setopt(c, CURLOPT_NOBODY, 1L);
        curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, Discard);
        auto rc = static_cast<CURLcode>(session.Perform(CHttpDownload::IsCancelled));
        if (rc != CURLE_OK) {
            TRACE_INTERNAL(tw::trace::kError, "CInternetException was thrown.", "ErrorMessage: %s",
                           session.ErrorText(rc).c_str());
            return 0;
        }
        long status = 0;
        curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
        if (Step step = Judge(status); step != Step::Go) {
            if (step == Step::Retry)
                continue;
            return 0;
        }
        curl_off_t length = -1;
        if (curl_easy_getinfo(c, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) != CURLE_OK ||
            length < 0 || length > 0xFFFFFFFFll) {
            TRACE_INTERNAL(tw::trace::kError,
                           "CHttpFile::QueryInfo (HTTP_QUERY_CONTENT_LENGTH) returned FALSE.",
                           "GetLastError: %d", 0);
            return 0;
        }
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
    CTarnwellInternetSession session(m_engine.GetHttpUserAgentString(),
                                     https ? m_engine.GetInternetSecurityIgnoreFlags() : 0,
                                     eRequestKind::Download);
    const CPartialDownload partial(p->TargetPath);
    int result = 0;
    for (int attempt = 0; attempt < kAttempts && !s_bCancel; ++attempt) {
        CURL* c = session.Request(p->DownloadUrl);
        if (!c)
            break;
        AddCredentials(c, m_engine, https);
        Receiver receiver;
        receiver.curl = c;
        receiver.path = partial.Path();
        std::string validator;
        receiver.resumeFrom = partial.Resumable(p->FileSize, &validator);
        s_nCurrentBytes = receiver.resumeFrom;
        std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> headers(nullptr,
                                                                            curl_slist_free_all);
        if (receiver.resumeFrom > 0) {
            // The rest, if the file is still the one the kept bytes came from; else the server
            // answers with the whole file.
            const std::string range = std::to_string(receiver.resumeFrom) + "-";
            curl_easy_setopt(c, CURLOPT_RANGE, range.c_str());
            headers.reset(curl_slist_append(nullptr, ("If-Range: " + validator).c_str()));
            curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
            TRACE_INTERNAL(tw::trace::kInfo, "Resuming download", "%s from byte %llu",
                           p->TargetPath.c_str(),
                           static_cast<unsigned long long>(receiver.resumeFrom));
        }
        curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, KeepValidator);
        curl_easy_setopt(c, CURLOPT_HEADERDATA, &receiver);
        curl_easy_setopt(c, CURLOPT_BUFFERSIZE, 512L * 1024);
        curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, ReceiveBody);
        curl_easy_setopt(c, CURLOPT_WRITEDATA, &receiver);
        auto rc = static_cast<CURLcode>(session.Perform(CHttpDownload::IsCancelled));
        long status = 0;
        curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
        if (receiver.file && std::fclose(receiver.file) != 0)
            receiver.failed = true;
        if (status == 200 && !receiver.file && rc == CURLE_OK) {
            // An empty file still is a file.
            if (FILE* empty = std::fopen(partial.Path().c_str(), "wb"))
                std::fclose(empty);
        }
        if (rc != CURLE_OK || receiver.failed) {
            TRACE_INTERNAL(tw::trace::kError, "CInternetException was thrown.", "ErrorMessage: %s",
                           receiver.failed ? ("cannot write " + partial.Path()).c_str()
                                           : session.ErrorText(rc).c_str());
            // What arrived stays for the next attempt, with what it belongs to: the kept bytes'
            // validator unless this answer's bytes replaced them.
            if (receiver.failed)
                partial.Discard();
            else if (receiver.restarted || !receiver.validator.empty())
                partial.Keep(receiver.validator);
            else
                partial.Keep(validator);
            break;
        }
        if (status == 416) {
            partial.Discard();  // the kept bytes fit no longer: the whole file, once more
            continue;
        }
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

bool CHttpDownload::PassesTransferCheck(const CDownloadPackage& package, bool verified) {
    using tw::digest::Kind;
    std::string digest;
    if (!tw::Trim(package.Sha256).empty()) {
        // A SHA-256 from the description decides alone: a verified server may still serve
        // another file, and MD5 can be matched on purpose.
        if (tw::digest::OfFile(Kind::Sha256, package.TargetPath, &digest) &&
            tw::digest::Matches(package.Sha256, digest))
            return true;
    } else if (verified || (tw::digest::OfFile(Kind::Md5, package.TargetPath, &digest) &&
                            tw::digest::Matches(package.CheckValue, digest))) {
        return true;
    }
    // Neither a verified server nor a matching check value: the file is not to be trusted.
    TRACE_RECORD("CHttpDownload::PassesTransferCheck", "Internal", tw::trace::kError,
                 "Transfer check failed; file deleted", "%s", package.TargetPath.c_str());
    std::error_code ec;
    fs::remove(package.TargetPath, ec);
    return false;
}

void CHttpDownload::DLThread() {
    TRACE_FUNCTION_ARGS("CHttpDownload::DLThread", "param: %p", static_cast<void*>(this));
    m_engine.SendStatusMessage(Download_Init);
    // Only what this run fetched and checked may be installed: a file left by an earlier run
    // under the same name goes first.
    for (auto& record : m_list) {
        std::error_code ec;
        if (record->DownloadStatus != 1)
            fs::remove(record->TargetPath, ec);
    }
    uint64_t total = 0;
    for (auto& record : m_list) {
        if (QuerySize(record.get()) == 1 && record->FileSize == 0)
            record->DownloadStatus = 0;
        if (s_bCancel)
            return;
        TRACE_INTERNAL(tw::trace::kVerbose, "Package size:", "%s %d",
                       record->PackageFileName.c_str(), static_cast<int>(record->FileSize));
        total += record->FileSize;
    }
    m_engine.SendStatusMessage(Download_Init_Size, {static_cast<long long>(total)});
    if (s_bCancel)
        return;
    uint64_t doneBefore = 0;
    int64_t lastTick = NowMs();
    uint64_t lastDone = 0;
    std::deque<double> samples;
    double rate = 0;
    int remaining = 0;
    int number = 0;
    for (auto& record : m_list) {
        CDownloadPackage* p = record.get();
        m_engine.SendStatusMessage(
            Download_File_Init, {++number, static_cast<unsigned>(p->FileSize), p->PackageFileName});
        if (p->FileSize == 0)
            continue;
        s_nCurrentBytes = 0;
        m_engine.ReportSessionStatus(p->PackageID, "ds", p->FileSize);
        std::atomic<bool> finished{false};
        int workerResult = 0;
        bool verified = false;
        std::thread worker([&] {
            workerResult = DownloadFile(p, &verified);
            finished = true;
        });
        bool firstPoll = true;
        while (!finished && !s_bCancel) {
            tw::port::Platform::Get().systemInfo().Sleep(kProgressMs);
            uint64_t current = s_nCurrentBytes;
            {
                std::lock_guard<std::mutex> guard(m_lock);
                if (current > p->FileSize) {
                    total += current - p->FileSize;
                    p->FileSize = static_cast<uint32_t>(current);
                }
            }
            uint64_t done = doneBefore + current;
            int64_t now = NowMs();
            if (firstPoll || now < lastTick || now - lastTick >= kSampleMs) {
                int64_t ms = now - lastTick;
                double sample =
                    (ms > 0 && done > lastDone) ? double(done - lastDone) / double(ms) : 0.0;
                if (samples.size() == kSamples)
                    samples.pop_front();
                samples.push_back(sample);
                rate = std::accumulate(samples.begin(), samples.end(), 0.0) / samples.size();
                remaining = rate > 0 ? static_cast<int>(double((total - done) / 1000) / rate) : 0;
                lastTick = now;
                lastDone = done;
                firstPoll = false;
            }
            m_engine.SendStatusMessage(
                Download_File_Progress,
                {rate, remaining, static_cast<int>(current), static_cast<long long>(done),
                 static_cast<long long>(total)});
        }
        worker.join();
        const bool complete = !s_bCancel && workerResult == 1 && s_nCurrentBytes == p->FileSize;
        if (complete && PassesTransferCheck(*p, verified)) {
            p->DownloadStatus = 1;
            m_engine.ReportSessionStatus(p->PackageID, "df", 0);
        } else {
            // Nothing of a failed transfer stays where the package is looked for.
            p->DownloadStatus = 0;
            std::error_code ec;
            fs::remove(p->TargetPath, ec);
            TRACE_INTERNAL(tw::trace::kError, "Download failed; file deleted",
                           "%s: %llu of %lu bytes, worker result %d", p->TargetPath.c_str(),
                           static_cast<unsigned long long>(s_nCurrentBytes.load()),
                           static_cast<unsigned long>(p->FileSize), workerResult);
            m_engine.ReportSessionStatus(p->PackageID, "df", s_bCancel ? 2 : 1);
        }
        doneBefore += p->FileSize;
        if (s_bCancel)
            return;
    }
    m_engine.SendStatusMessage(Download_Finished);
}

void CTarnwell::StartDownload(bool bWaitForFinish) {
    TRACE_FUNCTION_ARGS("CTarnwell::StartDownload", "bWaitForFinish: %s",
                        bWaitForFinish ? "true" : "false");
    if (!m_pDownloader)
        m_pDownloader = std::make_unique<CHttpDownload>(*this, m_downloadList);
    m_pDownloader->StartDownload(bWaitForFinish);
}

void CTarnwell::CancelDownload() {
    if (m_pDownloader)
        CHttpDownload::Cancel();
}
