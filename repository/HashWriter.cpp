#include "HashWriter.h"

#include <pugixml.hpp>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string_view>

#include "FileText.h"
#include "Layout.h"
#include "StringUtil.h"
#include "engine/Digest.h"

namespace fs = std::filesystem;

namespace tw::repo {
namespace {

// The element at `at` ("<SHA256>...</SHA256>" or "<SHA256/>") with `value` as its text.
std::string ReplaceElement(const std::string& text, size_t at, const std::string& value) {
    // The '>' of the opening tag decides the form: a '/' just before it means an empty <SHA256/>,
    // which is replaced whole. Without a '>' or a closing tag, the text comes back unchanged.
    const size_t openEnd = text.find('>', at);
    if (openEnd == std::string::npos)
        return text;
    const std::string element = "<SHA256>" + value + "</SHA256>";
    if (text[openEnd - 1] == '/')
        return text.substr(0, at) + element + text.substr(openEnd + 1);
    const size_t close = text.find("</SHA256>", openEnd);
    if (close == std::string::npos)
        return text;
    // 9 is the length of "</SHA256>".
    return text.substr(0, at) + element + text.substr(close + 9);
}

// Just past the element named `name` that starts first in the text ("<NAME>...</NAME>" or
// "<NAME/>"); npos when there is none.
size_t EndOfElement(const std::string& text, const std::string& name, size_t from = 0) {
    // A match counts only when the character after "<NAME" is '>', a blank or '/'. For FILE, the
    // 'S' of "<FILES>" makes the loop search on.
    size_t open = text.find("<" + name, from);
    // "<FILE" must not stop at "<FILES>".
    while (open != std::string::npos && open + name.size() + 1 < text.size() &&
           std::string_view("> \t\r\n/").find(text[open + name.size() + 1]) ==
               std::string_view::npos)
        open = text.find("<" + name, open + 1);
    if (open == std::string::npos)
        return std::string::npos;
    const size_t openEnd = text.find('>', open);
    if (openEnd == std::string::npos)
        return std::string::npos;
    // A self-closing element ends just past its '>'.
    if (text[openEnd - 1] == '/')
        return openEnd + 1;
    const size_t close = text.find("</" + name + ">", openEnd);
    // The closing tag is name.size() + 3 long; for example "</FILE>" is 4 + 3 = 7 characters.
    return close == std::string::npos ? std::string::npos : close + name.size() + 3;
}

}  // namespace

std::string WithSha256(const std::string& text, size_t anchorEnd, const std::string& value) {
    size_t next = anchorEnd;
    // Blanks and newlines after the anchor are skipped, so a <SHA256> on the next line is still
    // found and replaced rather than duplicated.
    while (next < text.size() && std::isspace(static_cast<unsigned char>(text[next])))
        ++next;
    // When next has reached the end of the text, compare finds no match, so the value is inserted.
    if (text.compare(next, 7, "<SHA256") == 0)
        return ReplaceElement(text, next, value);
    // The new line copies the leading blanks of the anchor's line. For example, with "
    // <CRC>x</CRC>\n" and anchorEnd 14, "\n  <SHA256>v</SHA256>" goes in at offset 14.
    const size_t lineStart = text.rfind('\n', anchorEnd == 0 ? 0 : anchorEnd - 1);
    const size_t indentFrom = lineStart == std::string::npos ? 0 : lineStart + 1;
    size_t indentTo = indentFrom;
    while (indentTo < text.size() && (text[indentTo] == ' ' || text[indentTo] == '\t'))
        ++indentTo;
    const size_t lineEnd = text.find('\n', anchorEnd);
    // The anchor line's own ending is reused, so CRLF files stay CRLF. With no newline after the
    // anchor, "\n" is used.
    const bool crlf = lineEnd != std::string::npos && lineEnd > 0 && text[lineEnd - 1] == '\r';
    return text.substr(0, anchorEnd) + (crlf ? "\r\n" : "\n") +
           text.substr(indentFrom, indentTo - indentFrom) + "<SHA256>" + value + "</SHA256>" +
           text.substr(anchorEnd);
}

HashResult WriteHashes(const std::string& root) {
    HashResult result;
    // Without html/xml the result is marked unreadable and no file is touched.
    if (!fs::is_directory(root + "/" + kXmlFolder)) {
        result.readable = false;
        result.why = std::string(kXmlFolder) + " is missing";
        return result;
    }
    using tw::digest::Kind;
    for (const std::string& name : DescriptionNames(root)) {
        const std::string file = std::string(kXmlFolder) + "/" + name;
        std::string text;
        pugi::xml_document document;
        if (!tw::ReadWholeFile(root + "/" + file, &text) ||
            !document.load_buffer(text.data(), text.size(), pugi::parse_default,
                                  pugi::encoding_utf8)) {
            result.faults.push_back({file, 0, "cannot be read as XML"});
            continue;
        }
        // Where an element starts in the text: the parser tells where its name does.
        auto start = [&text](const pugi::xml_node& node) {
            const ptrdiff_t at = node.offset_debug();
            return at > 0 && text[static_cast<size_t>(at) - 1] == '<' ? static_cast<size_t>(at) - 1
                                                                      : static_cast<size_t>(at);
        };
        pugi::xml_node top = document.document_element();
        const std::vector<NamedFile> files = FilesOf(top);
        // Edits go to a copy, so comparing it with the original text shows whether anything was
        // set.
        std::string changed = text;
        // From the last to the first, so that earlier offsets stay.
        for (size_t i = files.size(); i-- > 0;) {
            const NamedFile& named = files[i];
            if (named.outside) {
                result.faults.push_back({file, 0,
                                         "'" + tw::Trim(named.node.text().get()) +
                                             "' names no file inside its folder"});
                continue;
            }
            std::string digest;
            if (!tw::digest::OfFile(Kind::Sha256, root + "/" + named.relative, &digest)) {
                result.faults.push_back({file, 0, "file " + named.relative + " is missing"});
                continue;
            }
            if (std::string(top.name()) == "HOTFIX") {
                // The search starts at this FILE's own offset, so the first FILE element from
                // there is this one.
                const size_t end = EndOfElement(changed, "FILE", start(named.node));
                if (end != std::string::npos)
                    changed = WithSha256(changed, end, digest);
                continue;
            }
            // An existing top-level <SHA256> is replaced in place, wherever it stands.
            if (pugi::xml_node existing = top.child("SHA256")) {
                changed = ReplaceElement(changed, start(existing), digest);
                continue;
            }
            // <CRC> is preferred as the anchor and <PACKAGEID> is the fallback. When neither
            // exists, no hash is written and no fault is recorded.
            pugi::xml_node anchor = top.child("CRC") ? top.child("CRC") : top.child("PACKAGEID");
            const size_t end =
                anchor ? EndOfElement(changed, anchor.name(), start(anchor)) : std::string::npos;
            if (end != std::string::npos)
                changed = WithSha256(changed, end, digest);
        }
        // written counts only descriptions whose text actually changed.
        if (changed == text)
            continue;
        if (tw::ReplaceWholeFile(root + "/" + file, changed))
            ++result.written;
        else
            result.faults.push_back({file, 0, "cannot be written"});
    }
    return result;
}

}  // namespace tw::repo
