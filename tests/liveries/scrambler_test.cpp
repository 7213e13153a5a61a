/*
 * Sends registrations, airline codes and type codes through their encrypt and decrypt functions
 * and checks that the original comes back and that the stored text can stand in a separated list.
 * Registrations and types keep their length, while the airline codes of the fixture are stored as
 * six characters. A registration is scrambled by position, which limits it to 24 characters, and
 * "+" is left as it is. Input that cannot be stored throws, and some odd input is only logged, so
 * the tests check the log as well as the results.
 */
#include <gtest/gtest.h>

#include <random>
#include <stdexcept>
#include <string>

#include "liveries_fixture.h"

namespace vrx::testing {
namespace {

class ScramblerTest : public LiveriesFixture {};

// Blanks, commas, tabs and line ends separate entries in stored text, so none of them may come out
// of the scrambling.
bool storedFormIsSafe(const std::string& stored)
{
    return stored.find_first_of(", \t\r\n") == std::string::npos;
}

TEST_F(ScramblerTest, RegistrationsOfOneToTwentyFourCharactersComeBack)
{
    const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-";
    // The fixed seed gives the same registrations in each run, so a failure can be repeated.
    std::mt19937 random(20261226);
    for (int round = 0; round < 3000; ++round) {
        // Round 0 gives length 1, round 23 gives 24 and round 24 starts again at 1, so each length
        // is tried 125 times.
        const std::size_t length = 1 + round % 24;
        std::string plain;
        for (std::size_t i = 0; i < length; ++i) {
            plain += alphabet[random() % alphabet.size()];
        }
        const std::string stored = gf_encryptRegcode(plain);
        ASSERT_EQ(stored.size(), plain.size()) << plain;
        ASSERT_TRUE(storedFormIsSafe(stored)) << plain << " -> " << stored;
        // The alphabet has no "+", so one in the stored text could not be told from a "+" that was
        // kept in place.
        ASSERT_EQ(stored.find('+'), std::string::npos) << plain;
        ASSERT_EQ(gf_decryptRegcode(stored), plain);
    }
    // Every printable character but the lower-case letters and "," comes back too, at every position.
    for (char c = '!'; c <= '~'; ++c) {
        if ((c >= 'a' && c <= 'z') || c == ',') {
            continue;
        }
        // Filling all 24 places with one character tries it at each position in a single call.
        const std::string plain(24, c);
        const std::string stored = gf_encryptRegcode(plain);
        EXPECT_TRUE(storedFormIsSafe(stored)) << c;
        EXPECT_EQ(gf_decryptRegcode(stored), plain) << c;
        EXPECT_EQ(stored.find('+') != std::string::npos, c == '+') << c;
    }
}

TEST_F(ScramblerTest, PlusStaysInPlaceAndPositionsDiffer)
{
    const std::string stored = gf_encryptRegcode("D+ABCD");
    EXPECT_EQ(stored[1], '+');
    EXPECT_EQ(gf_decryptRegcode(stored), "D+ABCD");
    // The same character gives different stored characters at different positions.
    const std::string same = gf_encryptRegcode("AAAA");
    EXPECT_NE(same[0], same[1]);
    EXPECT_NE(same[1], same[2]);
}

TEST_F(ScramblerTest, RegistrationErrors)
{
    EXPECT_EQ(gf_encryptRegcode(""), "");
    EXPECT_EQ(gf_decryptRegcode(""), "");

    // The inner catch checks the message and throws again, because EXPECT_THROW checks only the
    // type.
    EXPECT_THROW(
        {
            try {
                gf_encryptRegcode("D-AbCD");
            } catch (const std::runtime_error& e) {
                EXPECT_STREQ(e.what(), "regcode encrypt error");
                throw;
            }
        },
        std::runtime_error);
    EXPECT_TRUE(logHas("lower case in regcode encryp D-AbCD"));

    // A blank or a comma would spoil a stored list.
    EXPECT_THROW(gf_encryptRegcode("D ABC"), std::runtime_error);
    EXPECT_THROW(gf_encryptRegcode("D,ABC"), std::runtime_error);

    // One character and more than 24 are warned about; the 25th character is out of range.
    EXPECT_EQ(gf_decryptRegcode(gf_encryptRegcode("X")), "X");
    EXPECT_TRUE(logHas("===> X"));
    const std::string long25(25, 'A');
    // std::out_of_range is not a std::runtime_error, so a caller that catches only the latter
    // misses an overlong registration.
    EXPECT_THROW(gf_encryptRegcode(long25), std::out_of_range);
    EXPECT_TRUE(logHas("===> " + long25));
    EXPECT_THROW(gf_decryptRegcode(long25), std::out_of_range);
}

TEST_F(ScramblerTest, AirlineForm)
{
    for (const auto& code : fixtureAirlines()) {
        const std::string stored = gf_encryptAirline(code);
        ASSERT_EQ(stored.size(), 6u);
        ASSERT_TRUE(storedFormIsSafe(stored)) << code;
        ASSERT_EQ(gf_decryptAirline(stored), code);
    }
    EXPECT_EQ(gf_decryptAirline(""), "");
    // Three characters are taken as a code that was never encrypted: it comes back unchanged, with
    // a log line.
    EXPECT_EQ(gf_decryptAirline("DLH"), "DLH");
    EXPECT_TRUE(logHas("===> Unencrypted airline DLH in decrypt airl?"));
    // Lengths 4, 5, 1 and 7 are neither empty, plain (3) nor stored (6), so each has to throw.
    for (const std::string bad : {"DLHX", "DLHXY", "D", "DLHDLHD"}) {
        try {
            gf_decryptAirline(bad);
            ADD_FAILURE() << bad;
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()), "decrypt airl \"" + bad + "\" error");
        }
    }
    EXPECT_THROW(gf_encryptAirline("DLHX"), std::runtime_error);
}

TEST_F(ScramblerTest, TypeForm)
{
    for (const auto& type : fixtureTypes()) {
        const std::string stored = gf_encryptType(type.icao);
        ASSERT_EQ(stored.size(), type.icao.size());
        ASSERT_TRUE(storedFormIsSafe(stored)) << type.icao;
        ASSERT_EQ(gf_decryptType(stored), type.icao);
    }
    EXPECT_EQ(gf_decryptType(""), "");
    EXPECT_EQ(gf_encryptType(""), "");
    // A function that returned its input would pass the round trip above, so one code is checked
    // to change.
    EXPECT_NE(gf_encryptType("B738"), "B738");
}

}  // namespace
}  // namespace vrx::testing
