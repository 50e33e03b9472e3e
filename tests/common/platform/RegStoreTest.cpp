/*
 * Checks the registry store and its text form: ParseRegText reads an editor-style export into a
 * RegStore, and FormatRegText writes one back out. Find, Ensure, SetValue, FindValue and
 * SubKeyNames reach the keys and values in between. Most tests parse a text, then look values up
 * by key path and name through the Value helper. Others build a store by hand, format it and parse
 * the result again to show nothing changes. The error cases check that a failed parse names the
 * line and the problem.
 */
#include <gtest/gtest.h>

#include "platform/TextCodec.h"
#include "platform/WinTypes.h"
#include "platform/sim/RegStore.h"

using namespace tw::port::sim;
using namespace tw::win;

namespace {

constexpr const char* kHeader = "Windows Registry Editor Version 5.00\r\n\r\n";

// Parses text that is meant to be valid. A failure is reported through the test with the line and
// message from RegParseError, but the store is still returned, so the calling test goes on and its
// own checks fail.
RegStore Parse(const std::string& text) {
    RegStore store;
    RegParseError error;
    EXPECT_TRUE(ParseRegText(text, &store, &error))
        << "line " << error.line << ": " << error.message;
    return store;
}

// Builds the bytes of a string value as stored: the characters unchanged plus a trailing NUL
// unless terminator is false. For example, Bytes("ab") is {'a','b',0}.
std::vector<uint8_t> Bytes(const std::string& s, bool terminator = true) {
    std::vector<uint8_t> b(s.begin(), s.end());
    if (terminator)
        b.push_back(0);
    return b;
}

// Returns the named value of the key at path key, or nullptr when either the key or the value is
// missing, so a test can ASSERT on one pointer.
const RegValue* Value(RegStore& store, const std::string& key, const std::string& name) {
    RegKeyNode* node = store.Find(key);
    return node ? RegStore::FindValue(*node, name) : nullptr;
}

}  // namespace

// One key holds each form the parser reads: a default value written as @, an escaped quoted
// string, a dword, a hex blob continued onto a second line, and the typed hex(2), hex(7) and
// hex(b) forms.
TEST(RegStore, ReadsEveryValueForm) {
    RegStore store = Parse(std::string(kHeader) +
                           "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Veyra\\Tarnwell]\r\n"
                           "@=\"default\"\r\n"
                           "\"InstallPath\"=\"C:\\\\Program Files\\\\Veyra \\\"Tarnwell\\\"\"\r\n"
                           "\"ForceInstall\"=dword:0000002a\r\n"
                           "\"Blob\"=hex:01,ff,\\\r\n  10\r\n"
                           "\"Expand\"=hex(2):25,00,54,00,45,00,4d,00,50,00,25,00,00,00\r\n"
                           "\"Multi\"=hex(7):61,00,00,00,62,00,00,00,00,00\r\n"
                           "\"Big\"=hex(b):01,00,00,00,00,00,00,00\r\n");
    const std::string key = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Veyra\\Tarnwell";
    // String types given as hex are stored as UTF-8. The 14 UTF-16 bytes of hex(2) become the 7
    // bytes of "%TEMP%" plus NUL, and the 10 bytes of hex(7) become {'a',0,'b',0,0}.
    // dword:0000002a is stored little-endian as {42,0,0,0}.
    struct Case {
        const char* name;
        uint32_t type;
        std::vector<uint8_t> data;
    } cases[] = {
        {"", kRegSz, Bytes("default")},
        {"InstallPath", kRegSz, Bytes("C:\\Program Files\\Veyra \"Tarnwell\"")},
        {"ForceInstall", kRegDword, {42, 0, 0, 0}},
        {"Blob", kRegBinary, {1, 0xff, 0x10}},
        {"Expand", kRegExpandSz, Bytes("%TEMP%")},
        {"Multi", kRegMultiSz, {'a', 0, 'b', 0, 0}},
        {"Big", kRegQword, {1, 0, 0, 0, 0, 0, 0, 0}},
    };
    // ASSERT_NE stops the test at the first missing value, because the two checks after it would
    // dereference null.
    for (const Case& c : cases) {
        const RegValue* v = Value(store, key, c.name);
        ASSERT_NE(v, nullptr) << c.name;
        EXPECT_EQ(v->type, c.type) << c.name;
        EXPECT_EQ(v->data, c.data) << c.name;
    }
    // Names of keys and values compare without case; parents exist implicitly.
    EXPECT_NE(Value(store, "hkey_local_machine\\software\\veyra\\TARNWELL", "forceinstall"),
              nullptr);
    EXPECT_NE(store.Find("HKEY_LOCAL_MACHINE\\SOFTWARE"), nullptr);
}

