#include <gtest/gtest.h>

#include <cerrno>
#include <stdexcept>
#include <string>

#include "foundation/foundation.h"

namespace vrx {
namespace {

struct MessageCase {
    const char* label;
    bool user;
    int code;
    const char* text;
    const char* expected;
};

TEST(Exceptions, MessagesCarryTheNumberExceptUserError99)
{
    const MessageCase cases[] = {
        {"user 99 stands alone", true, 99, "abc", "abc"},
        {"user 98", true, 98, "abc", "98: abc"},
        {"user 0", true, 0, "abc", "0: abc"},
        {"user negative", true, -99, "abc", "-99: abc"},
        {"user empty text", true, 53, "", "53: "},
        {"sys 40", false, 40, "abc", "sys error 40: abc"},
        {"sys 99 keeps its number", false, 99, "abc", "sys error 99: abc"},
        {"sys negative", false, -7, "abc", "sys error -7: abc"},
        {"sys 0", false, 0, "x", "sys error 0: x"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        try {
            if (c.user) {
                throw UserErrorException(c.code, c.text);
            }
            throw SysErrorException(c.code, c.text);
        } catch (const std::runtime_error& e) {  // both reach a handler of the standard error
            EXPECT_EQ(std::string(e.what()), c.expected);
        }
    }
}

TEST(Exceptions, KindsAreTellApartByTypeOnly)
{
    bool caughtUser = false;
    try {
        throw UserErrorException(5, "folder");
    } catch (const SysErrorException&) {
        FAIL() << "a user error must not be caught as a system error";
    } catch (const UserErrorException& e) {
        caughtUser = true;
        EXPECT_STREQ(e.what(), "5: folder");
    }
    EXPECT_TRUE(caughtUser);

    const SysErrorException original(5, "bind");
    const SysErrorException copy = original;  // thrown by value: a copy has the same message
    EXPECT_STREQ(copy.what(), original.what());
}

TEST(Exceptions, VocabularyFormatsItsValues)
{
    struct VocabularyCase {
        std::string message;
        const char* expected;
    };
    const VocabularyCase cases[] = {
        {SysErrorException(sys_err::fileWrite, "Log.txt").what(), "sys error 40: Failed to write file Log.txt"},
        {SysErrorException(sys_err::bindPort, "10747", gf_wsaErrorText(10048)).what(),
         "sys error 5: Bind failed at port 10747 with error 10048 Address already in use"},
        {SysErrorException(sys_err::latLon, 52.5, 4.25).what(), "sys error 744: lalo:52.500000,4.250000"},
        {SysErrorException(sys_err::headingValue, 361.256).what(), "sys error 746: true heading:361.26"},
        {SysErrorException(sys_err::hexid, "zz").what(), "sys error 640: hexid incorrectzz"},
        {SysErrorException(sys_err::reuseAddress).what(), "sys error 4: setsockopt(SO_REUSEADDR) failed"},
        {UserErrorException(user_err::wrongFolder, "Tarnwick_P3D", "Tarnwick_P3D").what(),
         "41: Tarnwick_P3D must be run from the Tarnwick_P3D folder!"},
        {UserErrorException(user_err::noAfolder).what(),
         "49: Set afolder parameter(-s) to your add-on airports first, see Manual 6.1"},
        {UserErrorException(user_err::newVersion, "10.9.0", "C:\\x\\install_new_version.exe").what(),
         "New version 10.9.0 available. Exit here, and run as administrator:   \"C:\\x\\install_new_version.exe\""},
        {UserErrorException(user_err::failedLiveries, "P3D").what(),
         "81: there are too many liveries that could not be created by P3D!, see Log.txt"},
        {UserErrorException(user_err::standFileParameter, "altitude").what(), "65: Parameter altitude not found"},
        // A value that holds braces is taken as text, not as a format.
        {UserErrorException(user_err::emptyFolder, "bad {} path").what(), "5: bad {} path"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.message, c.expected);
    }
}

TEST(Exceptions, WinsockErrorTexts)
{
    const std::pair<int, const char*> cases[] = {
        {10048, "10048 Address already in use"},
        {10004, "10004 Interrupted system call"},
        {10040, "10040 Messenger too long"},
        {10058, "10058 Can't send numLines socket shutdown"},
        {11004, "11004 No host data of that type was found"},
        {0, "0 Unknown errror code"},
        {10005, "10005 Unknown errror code"},
        {-1, "-1 Unknown errror code"},
    };
    for (const auto& [code, expected] : cases) {
        EXPECT_EQ(gf_wsaErrorText(code), expected) << code;
    }
}

TEST(Exceptions, PosixErrnoMapsToWinsockTexts)
{
    const std::pair<int, const char*> cases[] = {
        {EADDRINUSE, "10048 Address already in use"},
        {ECONNREFUSED, "10061 Connection refused"},
        {EWOULDBLOCK, "10035 Operation would block"},
        {EAGAIN, "10035 Operation would block"},
        {ENOTSOCK, "10038 Socket operation on non-socket"},
        {EINTR, "10004 Interrupted system call"},
        {ETIMEDOUT, "10060 Connection timed out"},
    };
    for (const auto& [errnoValue, expected] : cases) {
        EXPECT_EQ(gf_socketErrorText(errnoValue), expected) << errnoValue;
    }
    EXPECT_EQ(gf_wsaCodeFromErrno(0), 0);  // not a socket error: left as it is
}

}  // namespace
}  // namespace vrx
