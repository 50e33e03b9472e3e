/*
 * Checks CWebService's SOAP request building and answer parsing with pugixml as an independent
 * reader. A built request is parsed back to prove that parameter values stay text and cannot add
 * elements. ExtractResult must return the decoded text of "<function>Result", give "" when that
 * element is empty or absent inside a well-formed response, and throw std::runtime_error on
 * answers it cannot use.
 */
#include <gtest/gtest.h>

#include <pugixml.hpp>

#include "web/WebService.h"

namespace {
// The whole text of an element: a value may span several sections.
std::string Text(pugi::xml_node node) {
    std::string text;
    // A value containing "]]>" has to be split over several CDATA sections. Reading only the first
    // child would return just the part before the split.
    for (pugi::xml_node part : node.children())
        text += part.value();
    return text;
}
}  // namespace

// The parameters are given out of name order, and one holds the CDATA terminator followed by
// markup.
TEST(WebService, RequestsKeepEveryValueInsideItsSection) {
    std::string request = CWebService::BuildRequest(
        "CF1", {{"p2", "serial ]]><evil/>"}, {"p1", "VB-4120"}, {"p4", ""}});
    // rfind with position 0 only matches at the start, so this checks the exact prolog and
    // encoding that open the request.
    EXPECT_EQ(request.rfind("<?xml version=\"1.0\" encoding=\"Windows-1252\"?><soap:Envelope", 0),
              0u);
    // The parameters come out sorted by name: p1 before p2, although p2 was passed first.
    EXPECT_LT(request.find("<p1>"), request.find("<p2>")) << "parameters by name";
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string(request.c_str())) << request;
    // Envelope, then Body, then the element named after the called function.
    pugi::xml_node call = doc.document_element().first_child().first_child();
    EXPECT_STREQ(call.name(), "CF1");
    EXPECT_EQ(Text(call.child("p2")), "serial ]]><evil/>");
    // Had the value been written into a single CDATA section, its "]]>" would end it and <evil/>
    // would be parsed as a real child element.
    EXPECT_FALSE(call.child("p2").child("evil")) << "no element escaped its section";
    // An empty parameter still yields its element, with no text.
    EXPECT_EQ(Text(call.child("p4")), "");
}

// The second case shows entities are decoded exactly once: "&amp;amp;" becomes "&amp;" and
// "&lt;b&gt;" becomes "<b>".
TEST(WebService, ResultsAreTakenFromTheirElement) {
    struct Case {
        std::string answer;
        std::string result;
    } cases[] = {
        {"<a><CF5Result>4.15.0148</CF5Result></a>", "4.15.0148"},
        {"<CF5Result xmlns='x'>a &lt;b&gt; &amp;amp;</CF5Result>", "a <b> &amp;"},
        {"<soap:Body><CF5Response xmlns='x' /></soap:Body>", ""},
        {"<soap:Body><CF5Result/></soap:Body>", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CWebService::ExtractResult("CF5", c.answer), c.result) << c.answer;
    // An answer that is not a SOAP reply at all is refused, not read as an empty result.
    EXPECT_THROW(CWebService::ExtractResult("CF5", "<html>Service Unavailable</html>"),
                 std::runtime_error);
    // Only the Result element of the named function counts; CF1Result in an answer read for CF5
    // raises an error.
    EXPECT_THROW(CWebService::ExtractResult("CF5", "<CF1Result>x</CF1Result>"), std::runtime_error)
        << "another function's result is no answer";
}

// 20000 repetitions of " a" give 40000 characters after the open tag.
TEST(WebService, ALongBrokenAnswerIsRefusedInOnePass) {
    // An opening tag without its end, followed by 40 KB of attributes: once a stack overflow.
    std::string answer = "<CF4Response";
    for (int i = 0; i < 20000; ++i)
        answer += " a";
    // The unterminated tag makes the answer unparsable, so it is refused with an exception rather
    // than returning a result.
    EXPECT_THROW(CWebService::ExtractResult("CF4", answer), std::runtime_error);
    // Closing the same tag makes it a well-formed, empty CF4Response with no CF4Result, which
    // yields "".
    EXPECT_EQ(CWebService::ExtractResult("CF4", answer + " />"), "");
}