// Builds values the text form must carry exactly: a string without its NUL, one holding a line
// break, a two-byte dword, a type number of no known kind, and a 100-byte blob long enough to
// wrap.
TEST(RegStore, WritesWhatItReads) {
    RegStore store;
    RegKeyNode& key = store.Ensure("HKEY_LOCAL_MACHINE\\SOFTWARE\\Veyra");
    std::vector<uint8_t> longBlob(100);
    for (size_t i = 0; i < longBlob.size(); ++i)
        longBlob[i] = static_cast<uint8_t>(i);
    RegStore::SetValue(key, {"Text", kRegSz, Bytes("a \"quoted\" C:\\path")});
    RegStore::SetValue(key, {"", kRegSz, Bytes("default")});
    RegStore::SetValue(key, {"Number", kRegDword, {1, 2, 3, 4}});
    RegStore::SetValue(key, {"Blob", kRegBinary, longBlob});
    RegStore::SetValue(key, {"Expand", kRegExpandSz, Bytes("%windir%\\\xC3\xA9")});
    RegStore::SetValue(key, {"NoTerminator", kRegSz, Bytes("abc", false)});
    RegStore::SetValue(key, {"Lines", kRegSz, Bytes("a\r\nb")});
    RegStore::SetValue(key, {"ShortDword", kRegDword, {1, 2}});
    RegStore::SetValue(key, {"Odd", 0x1234, {9}});
    // A key with no values must still be written, so that it exists after the round trip checked
    // below.
    store.Ensure("HKEY_CURRENT_USER\\SOFTWARE\\Veyra\\Tarnwell");

    std::string text = FormatRegText(store);
    EXPECT_EQ(text.rfind("Windows Registry Editor Version 5.00\r\n", 0), 0u);
    EXPECT_NE(text.find("\"Text\"=\"a \\\"quoted\\\" C:\\\\path\"\r\n"), std::string::npos);
    // The bytes {1,2,3,4} are little-endian, so the dword reads 0x04030201.
    EXPECT_NE(text.find("\"Number\"=dword:04030201\r\n"), std::string::npos);
    EXPECT_NE(text.find("@=\"default\"\r\n"), std::string::npos);
    // end - pos is each line's length without its CRLF; this includes every wrapped line of the
    // 100-byte blob.
    for (size_t pos = 0, end; (end = text.find("\r\n", pos)) != std::string::npos; pos = end + 2) {
        EXPECT_LE(end - pos, 80u) << "long hex values wrap like the registry editor's";
    }

    // The written text is parsed again. Each value set above must come back with the same type and
    // bytes, including the one without a terminator and the one of unknown type.
    RegStore again = Parse(text);
    for (const RegValue& original : key.values) {
        const RegValue* read = Value(again, "HKEY_LOCAL_MACHINE\\SOFTWARE\\Veyra", original.name);
        ASSERT_NE(read, nullptr) << original.name;
        EXPECT_EQ(read->type, original.type) << original.name;
        EXPECT_EQ(read->data, original.data) << original.name;
    }
    EXPECT_NE(again.Find("HKEY_CURRENT_USER\\SOFTWARE\\Veyra\\Tarnwell"), nullptr);
    // Formatting the reread store gives the same text, so formatting is stable across any number
    // of round trips.
    EXPECT_EQ(FormatRegText(again), text);
}

// Bytes in a quoted string that are not valid UTF-8 are stored as replacement characters, so the
// stored data differs from the input. Writing that store and reading it back then yields the same
// text.
TEST(RegStore, BrokenUtf8InAStringReadsAsReplacementCharacters) {
    RegStore store = Parse(
        "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Veyra]\r\n"
        "\"Version\"=\"0\xD2\xC4\"\r\n");
    const RegValue* value = Value(store, "HKEY_LOCAL_MACHINE\\SOFTWARE\\Veyra", "Version");
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value->data, Bytes("0\xEF\xBF\xBD\xEF\xBF\xBD"));
    const std::string written = FormatRegText(store);
    EXPECT_EQ(FormatRegText(Parse(written)), written) << "it reads back as written";
}

