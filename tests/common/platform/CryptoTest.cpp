/*
 * Checks tw::port::Crypto. A hasher from NewHasher must give the known MD5 and SHA-256 digests of
 * "abc", whether it is fed in one piece or in several. Final works only once. RandomBytes fills
 * buffers that differ from each other. Base64Decode accepts only complete four-character groups of
 * the Base64 alphabet, with '=' padding.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/Crypto.h"

using tw::port::Crypto;

namespace {
// Each byte becomes two lowercase hex digits, high half first; 0x9f gives "9f".
std::string Hex(const std::string& bytes) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}
}  // namespace

TEST(Crypto, DigestsArriveThePiecesHowever) {
    struct Case {
        Crypto::Hash hash;
        std::string digest;  // of "abc"
    } cases[] = {
        {Crypto::Hash::Md5, "900150983cd24fb0d6963f7d28e17f72"},
        {Crypto::Hash::Sha256, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
    };
    for (const Case& c : cases) {
        std::string whole, pieces;
        auto one = Crypto::NewHasher(c.hash);
        // The && chain stops at a null hasher or at the first failed step.
        ASSERT_TRUE(one && one->Update("abc", 3) && one->Final(&whole));
        auto three = Crypto::NewHasher(c.hash);
        // A zero-length update sits between the two pieces and must not change the digest.
        ASSERT_TRUE(three && three->Update("a", 1) && three->Update("", 0) &&
                    three->Update("bc", 2) && three->Final(&pieces));
        EXPECT_EQ(Hex(whole), c.digest);
        EXPECT_EQ(pieces, whole);
        EXPECT_FALSE(three->Final(&pieces)) << "a spent hasher gives no second digest";
    }
}

TEST(Crypto, RandomBytesDiffer) {
    unsigned char a[16] = {}, b[16] = {};
    ASSERT_TRUE(Crypto::RandomBytes(a, sizeof a));
    ASSERT_TRUE(Crypto::RandomBytes(b, sizeof b));
    // Two 16-byte draws that came out equal would fail the test.
    EXPECT_NE(std::string(reinterpret_cast<char*>(a), 16),
              std::string(reinterpret_cast<char*>(b), 16));
}

TEST(Crypto, Base64TakesOnlyWholeQuads) {
    struct Case {
        std::string text;
        bool ok;
        std::string bytes;
    } cases[] = {
        {"", true, ""},      {"TWE=", true, "Ma"},       {"TWFu", true, "Man"},
        {"TQ==", true, "M"}, {"TWFuTQ==", true, "ManM"}, {"TWF", false, ""},
        {"TW!u", false, ""},
    };
    for (const Case& c : cases) {
        // The output starts with a marker value, and it is only checked when decoding succeeds.
        std::string bytes = "unchanged";
        EXPECT_EQ(Crypto::Base64Decode(c.text, &bytes), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(bytes, c.bytes) << c.text;
        }
    }
}
