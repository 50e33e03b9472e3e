/*
 * Serves the repository's files for every path outside /Tarnwell/. ResolveFile maps a request path
 * to a regular file under the repository, matching case-insensitively where the exact name is
 * missing. The handler streams the file in chunks through httplib's content provider. ETag and
 * Accept-Ranges let clients resume, and an If-Range with another tag gets the whole file. Options
 * fields make the host misbehave: 503 refusals, shifted ranges, an overstated length, cut or
 * stalled transfers and slowed chunks.
 */
#include "DownloadHost.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>

namespace twservice {
namespace fs = std::filesystem;

namespace {
// Each provider call sends at most 64 KiB, and a stalled transfer stops after the first 64 KiB.
constexpr size_t kChunk = 64 * 1024;
}

std::string ResolveFile(const std::string& root, const std::string& requestPath) {
    // The path is percent-decoded before it is normalized. Its leading "/" is dropped, and
    // "a/../../x" normalizes to "../x", which is refused.
    std::string path = httplib::detail::decode_url(requestPath, false);
    fs::path relative = fs::path(path).relative_path().lexically_normal();
    if (relative.empty() || *relative.begin() == "..")
        return {};
    std::error_code ec;
    fs::path base = fs::canonical(root, ec);
    if (ec)
        return {};
    // The maker's servers ignore case in paths, and clients ask in lower case.
    fs::path found = base;
    // A part that does not exist as written is matched case-insensitively against the folder's
    // entries, and the first match is taken: "/driver/abc.zip" finds "Driver/ABC.zip". With no
    // match the name stays and fails the later checks.
    for (const fs::path& part : relative) {
        fs::path next = found / part;
        if (!fs::exists(next, ec)) {
            for (const auto& entry : fs::directory_iterator(found, ec)) {
                std::string a = entry.path().filename().string(), b = part.string();
                if (a.size() == b.size() &&
                    std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
                        return std::tolower(static_cast<unsigned char>(x)) ==
                               std::tolower(static_cast<unsigned char>(y));
                    })) {
                    next = entry.path();
                    break;
                }
            }
        }
        found = next;
    }
    // weakly_canonical resolves links, and every component of the canonical root must prefix the
    // result. An error, a path outside the root or a non-regular file gives an empty path, which
    // is answered 404.
    fs::path file = fs::weakly_canonical(found, ec);
    // Links may not lead outside the repository.
    auto [rootEnd, fileIt] = std::mismatch(base.begin(), base.end(), file.begin(), file.end());
    if (ec || rootEnd != base.end() || !fs::is_regular_file(file, ec))
        return {};
    return file.string();
}

void AddDownloadHost(httplib::Server& server, Options& options) {
    server.Get(
        R"(/(?!Tarnwell/).*)", [&options](const httplib::Request& req, httplib::Response& res) {
            std::string file = ResolveFile(options.repository, req.path);
            if (file.empty()) {
                res.status = 404;
                return;
            }
            // unavailable counts the requests still to refuse with 503; it is checked only once
            // the file is found.
            if (options.unavailable > 0) {
                --options.unavailable;
                res.status = 503;
                return;
            }
            std::error_code ec;
            const size_t size = static_cast<size_t>(fs::file_size(file, ec));
            // The file's validator: a changed file gets another, and a request for "the rest"
            // of the old one then gets the whole new one (If-Range).
            const auto modified = fs::last_write_time(file, ec).time_since_epoch().count();
            // A 1000-byte file gets a tag like "1000-<ticks>", where ticks is its last write time
            // in file-clock units.
            const std::string etag =
                "\"" + std::to_string(size) + "-" + std::to_string(modified) + "\"";
            res.set_header("ETag", etag);
            res.set_header("Accept-Ranges", "bytes");
            if (!req.ranges.empty() && req.has_header("If-Range") &&
                req.get_header_value("If-Range") != etag) {
                // The library answers ranges after this handler; the request is its own object.
                const_cast<httplib::Request&>(req).ranges.clear();
            }
            // With misplacedRanges, a request for bytes from 100 on is served from 99, one byte
            // early; a range starting at 0 is left alone.
            if (options.misplacedRanges && !req.ranges.empty() && req.ranges[0].first > 0)
                --const_cast<httplib::Request&>(req).ranges[0].first;
            const bool whole = req.ranges.empty();
            auto stream = std::make_shared<std::ifstream>(file, std::ios::binary);
            const bool get = req.method == "GET";
            // A cut drops transfers of the whole file; the rest of one asked for later comes.
            const bool cut = options.cutTransfers && get && whole;
            const bool stall = options.stallTransfers && get;
            const int slowMs = options.slowMs;
            const Options* o = &options;
            res.set_content_provider(
                size + static_cast<size_t>(options.overstateBytes), "application/octet-stream",
                [stream, size, cut, stall, slowMs, o](size_t offset, size_t length,
                                                      httplib::DataSink& sink) {
                    // Chunks go out at offsets 0, 65536 and so on. For a 200 KiB file, the call at
                    // 131072 is past 102400 and drops the connection after 128 KiB.
                    if (cut && offset >= size / 2)
                        return false;  // the connection drops
                    if (offset >= size)
                        return false;  // all there is; an overstated length is never reached
                    if (stall && offset >= kChunk) {
                        PauseUnlessStopping(*o, 24 * 3600 * 1000);
                        return false;
                    }
                    std::vector<char> buffer(std::min(length, kChunk));
                    // Seeking on every call lets the provider serve whatever offset the library
                    // asks for, including the start of a range.
                    stream->seekg(static_cast<std::streamoff>(offset));
                    stream->read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
                    size_t got = static_cast<size_t>(stream->gcount());
                    // A read that yields nothing or a write the sink refuses ends the transfer.
                    if (got == 0 || !sink.write(buffer.data(), got))
                        return false;
                    // The pause follows each chunk, so a transfer takes at least one pause per 64
                    // KiB.
                    if (slowMs > 0)
                        PauseUnlessStopping(*o, slowMs);
                    return true;
                });
        });
}

}  // namespace twservice
