// The nesting limit of the XML that comes from outside: depths as the loader counts them, and
// the limit itself.
#include <gtest/gtest.h>

#include "engine/XmlDocument.h"

namespace {

// `levels` elements one inside the other, the innermost holding `text`.
std::string Nested(size_t levels, const std::string& text) {
    std::string open, close;
    for (size_t i = 0; i < levels; ++i) {
        open += "<x>";
        close += "</x>";
    }
    return open + text + close;
}

}  // namespace

TEST(XmlDocument, DepthCountsTheLevelsBelowTheTopElement) {
    struct Case {
        std::string xml;
        size_t depth;
    } cases[] = {
        {"<a/>", 0},
        {"<a>text</a>", 1},  // its text is a level of its own
        {"<a><b/><c/></a>", 1},
        {"<a><b>t</b><c/></a>", 2},
        {"<?xml version=\"1.0\"?><!-- c --><a><b><c/></b></a><!-- after -->", 2},
        {Nested(10, ""), 9},
        {Nested(10, "t"), 10},
    };
    for (const Case& c : cases) {
        pugi::xml_document document;
        ASSERT_TRUE(document.load_string(c.xml.c_str())) << c.xml;
        EXPECT_EQ(tw::xml::Depth(document), c.depth) << c.xml;
    }
    // Counting stops past the limit.
    pugi::xml_document deep;
    ASSERT_TRUE(deep.load_string(Nested(1000, "").c_str()));
    EXPECT_EQ(tw::xml::Depth(deep, 5), 6u);
}

TEST(XmlDocument, TheLimitIsTheDeepestDocumentTaken) {
    std::string problem;
    pugi::xml_document document;
    // The limit counts levels below the top element: kMaxDepth + 1 elements are taken.
    EXPECT_TRUE(tw::xml::LoadBuffer(document, Nested(tw::xml::kMaxDepth, "t"), &problem))
        << problem;
    EXPECT_TRUE(tw::xml::LoadBuffer(document, Nested(tw::xml::kMaxDepth + 1, ""), &problem))
        << problem;
    EXPECT_FALSE(tw::xml::LoadBuffer(document, Nested(tw::xml::kMaxDepth + 1, "t"), &problem));
    EXPECT_EQ(problem, "elements nested more than 256 levels deep");
    EXPECT_FALSE(document.first_child()) << "a refused document holds nothing";
}
