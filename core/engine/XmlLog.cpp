#include "public/XmlLog.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "StringUtil.h"
#include "Trace.h"
#include "Utf8Path.h"
#include "platform/Platform.h"
#include "platform/TextCodec.h"

CXmlLog g_log;

namespace {
constexpr const char* kDeclaration = "<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>";
constexpr size_t kTracedMessageChars = 1024;
constexpr long kClosingTagSearchBytes = 4096;
constexpr const char* kEntryEnd = "</Entry>\n";
}  // namespace

std::string CXmlLog::Escape(const std::string& sMsg) {
    std::string out = sMsg;
    // Control characters other than tab and line ends have no place in an XML 1.0 document.
    for (char& c : out) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 && c != '\t' && c != '\n' && c != '\r')
            c = '?';
    }
    tw::ReplaceAll(out, "&", "&amp;");
    tw::ReplaceAll(out, "<", "&lt;");
    tw::ReplaceAll(out, ">", "&gt;");
    return out;
}

const char* CXmlLog::TypeText(int level) {
    switch (level) {
        case XmlLogError:
            return "Error";
        case XmlLogWarning:
            return "Warning";
        case XmlLogInformation:
            return "Information";
        default:
            return "Unknown";
    }
}

void CXmlLog::SetLogFilePath(const std::string& sPath) {
    TRACE_FUNCTION("CXmlLog::SetLogFilePath");
    m_sFilePath = sPath;
    auto slash = sPath.find_last_of('/');
    std::string folder = slash == std::string::npos ? sPath : sPath.substr(0, slash);
    if (slash == std::string::npos || folder.empty())
        return;
    std::error_code ec;
    // One level only, as the system's folder creation does.
    if (!std::filesystem::create_directory(tw::FsPath(folder), ec) && ec) {
        TRACE_INTERNAL(tw::trace::kError, "Error creating log directory!", "Path: %s, error: %d",
                       folder.c_str(), ec.value());
    }
}

void CXmlLog::Write(int level, const std::string& sMsg) {
    TRACE_FUNCTION("CXmlLog::Write");
    TRACE_INTERNAL(tw::trace::kInfo, "", "LogLevel: %d, sMsg: '%s'...cut", level,
                   sMsg.substr(0, kTracedMessageChars).c_str());
    if (!m_bEnabled)
        return;
    tw::port::LocalTime now = tw::port::Platform::Get().systemInfo().Now();
    std::string block =
        tw::Format("\t<Entry date=\"%04d-%02d-%02d\" time=\"%02d:%02d:%02d\" type=\"%s\">\n",
                   now.year, now.month, now.day, now.hour, now.minute, now.second, TypeText(level));
    // The document declares ISO-8859-1; text outside it becomes "?".
    block +=
        "\t\t<Description>" + tw::port::Utf8ToLatin1(Escape(sMsg)) + "</Description>\n\t</Entry>\n";
    std::lock_guard guard(m_lock);
    Append(block);
}

void CXmlLog::Append(const std::string& block) {
    // Another process (a scheduled scan beside an administrator's run) may append to the same
    // document; the file lock keeps the two from tearing it.
    auto fileLock = tw::port::Platform::Get().sync().LockFile(m_sFilePath);
    const std::string startTag = "<" + m_sRootElement + ">";
    const std::string endTag = "</" + m_sRootElement + ">";
    FILE* file = nullptr;
    if (m_bFirstWrite && m_bOverwrite) {
        file = tw::OpenFile(m_sFilePath, "w+b");
    } else {
        if (FILE* create = tw::OpenFile(m_sFilePath, "ab"))
            std::fclose(create);
        file = tw::OpenFile(m_sFilePath, "r+b");
    }
    if (!file)
        return;  // the entry is lost, as with a missing folder
    std::fseek(file, 0, SEEK_END);
    const long size = std::ftell(file);
    const long headerLength =
        static_cast<long>(std::char_traits<char>::length(kDeclaration) + startTag.size());
    long at = size;  // where the entry goes: over the closing tag, wherever it stands
    if (size >= headerLength) {
        // The closing tag is looked for near the end: a line end or an editor's addition after
        // it must not make the document ill-formed.
        const long from = std::max(0L, size - kClosingTagSearchBytes);
        std::string end(static_cast<size_t>(size - from), '\0');
        std::fseek(file, from, SEEK_SET);
        end.resize(std::fread(end.data(), 1, end.size(), file));
        size_t found = end.rfind(endTag);
        if (found != std::string::npos) {
            at = from + static_cast<long>(found);
        } else if (size_t last = end.rfind(kEntryEnd); last != std::string::npos) {
            // An entry torn by a full disk or a kill: what follows the last whole entry goes.
            at = from + static_cast<long>(last + std::char_traits<char>::length(kEntryEnd));
        }
    } else {
        std::string header = std::string(kDeclaration) + "\n" + startTag + "\n";
        std::fseek(file, 0, SEEK_SET);
        std::fwrite(header.data(), 1, header.size(), file);
        at = static_cast<long>(header.size());
    }
    std::fseek(file, at, SEEK_SET);
    std::string tail = block + endTag;
    std::fwrite(tail.data(), 1, tail.size(), file);
    m_bFirstWrite = false;
    std::fclose(file);
    // What stood after the old closing tag is gone with it.
    const auto written = static_cast<uintmax_t>(at) + tail.size();
    std::error_code ec;
    if (written < static_cast<uintmax_t>(size))
        std::filesystem::resize_file(tw::FsPath(m_sFilePath), written, ec);
}
