/*
 * Turns registrations, airline codes and type codes into a stored form and back by shifting each
 * character along a fixed 92-character alphabet. The shift depends on the character's position and
 * comes from one table per kind of code; changing a table or the alphabet would make texts already
 * stored decode wrongly. The encrypt functions look up an index and rotate it, while the decrypt
 * functions read tables built at compile time from the same rotations.
 */
#include "liveries/scrambler.h"

#include <array>
#include <cstddef>
#include <stdexcept>

#include <fmt/format.h>

#include "foundation/foundation.h"

namespace vrx {

namespace {

// The stored alphabet: printable ASCII without "," and "+" (92 characters). Every rule is a
// rotation within it, so a stored form holds none of ",", "+", blanks or line ends.
constexpr std::size_t lf_alphabetSize = 92;

// Leaving out two characters moves the indexes: '!' to '*' have 0 to 9, and from '-' on the index
// is the character code less 35, so 'A' (65) has 30 and '~' (126) has 91.
constexpr std::array<char, lf_alphabetSize> lf_makeAlphabet()
{
    std::array<char, lf_alphabetSize> alphabet{};
    std::size_t n = 0;
    for (char c = '!'; c <= '~'; ++c) {
        if (c != ',' && c != '+') {
            alphabet[n++] = c;
        }
    }
    return alphabet;
}

constexpr std::array<char, lf_alphabetSize> lf_alphabet = lf_makeAlphabet();

constexpr std::array<int, 128> lf_makeIndex()
{
    std::array<int, 128> index{};
    for (auto& i : index) {
        i = -1;
    }
    for (std::size_t n = 0; n < lf_alphabetSize; ++n) {
        index[static_cast<unsigned char>(lf_alphabet[n])] = static_cast<int>(n);
    }
    return index;
}

constexpr std::array<int, 128> lf_index = lf_makeIndex();

// Rotation per character position of the registration form.
constexpr std::array<int, 24> lf_regcodeTable{17, 53, 8,  71, 29, 44, 3,  86, 61, 12, 38, 77,
                                              25, 90, 49, 6,  67, 34, 58, 21, 83, 14, 42, 75};
// Rotations of the airline form: the code's characters and their companion characters.
constexpr std::array<int, 3> lf_airlineTable{41, 7, 66};
constexpr std::array<int, 3> lf_airlineCompanion{23, 59, 11};
// Rotation per character position of the type form.
constexpr std::array<int, 4> lf_typeTable{37, 81, 19, 64};

// Decoding tables per position: stored character -> plain character ("+" and characters outside the
// alphabet map to themselves), so that reading a database costs one table load per character.
template <std::size_t N>
constexpr std::array<std::array<char, 128>, N> lf_makeDecoder(const std::array<int, N>& rotations)
{
    // Each position starts as the identity, then the alphabet's entries get the inverse of the
    // rotation. With 53 at position 1, 'Z' (index 55) is stored at (55 + 53) % 92 = 16, which is
    // '3', so decoder[1]['3'] is 'Z'.
    std::array<std::array<char, 128>, N> decoder{};
    for (std::size_t p = 0; p < N; ++p) {
        for (std::size_t c = 0; c < 128; ++c) {
            decoder[p][c] = static_cast<char>(c);
        }
        for (std::size_t n = 0; n < lf_alphabetSize; ++n) {
            const std::size_t stored = (n + static_cast<std::size_t>(rotations[p])) % lf_alphabetSize;
            decoder[p][static_cast<unsigned char>(lf_alphabet[stored])] = lf_alphabet[n];
        }
    }
    return decoder;
}

constexpr auto lf_regcodeDecoder = lf_makeDecoder(lf_regcodeTable);
constexpr auto lf_airlineDecoder = lf_makeDecoder(lf_airlineTable);
constexpr auto lf_typeDecoder = lf_makeDecoder(lf_typeTable);

char lf_decode(const std::array<char, 128>& decoder, char c)
{
    const auto u = static_cast<unsigned char>(c);
    return u < 128 ? decoder[u] : c;
}

int lf_indexOf(char c)
{
    const auto u = static_cast<unsigned char>(c);
    return u < lf_index.size() ? lf_index[u] : -1;
}

// The index must not be negative: -1 shifted by 17 would give 16, a valid character, so callers
// test for -1 first.
char lf_rotate(int index, int by) { return lf_alphabet[static_cast<std::size_t>((index + by) % 92)]; }
}  // namespace

// A "+" stays as it is but still uses up its position: "A+Z" becomes "R+b", from 30 + 17 = 47 and
// 55 + 8 = 63.
std::string gf_encryptRegcode(std::string_view plain)
{
    if (plain.empty()) {
        return {};
    }
    if (plain.size() == 1 || plain.size() > lf_regcodeTable.size()) {
        gf_logWarning(plain);
    }
    std::string stored(plain.size(), ' ');
    for (std::size_t i = 0; i < plain.size(); ++i) {
        const char c = plain[i];
        // Lower-case letters are in the alphabet, so the index test below would let them through.
        if (c >= 'a' && c <= 'z') {
            gf_logLine(fmt::format("lower case in regcode encryp {}", plain));
            throw std::runtime_error("regcode encrypt error");
        }
        if (c == '+') {
            stored[i] = '+';
            continue;
        }
        // A length above 24 has only drawn a warning so far; at() throws std::out_of_range for a
        // position past the table.
        const int by = lf_regcodeTable.at(i);
        const int index = lf_indexOf(c);
        if (index < 0) {
            gf_logLine(fmt::format("character not allowed in regcode encryp {}", plain));
            throw std::runtime_error("regcode encrypt error");
        }
        stored[i] = lf_rotate(index, by);
    }
    return stored;
}

std::string gf_decryptRegcode(std::string_view stored)
{
    std::string plain(stored.size(), ' ');
    for (std::size_t i = 0; i < stored.size(); ++i) {
        plain[i] = lf_decode(lf_regcodeDecoder.at(i), stored[i]);
    }
    return plain;
}

// Tests the length first, so that a 25th character gives an error naming the registration instead
// of the plain std::out_of_range of at().
std::string gf_decryptStoredRegcode(std::string_view stored)
{
    if (stored.size() > lf_regcodeTable.size()) {
        throw std::invalid_argument(
            fmt::format("registration \"{}\" has more than {} characters", stored, lf_regcodeTable.size()));
    }
    return gf_decryptRegcode(stored);
}

// Each character gives two: its rotated form, then a companion made from three times its index.
// 'A' in first place gives 30 + 41 = 71, 'j', and (90 + 23) % 92 = 21, '8'.
std::string gf_encryptAirline(std::string_view plain)
{
    if (plain.size() != lf_airlineTable.size()) {
        throw std::runtime_error(fmt::format("encrypt airl \"{}\" error", plain));
    }
    std::string stored;
    stored.reserve(6);
    for (std::size_t i = 0; i < plain.size(); ++i) {
        const int index = lf_indexOf(plain[i]);
        if (index < 0) {
            throw std::runtime_error(fmt::format("encrypt airl \"{}\" error", plain));
        }
        stored += lf_rotate(index, lf_airlineTable[i]);
        stored += lf_rotate(index * 3, lf_airlineCompanion[i]);
    }
    return stored;
}

std::string gf_decryptAirline(std::string_view stored)
{
    if (stored.empty()) {
        return {};
    }
    if (stored.size() == 3) {
        gf_logWarning(fmt::format("Unencrypted airline {} in decrypt airl?", stored));
        return std::string(stored);
    }
    if (stored.size() != 6) {
        throw std::runtime_error(fmt::format("decrypt airl \"{}\" error", stored));
    }
    std::string plain(3, ' ');
    for (std::size_t i = 0; i < 3; ++i) {
        // The code sits at places 0, 2 and 4; the companions between them are not needed to decode
        // it.
        plain[i] = lf_decode(lf_airlineDecoder[i], stored[2 * i]);
    }
    return plain;
}

// The four rotations repeat, so the length is free: a fifth character is shifted by 37 like the
// first. "A320" becomes "f&Ep". Unlike in a registration, "+" is refused.
std::string gf_encryptType(std::string_view plain)
{
    std::string stored(plain.size(), ' ');
    for (std::size_t i = 0; i < plain.size(); ++i) {
        const int index = lf_indexOf(plain[i]);
        if (index < 0) {
            throw std::runtime_error("type encrypt error");
        }
        stored[i] = lf_rotate(index, lf_typeTable[i % lf_typeTable.size()]);
    }
    return stored;
}

std::string gf_decryptType(std::string_view stored)
{
    std::string plain(stored.size(), ' ');
    for (std::size_t i = 0; i < stored.size(); ++i) {
        // Must take the rotation by the same modulo as gf_encryptType, or types longer than four
        // characters would not come back.
        plain[i] = lf_decode(lf_typeDecoder[i % lf_typeDecoder.size()], stored[i]);
    }
    return plain;
}

}  // namespace vrx
