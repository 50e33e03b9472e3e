#pragma once
// XML read as a repository must be written: well-formed, with every "&" starting a reference
// (the product's own reading forgives a raw one; a strict reader elsewhere would not), and
// each node's line known for the messages.
#include <pugixml.hpp>

#include <string>
#include <vector>

namespace tw::repo {

class StrictXml {
public:
    // False when the file cannot be read; `Problem()` then says why.
    bool Load(const std::string& path);
    // Empty when the text is well-formed; else what is wrong, at `ProblemLine()`.
    const std::string& Problem() const { return m_problem; }
    int ProblemLine() const { return m_problemLine; }
    // Whether the document was read (a raw "&" is a problem of a readable document).
    bool Parsed() const { return m_parsed; }
    const pugi::xml_document& Document() const { return m_document; }
    int LineOf(const pugi::xml_node& node) const;

private:
    int LineAt(size_t offset) const;
    bool FindRawAmpersand();

    std::string m_text;
    std::vector<size_t> m_lineStarts;
    pugi::xml_document m_document;
    std::string m_problem;
    int m_problemLine = 0;
    bool m_parsed = false;
};

}  // namespace tw::repo
