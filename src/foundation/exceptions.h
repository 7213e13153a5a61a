// The program's two exception kinds, its numbered error texts and the socket error texts.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

#include <fmt/format.h>

namespace vrx {

// One numbered error: its code and the format text of its message ("{}" for each value).
struct SysError {
    int code;
    std::string_view format;
};
struct UserError {
    int code;
    std::string_view format;
};

// A numbered failure of the system, a socket, a file or the data: "sys error <code>: <text>".
class SysErrorException : public std::runtime_error {
public:
    SysErrorException(int code, const std::string& text);
    template <typename... Args>
    explicit SysErrorException(const SysError& error, const Args&... args)
        : SysErrorException(error.code, fmt::format(fmt::runtime(error.format), args...))
    {
    }
};

// A numbered condition the user must act on: "<code>: <text>", or the text alone for code 99.
class UserErrorException : public std::runtime_error {
public:
    UserErrorException(int code, const std::string& text);
    template <typename... Args>
    explicit UserErrorException(const UserError& error, const Args&... args)
        : UserErrorException(error.code, fmt::format(fmt::runtime(error.format), args...))
    {
    }
};

// "<code> <text>" of a Winsock error code; "Unknown errror code" for a code not in the table.
std::string gf_wsaErrorText(int wsaCode);
// The Winsock code that stands for a POSIX errno value; other values are returned unchanged.
int gf_wsaCodeFromErrno(int errnoValue);
// gf_wsaErrorText of the Winsock code of a POSIX errno value.
std::string gf_socketErrorText(int errnoValue);

// System errors.
namespace sys_err {
inline constexpr SysError wsaStartup{0, "WSAStartup failed with error {}"};
inline constexpr SysError getaddrinfo{1, "getaddrinfo failed with error {}"};
inline constexpr SysError socketCreate{2, "socket failed with error {}"};
inline constexpr SysError ioctlsocket{3, "ioctlsocket failed with error {}"};
inline constexpr SysError reuseAddress{4, "setsockopt(SO_REUSEADDR) failed"};
inline constexpr SysError bindPort{5, "Bind failed at port {} with error {}"};
inline constexpr SysError listen{6, "listen failed with error {}"};
inline constexpr SysError clientWaitOption{7, "{} setsockopt failed with error {}"};
inline constexpr SysError dbaseDownload{23, "data base could not be read from on-line?"};
inline constexpr SysError readerStartup{30, "WSA startup error: {}"};
inline constexpr SysError readerSocket{31, "failed to create the socket with error: {}"};
inline constexpr SysError readerBind{32, "bind to stream socket failed with error: {}"};
inline constexpr SysError fileWrite{40, "Failed to write file {}"};
inline constexpr SysError wingspans{288, "exception {} in reading wingspans from \"{}\""};
inline constexpr SysError publishers{299, "exception {} in reading publishers from \"{}\""};
inline constexpr SysError hexid{640, "hexid incorrect{}"};
inline constexpr SysError altitude{641, "altitude {} incorrect, from: {}"};
inline constexpr SysError track{648, "track incorrect {}"};
inline constexpr SysError trueAirspeed{691, "TAS incorrect{}"};
inline constexpr SysError timestamp{741, "timestamp:{}"};
inline constexpr SysError latitude{742, "lat:{}"};
inline constexpr SysError longitude{743, "lon:{}"};
inline constexpr SysError latLon{744, "lalo:{:.6f},{:.6f}"};
inline constexpr SysError heading{745, "true heading:{}"};
inline constexpr SysError headingValue{746, "true heading:{:.2F}"};
inline constexpr SysError groundSpeed{747, "gs:{}"};
inline constexpr SysError verticalSpeed{748, "vs:{}"};
inline constexpr SysError roll{750, "roll:{}"};
}  // namespace sys_err

// User errors.
namespace user_err {
inline constexpr UserError emptyFolder{5, "{}"};
inline constexpr UserError wrongFolder{41, "{} must be run from the {} folder!"};
inline constexpr UserError stockAirportsFolder{42, "parameter {} points to stock airports instead of add-on airports!"};
inline constexpr UserError noLiveriesAutomatic{
    43, "Automatic scan has not found any liveries, switch off automatic and set lfolder parameter(-s), Manual 5.1"};
inline constexpr UserError noLfolder{
    48, "Set lfolder parameter(-s) to your liveries first, see Manual 5.1 (or check Liveries automatic)"};
inline constexpr UserError noAfolder{49, "Set afolder parameter(-s) to your add-on airports first, see Manual 6.1"};
inline constexpr UserError liveryListMissing{51, "File {} not found"};
inline constexpr UserError liveryListSection{52, "{} does not contain a <liveries> section"};
inline constexpr UserError noLiveriesFound{53, "no liveries found"};
inline constexpr UserError dbaseNotRead{60, "\"{}\" not read because of {}"};
inline constexpr UserError dbaseEmptyAttribute{61, "In an xml file section {} {} {} is empty "};
inline constexpr UserError standFileParameter{65, "Parameter {} not found"};
inline constexpr UserError atcModelMissing{71, "atc_model= in [General] section of your aircraft.cfg is empty or missing"};
inline constexpr UserError noUserAircraft{73, "It looks like you have not selected an aircraft as user vehicle"};
inline constexpr UserError simVersionUnknown{
    77, "P3D install path does not contain v5 or v6? Use hidden parameter {}, set it at 5 or 6"};
inline constexpr UserError wrongSimVersion{78, "wrong P3D version \"{}\" connects ... ?"};
inline constexpr UserError otherSimFamily{78, "{}, (MSFS) not being P3D connects ... ?"};
inline constexpr UserError failedLiveries{81, "there are too many liveries that could not be created by {}!, see Log.txt"};
inline constexpr UserError airportListXPath{87, "{}"};
inline constexpr UserError airportListOther{88, "{}"};
inline constexpr UserError standTwice{94, "Parking position {} appears more than once?"};
inline constexpr UserError simConnectVersion{95, "Simconnect Version Mismatch, dwindex: {} "};
inline constexpr UserError newVersion{99, "New version {} available. Exit here, and run as administrator:   \"{}\""};
inline constexpr UserError noInstallPath{151, "No P3D install path detected, type full Install Path above, and press Enter"};
inline constexpr UserError severalInstallPaths{
    153, "More than one P3D version detected, type full Install Path to wanted version above and press Enter"};
inline constexpr UserError liveryListEmpty{533, "{} does not contain liveries"};
}  // namespace user_err

}  // namespace vrx
