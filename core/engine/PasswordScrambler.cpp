/*
 * Scrambling builds its 90-character alphabet once. ConvertBase does long division on digit
 * vectors. Scrambling shifts each byte into 1 to 255, converts the bytes from base 256 to base 90,
 * and appends the shift as one more character. Unscrambling reads the shift back and reverses both
 * steps.
 */
#include "engine/PasswordScrambler.h"

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

namespace tw {
namespace {

// The alphabet's size and the number of possible shifts.
constexpr int kBase = 90;
constexpr size_t kMaxPasswordBytes = 255;

// The printable ASCII characters without those an INI reader treats specially: quotes,
// semicolon and backslash. Exactly 90 of them.
const std::string& Alphabet() {
    static const std::string alphabet = [] {
        std::string a;
        // 94 printable characters minus the 4 excluded ones leave 90.
        for (char c = 33; c <= 126; ++c) {
            if (c != '"' && c != '\'' && c != ';' && c != '\\')
                a += c;
        }
        return a;
    }();
    return alphabet;
}

// Converts big-endian digits from one base to another.
std::vector<int> ConvertBase(const std::vector<int>& digits, int from, int to) {
    // Each pass divides the whole number by `to`; the remainder is the next digit from the low
    // end. Leading zeros are dropped, and empty input gives empty output. Example: {1,0} from 256
    // to 90 is 256, which is 2 r 76, giving {2,76}.
    std::vector<int> number = digits, result;
    while (!number.empty()) {
        std::vector<int> quotient;
        int remainder = 0;
        for (int d : number) {
            int value = remainder * from + d;
            int q = value / to;
            remainder = value % to;
            if (!quotient.empty() || q != 0)
                quotient.push_back(q);
        }
        result.push_back(remainder);
        number = std::move(quotient);
    }
    std::reverse(result.begin(), result.end());
    return result;
}

}  // namespace

std::string ScramblePassword(const std::string& password, int shift) {
    const std::string& alphabet = Alphabet();
    std::vector<int> bytes;
    // Input stops at the first zero byte or after 255 bytes.
    for (size_t i = 0; i < password.size() && i < kMaxPasswordBytes; ++i) {
        int b = static_cast<uint8_t>(password[i]);
        if (b == 0)
            break;
        // Example: 'A' (65) with shift 89 gives (64+89)%255+1 = 154.
        bytes.push_back(((b - 1 + shift) % 255) + 1);  // never 0, so no leading zero is lost
    }
    std::string out;
    for (int d : ConvertBase(bytes, 256, kBase))
        out += alphabet[static_cast<size_t>(d)];
    // The shift indexes the alphabet directly, so it must lie in 0..89.
    out += alphabet[static_cast<size_t>(shift)];
    return out;
}

std::string ScramblePassword(const std::string& password) {
    std::random_device device;
    return ScramblePassword(password, static_cast<int>(device() % kBase));
}

std::string UnscramblePassword(const std::string& scrambled) {
    if (scrambled.empty())
        return {};
    const std::string& alphabet = Alphabet();
    std::vector<int> digits;
    for (char c : scrambled) {
        // Characters outside the alphabet are read as digit 0.
        size_t pos = alphabet.find(c);
        digits.push_back(pos == std::string::npos ? 0 : static_cast<int>(pos));
    }
    int shift = digits.back() % kBase;
    digits.pop_back();
    std::vector<int> bytes = ConvertBase(digits, kBase, 256);
    if (bytes.size() > kMaxPasswordBytes)
        bytes.erase(bytes.begin(), bytes.end() - kMaxPasswordBytes);
    std::string password;
    for (int b : bytes)
        password += static_cast<char>((((b - 1 - shift) % 255 + 255) % 255) + 1);
    return password;
}

}  // namespace tw
