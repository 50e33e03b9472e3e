/*
 * Loads a repository XML file and judges it more strictly than the product's own reader. The raw
 * bytes are kept, a table of line starts is built from them, and pugixml parses that same buffer.
 * The first fault found is stored with its line: a parse error, then nesting deeper than
 * tw::xml::kMaxDepth, then a raw ampersand. Load must run first, since Problem, ProblemLine,
 * Parsed, Document and LineOf all read the state it fills.
 */
#include "StrictXml.h"

#include <algorithm>
#include <cctype>

#include "FileText.h"
#include "engine/XmlDocument.h"

namespace tw::repo {
namespace {

// "&name;", "&#123;" or "&#x1F;" at `at`.
bool IsReference(const std::string& text, size_t at) {
    // Tests whether the ampersand at `at` opens a reference closed by ';'. "&amp;" and "&#x1F;"
    // pass, while "&#;", "&1a;" and "& x" fail, since a numeric form needs a digit and a named
    // form must start with a letter.
    size_t i = at + 1;
    auto isName = [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '.';
    };
    if (i < text.size() && text[i] == '#') {
        ++i;
        const bool hex = i < text.size() && text[i] == 'x';
        if (hex)
            ++i;
        const size_t digits = i;
        while (i < text.size() && (hex ? std::isxdigit(static_cast<unsigned char>(text[i]))
                                       : std::isdigit(static_cast<unsigned char>(text[i]))))
            ++i;
        return i > digits && i < text.size() && text[i] == ';';
    }
    const size_t name = i;
    while (i < text.size() && isName(text[i]))
        ++i;
    return i > name && std::isalpha(static_cast<unsigned char>(text[name])) && i < text.size() &&
           text[i] == ';';
}

}  // namespace

bool StrictXml::Load(const std::string& path) {
    if (!tw::ReadWholeFile(path, &m_text)) {
        m_problem = "cannot be read";
        return false;
    }
    m_lineStarts = {0};
    for (size_t i = 0; i < m_text.size(); ++i) {
        if (m_text[i] == '\n')
            m_lineStarts.push_back(i + 1);
    }
    // Read as bytes: offsets then stay those of the file (names and IDs are ASCII).
    pugi::xml_parse_result result = m_document.load_buffer(
        m_text.data(), m_text.size(), pugi::parse_default, pugi::encoding_utf8);
    // Load still returns true for text that is not well-formed; the fault is in Problem and Parsed
    // stays false.
    m_parsed = static_cast<bool>(result);
    if (!result) {
        m_problem = std::string("not well-formed XML: ") + result.description();
        m_problemLine = LineAt(static_cast<size_t>(std::max<ptrdiff_t>(result.offset, 0)));
    } else if (tw::xml::Depth(m_document) > tw::xml::kMaxDepth) {
        // What the product refuses to read is a fault of the repository too.
        m_parsed = false;
        m_problem =
            "elements nested more than " + std::to_string(tw::xml::kMaxDepth) + " levels deep";
    } else {
        FindRawAmpersand();
    }
    return true;
}

// Scans the raw text rather than the parsed tree, so only the text outside comments and CDATA
// sections is judged. Returns true after recording the first ampersand that opens no reference, or
// false when there is none or a section is left unclosed.
bool StrictXml::FindRawAmpersand() {
    const std::string& t = m_text;
    for (size_t at = 0; at < t.size(); ++at) {
        const char c = t[at];
        if (c == '<' && at + 1 < t.size() && t[at + 1] == '!') {
            // Comments and CDATA sections hold text as it is.
            const char* close = t.compare(at, 4, "<!--") == 0        ? "-->"
                                : t.compare(at, 9, "<![CDATA[") == 0 ? "]]>"
                                                                     : nullptr;
            // `at` jumps to the start of the closing marker and the scan goes on from there; an
            // unclosed section ends the whole scan.
            if (close && (at = t.find(close, at)) == std::string::npos)
                return false;
        } else if (c == '&' && !IsReference(t, at)) {
            m_problem = "a raw '&' (write it as &amp;)";
            m_problemLine = LineAt(at);
            return true;
        }
    }
    return false;
}

int StrictXml::LineAt(size_t offset) const {
    // The count of line starts not above the offset is its 1-based line: with starts {0, 3},
    // offset 4 gives 2 and offset 2 gives 1.
    auto it = std::upper_bound(m_lineStarts.begin(), m_lineStarts.end(), offset);
    return static_cast<int>(it - m_lineStarts.begin());
}

int StrictXml::LineOf(const pugi::xml_node& node) const {
    // A node without a known offset gets 0, the "whole file" line of a Fault.
    const ptrdiff_t offset = node.offset_debug();
    return offset < 0 ? 0 : LineAt(static_cast<size_t>(offset));
}

}  // namespace tw::repo