// A, A\Child and A-Z are created out of order, and A exists only through its child. In byte order
// '-' sorts before '\', so a plain sort of whole paths would put A-Z between A and A\Child. The
// formatter must instead write each key's subkeys right after it.
TEST(RegStore, KeysFollowTheirParentsInTheFile) {
    RegStore store;
    store.Ensure("HKEY_LOCAL_MACHINE\\SOFTWARE\\B");
    store.Ensure("HKEY_LOCAL_MACHINE\\SOFTWARE\\A\\Child");
    store.Ensure("HKEY_LOCAL_MACHINE\\SOFTWARE\\A-Z");
    std::string text = FormatRegText(store);
    size_t a = text.find("[HKEY_LOCAL_MACHINE\\SOFTWARE\\A]");
    size_t child = text.find("[HKEY_LOCAL_MACHINE\\SOFTWARE\\A\\Child]");
    size_t az = text.find("[HKEY_LOCAL_MACHINE\\SOFTWARE\\A-Z]");
    ASSERT_NE(a, std::string::npos);
    EXPECT_LT(a, child);
    EXPECT_LT(child, az);
    // SubKeyNames lists only direct children, sorted by name, and includes A even though it was
    // never created on its own.
    EXPECT_EQ(store.SubKeyNames("HKEY_LOCAL_MACHINE\\SOFTWARE"),
              (std::vector<std::string>{"A", "A-Z", "B"}));
}

// Lines are applied in order: Old\Sub and the value a are created first and then removed. [-key]
// deletes a key with its subkeys, and "name"=- deletes one value. Values under a removed key are
// skipped without failing the parse.
TEST(RegStore, RemovalLinesDeleteKeysAndValues) {
    RegStore store =
        Parse(std::string(kHeader) +
              "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Old\\Sub]\r\n\"x\"=\"1\"\r\n"
              "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Keep]\r\n\"a\"=\"1\"\r\n\"b\"=\"2\"\r\n\"a\"=-\r\n"
              "[-HKEY_LOCAL_MACHINE\\SOFTWARE\\Old]\r\n\"ignored\"=\"value of a removed key\"\r\n");
    EXPECT_EQ(store.Find("HKEY_LOCAL_MACHINE\\SOFTWARE\\Old"), nullptr);
    EXPECT_EQ(store.Find("HKEY_LOCAL_MACHINE\\SOFTWARE\\Old\\Sub"), nullptr);
    EXPECT_EQ(Value(store, "HKEY_LOCAL_MACHINE\\SOFTWARE\\Keep", "a"), nullptr);
    EXPECT_NE(Value(store, "HKEY_LOCAL_MACHINE\\SOFTWARE\\Keep", "b"), nullptr);
}

// The editor's Unicode export is UTF-16LE behind the FF FE byte order mark. The parser must detect
// it and store strings as UTF-8, the same as from the UTF-8 text.
TEST(RegStore, ReadsTheEditorsUtf16Export) {
    std::string utf8 =
        std::string(kHeader) + "[HKEY_LOCAL_MACHINE\\SOFTWARE\\V]\r\n\"Name\"=\"Caf\xC3\xA9\"\r\n";
    std::vector<uint8_t> wide = tw::port::Utf8ToUtf16LeBytes(utf8);
    std::string file = "\xFF\xFE" + std::string(wide.begin(), wide.end());
    RegStore store = Parse(file);
    const RegValue* v = Value(store, "HKEY_LOCAL_MACHINE\\SOFTWARE\\V", "Name");
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->data, Bytes("Caf\xC3\xA9"));
}

// Each case gives the 1-based line the error must name and words its message must contain. An
// error in a value is reported on the line where the value starts, even when a hex continuation
// runs past the end of the file. Nine hex digits overflow a dword, and a single backslash inside
// quotes is refused.
TEST(RegStore, BrokenFilesNameTheLine) {
    struct Case {
        std::string text;
        int line;
        const char* words;
    } cases[] = {
        {"REGEDIT4\r\n", 1, "must start with"},
        {"", 1, "must start with"},
        {std::string(kHeader) + "\"x\"=\"1\"\r\n", 3, "before the first key"},
        {std::string(kHeader) + "[HKEY_LOCAL_MACHINE\\A\r\n", 3, "must end with"},
        {std::string(kHeader) + "[HKEY_NOWHERE\\A]\r\n", 3, "not a registry root"},
        {std::string(kHeader) + "[HKEY_LOCAL_MACHINE\\A]\r\n\"x\"=\"open\r\n", 4, "closing quote"},
        {std::string(kHeader) + "[HKEY_LOCAL_MACHINE\\A]\r\n\"x\"=\"C:\\temp\"\r\n", 4,
         "backslash"},
        {std::string(kHeader) + "[HKEY_LOCAL_MACHINE\\A]\r\n\"x\"=dword:123456789\r\n", 4, "dword"},
        {std::string(kHeader) + "[HKEY_LOCAL_MACHINE\\A]\r\n\"x\"=dword:\r\n", 4, "dword"},
        {std::string(kHeader) + "[HKEY_LOCAL_MACHINE\\A]\r\n\"x\"=hex:zz\r\n", 4, "hexadecimal"},
        {std::string(kHeader) + "[HKEY_LOCAL_MACHINE\\A]\r\n\"x\"=hex:01,\\\r\n", 4, "ends early"},
        {std::string(kHeader) + "[HKEY_LOCAL_MACHINE\\A]\r\n\"x\"=hex(q):01\r\n", 4, "hex(n)"},
        {std::string(kHeader) + "[HKEY_LOCAL_MACHINE\\A]\r\n\"x\"=maybe\r\n", 4, "a value must be"},
        {std::string(kHeader) + "[HKEY_LOCAL_MACHINE\\A]\r\n\"x\" \"1\"\r\n", 4, "\"=\" expected"},
        {std::string(kHeader) + "[HKEY_LOCAL_MACHINE\\A]\r\njunk\r\n", 4, "expected a [key]"},
        {[] {
             // Builds a path 20,000 levels deep, which must be refused with a message rather than
             // parsed.
             std::string path = "HKEY_LOCAL_MACHINE";
             for (int i = 0; i < 20000; ++i)
                 path += "\\k";
             return std::string(kHeader) + "[" + path + "]\r\n";
         }(),
         3, "at most 512 levels deep"},
    };
    // Each case gets a fresh store; only the return value, the line and the message are checked.
    for (const Case& c : cases) {
        RegStore store;
        RegParseError error;
        EXPECT_FALSE(ParseRegText(c.text, &store, &error)) << c.text;
        EXPECT_EQ(error.line, c.line) << c.text;
        EXPECT_NE(error.message.find(c.words), std::string::npos) << error.message;
    }
}

// Blank lines and ';' comments may come before the header and between keys. Lines may end in a
// bare LF, and blanks around the name, the '=' and the value are ignored.
TEST(RegStore, CommentsAndBlankLinesAreAllowed) {
    RegStore store = Parse(
        "\r\n; exported by hand\r\nWindows Registry Editor Version 5.00\n\n"
        "; the product\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\V]\n  \"a\" = \"1\"  \n");
    EXPECT_NE(Value(store, "HKEY_LOCAL_MACHINE\\SOFTWARE\\V", "a"), nullptr);
}

TEST(RegStore, ALongContinuedBinaryValueReadsWhole) {
    // 20,000 continuation lines, as a large binary value is written.
    std::string text = std::string(kHeader) + "[HKEY_LOCAL_MACHINE\\A]\r\n\"blob\"=hex:00";
    // i % 10 makes the bytes cycle through 00 to 09. The data is the leading 00 plus 20,000 more,
    // so 20,001 bytes, and the last, for i = 19999, is 09.
    for (int i = 0; i < 20000; ++i)
        text += ",\\\r\n  0" + std::to_string(i % 10);
    RegStore store = Parse(text + "\r\n");
    const RegValue* value = Value(store, "HKEY_LOCAL_MACHINE\\A", "blob");
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value->data.size(), 20001u);
    EXPECT_EQ(value->data.back(), 9);
}
