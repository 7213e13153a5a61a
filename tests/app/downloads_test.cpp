// Transfers from the download server against a loopback HTTP server: single files, the update check
// and the zip downloads of the database and the registration codes.
#include "shell_fixture.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "support/loopback_http_server.h"

namespace vrx::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Runs the download code against an HTTP server on this computer and checks what is left on disk,
// in the log and in the status text. A test first gives the server a reply for a path, whole, cut
// short or stalled, then calls a download function and looks at the files in the working folder.
// The fixture points the download base at the server through the environment and shortens the
// transfer limits, both of which are process-wide and put back afterwards. The server's requests
// and the log grow over a test, so loops over cases remember their length and look only at what
// was added.
std::string readBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeBytes(const fs::path& path, const std::string& bytes)
{
    // Binary mode keeps line ends as they are, so that what a test compares later is byte for byte
    // what it wrote.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// The bytes of a zip archive with these entries (a name ending in "/" is a folder).
std::string zipBytes(const std::vector<std::pair<std::string, std::string>>& entries)
{
    const fs::path path = "made.zip";
    {
        // The writer lives in its own block so that it is destroyed, and its file closed, before
        // the bytes are read back.
        ZipWriter writer(path);
        for (const auto& [name, content] : entries) {
            if (!name.empty() && name.back() == '/') {
                // The slash only marks a folder in the test's list; addDirectory gets the name
                // without it.
                EXPECT_TRUE(writer.addDirectory(name.substr(0, name.size() - 1)));
            } else {
                EXPECT_TRUE(writer.addFile(name, content));
            }
        }
        EXPECT_TRUE(writer.commit());
    }
    std::string bytes = readBytes(path);
    // The archive is only a step on the way to its bytes. Removing it keeps the working folder
    // free for the checks on left-over files.
    fs::remove(path);
    return bytes;
}

// Bytes that do not compress.
std::string noise(std::size_t size)
{
    std::string bytes(size, '\0');
    // The start value is fixed, so the same size gives the same bytes on each call. Tests rely on
    // this when they put noise into an archive and compute its digest from a second call.
    std::uint32_t state = 12345;
    for (char& c : bytes) {
        state = state * 1664525u + 1013904223u;
        // The top eight bits are taken because the low bits of a generator of this kind repeat
        // after short periods, which would make the data compressible.
        c = static_cast<char>(state >> 24);
    }
    return bytes;
}

// Files in the working folder whose name holds the text (left-over temporary files).
int filesContaining(const std::string& text)
{
    int count = 0;
    // The iterator does not descend into folders, so files left in "input" are not counted here.
    for (const auto& entry : fs::directory_iterator(fs::current_path())) {
        count += entry.path().filename().string().find(text) != std::string::npos ? 1 : 0;
    }
    return count;
}

class Downloads : public ShellTest {
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        // Files left by an earlier run would make the checks for existing or missing files
        // meaningless.
        for (const char* name : {"got.bin", "version.json", "dbase.zip", "AIG-regcodes.zip", "install_new_version.exe"}) {
            fs::remove(name);
        }
        fs::create_directories("input");
        ::setenv("TARNWICK_DOWNLOAD_BASE", server.baseUrl().c_str(), 1);
        // A stalled transfer ends after about two seconds.
        seam::TransferLimits limits;
        // With these values a transfer below 100 bytes per second for one second is given up, and
        // the 20 seconds are only a last bound for the whole transfer.
        limits.connectTimeout = 2s;
        limits.lowSpeedBytesPerSecond = 100;
        limits.lowSpeedTime = 1s;
        limits.overallTimeout = 20s;
        seam::setTransferLimits(limits);
    }

    void TearDown() override
    {
        // The limits are global, so they are reset before the base class cleans up and do not
        // reach other tests.
        seam::resetTransferLimits();
        ::unsetenv("TARNWICK_DOWNLOAD_BASE");
        ShellTest::TearDown();
    }

    // The path is given without a leading slash, because the server's base address already ends in
    // one, while server.set takes paths that begin with it.
    bool download(const std::string& path, const fs::path& file, bool binary = true)
    {
        const CurlHandle handle = gf_curlInit();
        return gf_downloadFile(handle.get(), server.baseUrl() + path, file, binary);
    }

    // As a member the server is running before SetUp reads its address, and it outlives TearDown.
    LoopbackHttpServer server;
};

TEST_F(Downloads, AFileIsInPlaceOnlyWhenTheWholeTransferArrived)
{
    // The body is much longer than the 70,000 bytes sent in the cut case, so the transfer stops
    // well inside it.
    const std::string body(200000, 'x');
    struct Case {
        const char* name;
        HttpReply reply;
        bool ok;
    };
    // A reply with status 200 but no content counts as a failure, just as an error status does.
    const Case cases[] = {
        {"whole", {200, body, HttpReply::Mode::Whole, 0}, true},
        {"not found", {404, "gone", HttpReply::Mode::Whole, 0}, false},
        {"server error", {500, "oops", HttpReply::Mode::Whole, 0}, false},
        {"nothing sent", {200, "", HttpReply::Mode::Whole, 0}, false},
        {"cut short", {200, body, HttpReply::Mode::CutShort, 70000}, false},
    };
    for (const Case& c : cases) {
        // An old file lies at the target before each case. On failure it must be gone as well,
        // otherwise a caller that only looks for the file would take the old content for the new.
        writeBytes("got.bin", "stale content");
        server.set("/file.bin", c.reply);
        EXPECT_EQ(download("file.bin", "got.bin"), c.ok) << c.name;
        if (c.ok) {
            EXPECT_EQ(readBytes("got.bin"), body) << c.name;
        } else {
            EXPECT_FALSE(fs::exists("got.bin")) << c.name << ": a stale file is never left to be read as the new one";
        }
        // The data arrives under a temporary name holding ".part-" and takes the final name only
        // on success, so a failed transfer must clean up that name too.
        EXPECT_EQ(filesContaining(".part-"), 0) << c.name << ": no temporary file stays";
    }
    for (const HttpRequest& request : server.requests()) {
        EXPECT_EQ(request.userAgent, "TRWK");
    }
}

TEST_F(Downloads, TextModeWritesWindowsLineEndsAndFileAddressesWork)
{
    server.set("/notes.txt", {200, "one\ntwo\r\nthree", HttpReply::Mode::Whole, 0});
    ASSERT_TRUE(download("notes.txt", "got.bin", false));
    // A lone line feed becomes a carriage return and line feed, while the pair already present
    // after "two" is not doubled.
    EXPECT_EQ(readBytes("got.bin"), "one\r\ntwo\r\nthree");

    writeBytes("source.dat", "local bytes\n");
    const CurlHandle handle = gf_curlInit();
    ASSERT_TRUE(gf_downloadFile(handle.get(), "file://" + (fs::current_path() / "source.dat").string(), "got.bin", true));
    // In binary mode the lone line feed stays as it is.
    EXPECT_EQ(readBytes("got.bin"), "local bytes\n");
    // The target still holds the content of the copy before; the failed one has to take it away.
    EXPECT_FALSE(gf_downloadFile(handle.get(), "file://" + (fs::current_path() / "missing.dat").string(), "got.bin", true));
    EXPECT_FALSE(fs::exists("got.bin"));
}

TEST_F(Downloads, AMissingFolderOrHandleFailsWithoutATransfer)
{
    server.set("/file.bin", {200, "data", HttpReply::Mode::Whole, 0});
    // The output file is opened before anything is asked of the server, so an unusable folder
    // costs no request. The empty request list at the end shows this.
    EXPECT_FALSE(download("file.bin", "no_such_folder/got.bin"));
    EXPECT_EQ(countLines(logLines(), "could not open output file: no_such_folder/got.bin"), 1);
    EXPECT_FALSE(gf_downloadFile(nullptr, server.baseUrl() + "file.bin", "got.bin", true));
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(Downloads, AClosedPortAndAStalledServerEndTheTransfer)
{
    const CurlHandle handle = gf_curlInit();
    // The port is known to have no listener, so the connection is refused at once and no time
    // limit is needed.
    const std::string closed = "http://127.0.0.1:" + std::to_string(gf_closedLoopbackPort()) + "/file.bin";
    EXPECT_FALSE(gf_downloadFile(handle.get(), closed, "got.bin", true));
    EXPECT_FALSE(fs::exists("got.bin"));

    // The server sends the headers and a little, then nothing: the low-speed limit ends it.
    server.set("/slow.bin", {200, std::string(100000, 's'), HttpReply::Mode::Stall, 10});
    // Ten bytes arrive and then the connection stays open without data. Without the low-speed
    // limit this would last until the overall limit of 20 seconds.
    EXPECT_FALSE(download("slow.bin", "got.bin"));
    EXPECT_FALSE(fs::exists("got.bin"));
    EXPECT_EQ(filesContaining(".part-"), 0);
}

TEST_F(Downloads, TheBaseAddressComesFromTheEnvironmentWithItsSlash)
{
    ::setenv("TARNWICK_DOWNLOAD_BASE", "http://127.0.0.1:1/files", 1);
    // The variable is given without a slash at the end and the function adds it, so that callers
    // can append a path directly.
    EXPECT_EQ(gf_downloadBaseUrl(), "http://127.0.0.1:1/files/");
    EXPECT_EQ(gf_getP3dDownloadUrl(), "http://127.0.0.1:1/files/P3D/");
    ::unsetenv("TARNWICK_DOWNLOAD_BASE");
    // The variable is read on each call, so removing it takes effect at once and the built-in
    // address is returned. That one must use https.
    const std::string built = gf_downloadBaseUrl();
    EXPECT_EQ(built.rfind("https://", 0), 0u) << built;
    EXPECT_EQ(built.back(), '/');
}

// Adds the path of the version file and the content of a small stand-alone installer to the
// download fixture. The content is only compared and hashed here, not run.
class UpdateCheck : public Downloads {
protected:
    static constexpr const char* kVersionPath = "/release/version_P3D.json";
    const std::string kInstaller = "MZ installer bytes";
};

// These cases end after the version file has been read. The running program counts as 10.8.2, so
// the same and a lower version need nothing further, and a missing or unreadable version file must
// not stop the start.
TEST_F(UpdateCheck, OnlyANewerVersionFetchesItsInstaller)
{
    struct Case {
        const char* name;
        int status;
        std::string versionFile;
        const char* installerPath;  // requested, or nullptr when no installer may be asked for
    };
    const Case cases[] = {
        {"no version file", 404, "", nullptr},
        {"same version", 200, "10.8.2\n", nullptr},
        {"older version", 200, "10.7.9\n", nullptr},
        {"garbage", 200, "not a version\n", nullptr},
    };
    for (const Case& c : cases) {
        server.set(kVersionPath, {c.status, c.versionFile, HttpReply::Mode::Whole, 0});
        // The server keeps the requests of all cases, so the count before the call is needed to
        // see that this one adds a single request.
        const std::size_t before = server.requests().size();
        EXPECT_NO_THROW(gf_checkForUpdate()) << c.name;
        const std::vector<HttpRequest> requests = server.requests();
        ASSERT_EQ(requests.size(), before + 1) << c.name << ": only the version file is asked for";
        EXPECT_FALSE(fs::exists("version.json")) << c.name;
        EXPECT_FALSE(fs::exists("install_new_version.exe")) << c.name;
    }
    const std::vector<std::string> lines = logLines();
    // Two of the four cases log this line; the same and the older version are normal outcomes and
    // stay silent.
    EXPECT_EQ(countLines(lines, "===> Program Version file not found?"), 2) << "the missing and the unreadable file";
}

// A newer version leads from the version file to the archive, from there to setup.exe and its
// digest, and ends in an exception that asks the user to run the installer. Versions are compared
// from the left: 11.0.0 is newer than 10.8.2 although its last two numbers are smaller, and so is
// 10.9.0 although its patch number is.
TEST_F(UpdateCheck, ANewerVersionUnpacksItsInstallerAndEndsTheStartUpWithError99)
{
    struct Case {
        const char* name;
        std::string versionFile;
        const char* version;
    };
    const std::string sha = gf_sha256Hex(kInstaller);
    std::string upper = sha;
    // toupper is undefined for negative values, hence the cast to unsigned char. The upper-case
    // digest is used in one case to show that the comparison ignores case.
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // The version file may be plain text, with a colon or an equals sign before the digest and
    // either kind of line end, or a JSON object on one line or several.
    const Case cases[] = {
        {"patch", "10.8.3\r\nsha256: " + sha + "\r\n", "10.8.3"},
        {"major", "11.0.0\nsha256=" + upper, "11.0.0"},
        {"json object", R"({"major": 10, "minor": 9, "patch": 0, "sha256": ")" + sha + "\"}", "10.9.0"},
        {"json over lines", "{\n  \"major\": 12,\n  \"minor\": 0,\n  \"patch\": 1,\n  \"sha256\": \"" + sha + "\"\n}\n",
         "12.0.1"},
    };
    // The stored install path is not where the installer lies.
    PROGRAM_INSTALL_PATH.value = std::string("/somewhere/else");
    for (const Case& c : cases) {
        fs::remove("install_new_version.exe");
        server.set(kVersionPath, {200, c.versionFile, HttpReply::Mode::Whole, 0});
        // The archive's name is built from the version number, so a wrongly parsed version would
        // ask for a path the server does not know.
        const std::string archive = std::string("setup_Tarnwick_P3D_d_v") + c.version + ".zip";
        // The folder entry comes first to show that it is passed over and setup.exe is still
        // found.
        server.set("/release/" + archive, {200, zipBytes({{"setup/", ""}, {"setup.exe", kInstaller}}), HttpReply::Mode::Whole, 0});
        try {
            gf_checkForUpdate();
            // Reached only when no exception came. It records the failure without ending the loop,
            // so the remaining cases still run.
            ADD_FAILURE() << c.name << ": no error 99";
        } catch (const UserErrorException& e) {
            // The message names the full path in the current folder, in quotes because such a path
            // may contain spaces.
            const std::string expected = std::string("New version ") + c.version
                                         + " available. Exit here, and run as administrator:   \""
                                         + (fs::current_path() / "install_new_version.exe").string() + "\"";
            EXPECT_EQ(e.what(), expected) << c.name;
        }
        EXPECT_EQ(readBytes("install_new_version.exe"), kInstaller) << c.name;
        EXPECT_FALSE(fs::exists(archive)) << c.name << ": the archive is removed";
        // Each case has its own version and so its own archive name, which is why one line is
        // expected although the log goes on growing.
        EXPECT_EQ(countLines(logLines(), "downloaded " + archive), 1) << c.name;
    }
}

// A failed update must not keep the program from starting: the call returns normally, no installer
// or archive is left, and the status text names the version.
TEST_F(UpdateCheck, AnInstallerThatCannotBeFetchedOrUnpackedLetsTheStartUpGoOn)
{
    struct Case {
        const char* name;
        HttpReply installer;
    };
    // The cut archive holds noise so that it stays far larger than the 400 bytes sent; content
    // that compresses well could fit into them.
    const Case cases[] = {
        {"missing", {404, "", HttpReply::Mode::Whole, 0}},
        {"not a zip", {200, "garbage bytes", HttpReply::Mode::Whole, 0}},
        {"only a folder", {200, zipBytes({{"setup/", ""}}), HttpReply::Mode::Whole, 0}},
        {"cut short", {200, zipBytes({{"setup.exe", noise(50000)}}), HttpReply::Mode::CutShort, 400}},
    };
    // The digest is the right one for the noise installer, so the cut case fails because of its
    // transfer and not because of a wrong checksum.
    server.set(kVersionPath, {200, "10.8.3\nsha256: " + gf_sha256Hex(noise(50000)), HttpReply::Mode::Whole, 0});
    for (const Case& c : cases) {
        server.set("/release/setup_Tarnwick_P3D_d_v10.8.3.zip", c.installer);
        // Clears the text of the case before, which names the same version and would satisfy the
        // check below.
        gf_clearStatus();
        EXPECT_NO_THROW(gf_checkForUpdate()) << c.name;
        EXPECT_FALSE(fs::exists("install_new_version.exe")) << c.name;
        EXPECT_FALSE(fs::exists("setup_Tarnwick_P3D_d_v10.8.3.zip")) << c.name;
        EXPECT_NE(gf_statusSnapshot().infoText.find("10.8.3"), std::string::npos) << c.name;
    }
    // Only the missing and the cut archive fail in the download. The other two arrive whole and
    // fail when they are unpacked.
    EXPECT_EQ(countLines(logLines(), "Downloading program installer file version 10.8.3 failed"), 2);
}

// The digest is checked at two points. Without a well-formed one of 64 hex digits the installer is
// not even requested; with one, the archive is fetched and setup.exe must match it before it is
// offered.
TEST_F(UpdateCheck, AnInstallerIsOfferedOnlyWhenItsChecksumMatches)
{
    const std::string archive = "/release/setup_Tarnwick_P3D_d_v10.8.3.zip";
    const std::string other = gf_sha256Hex("some other installer");
    struct Case {
        const char* name;
        std::string versionFile;
        bool installerAsked;
        std::string warning;  // a log line that holds this text
    };
    const std::string mismatch = "setup.exe in setup_Tarnwick_P3D_d_v10.8.3.zip has the SHA-256 " + gf_sha256Hex(kInstaller) +
                                 ", the version file states " + other + ": not offered";
    // Dropping the first digit leaves 63, and adding a "g" brings the length back to 64 with a
    // character that is not hex. So both the length and the digits are tested.
    const Case cases[] = {
        {"another digest", "10.8.3\nsha256: " + other, true, mismatch},
        {"no digest", "10.8.3\n", false, "names no SHA-256 of the installer of version 10.8.3"},
        {"digest one digit short", "10.8.3\nsha256: " + other.substr(1), false, "names no SHA-256"},
        {"digest with a non-hex digit", "10.8.3\nsha256: " + other.substr(1) + "g", false, "names no SHA-256"},
        {"json digest of another file", R"({"major": 10, "minor": 8, "patch": 3, "sha256": ")" + other + "\"}", true,
         mismatch},
    };
    server.set(archive, {200, zipBytes({{"setup.exe", kInstaller}}), HttpReply::Mode::Whole, 0});
    for (const Case& c : cases) {
        server.set(kVersionPath, {200, c.versionFile, HttpReply::Mode::Whole, 0});
        gf_clearStatus();
        const std::size_t before = server.requests().size();
        EXPECT_NO_THROW(gf_checkForUpdate()) << c.name << ": no error 99, nothing offered";
        const std::vector<HttpRequest> requests = server.requests();
        // The search starts behind the requests of earlier cases, since an archive requested there
        // would otherwise count for this one.
        const bool asked = std::any_of(requests.begin() + static_cast<std::ptrdiff_t>(before), requests.end(),
                                       [&](const HttpRequest& r) { return r.path == archive; });
        EXPECT_EQ(asked, c.installerAsked) << c.name;
        EXPECT_FALSE(fs::exists("install_new_version.exe")) << c.name;
        EXPECT_FALSE(fs::exists("setup_Tarnwick_P3D_d_v10.8.3.zip")) << c.name;
        EXPECT_EQ(filesContaining(".part-"), 0) << c.name;
        EXPECT_NE(gf_statusSnapshot().infoText.find("10.8.3"), std::string::npos) << c.name << ": the failure is shown";
        const std::vector<std::string> lines = logLines();
        // Both conditions must hold for the same line: the prefix that marks a warning and the
        // text that gives the reason.
        EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
            return line.starts_with("===> ") && line.find(c.warning) != std::string::npos;
        })) << c.name << ": a warning holding \"" << c.warning << "\"";
    }
}

TEST_F(UpdateCheck, AnInstallerEntryAboveTheSizeLimitIsNotOffered)
{
    // Starts from the limits in force, so that the short times set by the fixture remain and only
    // the entry size changes.
    seam::TransferLimits limits = seam::transferLimits();
    limits.maxZipEntryBytes = 4000;
    seam::setTransferLimits(limits);
    // One byte above the limit. The digest in the version file is correct, so the size alone can
    // be the reason for the refusal.
    const std::string big = noise(4001);
    server.set(kVersionPath, {200, "10.8.3\nsha256: " + gf_sha256Hex(big), HttpReply::Mode::Whole, 0});
    server.set("/release/setup_Tarnwick_P3D_d_v10.8.3.zip", {200, zipBytes({{"setup.exe", big}}), HttpReply::Mode::Whole, 0});
    EXPECT_NO_THROW(gf_checkForUpdate());
    EXPECT_FALSE(fs::exists("install_new_version.exe"));
    EXPECT_EQ(filesContaining(".part-"), 0);
    EXPECT_EQ(countLines(logLines(), "===> setup.exe in setup_Tarnwick_P3D_d_v10.8.3.zip is larger than 4000 bytes, not unpacked"), 1);
}

TEST_F(Downloads, FilesComeOverHttpsOrFromThisComputerOnly)
{
    writeBytes("source.dat", "local bytes");
    server.set("/file.bin", {200, "data", HttpReply::Mode::Whole, 0});
    const std::string port = std::to_string(server.port());
    // The path is absolute and begins with a slash, so it can directly follow both the bare file
    // prefix and a host name.
    const std::string local = (fs::current_path() / "source.dat").string();
    struct Case {
        std::string url;
        bool refused;
        bool ok;
    };
    // Refused and failed are different results. Plain http to another host, a file address with a
    // foreign host and ftp are refused with a log line, whereas https to a closed port is
    // permitted and fails only on connecting.
    const Case cases[] = {
        {"http://127.0.0.1:" + port + "/file.bin", false, true},
        {"http://localhost:" + port + "/file.bin", false, true},
        {"file://" + local, false, true},
        {"file://localhost" + local, false, true},
        {"http://192.0.2.1:" + port + "/file.bin", true, false},
        {"http://download.tarnwick-p3d.org/file.bin", true, false},
        {"file://fileserver" + local, true, false},
        {"ftp://127.0.0.1:" + port + "/file.bin", true, false},
        {"https://127.0.0.1:" + std::to_string(gf_closedLoopbackPort()) + "/file.bin", false, false},
    };
    const CurlHandle handle = gf_curlInit();
    for (const Case& c : cases) {
        const std::vector<std::string> before = logLines();
        EXPECT_EQ(gf_downloadFile(handle.get(), c.url, "got.bin", true), c.ok) << c.url;
        EXPECT_EQ(fs::exists("got.bin"), c.ok) << c.url;
        const std::vector<std::string> after = logLines();
        // Cuts off the lines that were there before the call, so that a refusal is counted for its
        // own address only.
        const std::vector<std::string> added(after.begin() + static_cast<std::ptrdiff_t>(before.size()), after.end());
        EXPECT_EQ(countLines(added, "===> download address refused, https only (http or file only on this computer): " + c.url),
                  c.refused ? 1 : 0)
            << c.url;
        // Takes away the file of a successful case, so the next check for its existence speaks of
        // the next download.
        fs::remove("got.bin");
    }
}

// Adds nothing to the fixture; it gives the tests of the two archive downloads a group of their
// own.
class ZipDownloads : public Downloads {};

TEST_F(ZipDownloads, TheDatabaseAndTheRegcodesArchivesGiveTheirLastFileEntry)
{
    // Both downloads are meant to behave alike and differ only in archive name and warnings, so
    // one table of cases runs through a pointer to each function.
    struct Service {
        const char* archive;
        bool (*download)(const fs::path&);
        const char* downloadWarning;
        const char* unzipWarning;
    };
    const Service services[] = {
        {"dbase.zip", &gf_downloadDbase, "===> downloading dbase failed?", "===> unzipping dbase failed?"},
        {"AIG-regcodes.zip", &gf_downloadAigRegcodes, "===> downloading AIG-regcodes failed?",
         "===> unzipping AIG-regcodes failed?"},
    };
    // Two files follow the folder entry, and the result must be the content of the second.
    const std::string good = zipBytes({{"data/", ""}, {"data/first.xml", "<first/>"}, {"data/last.xml", "<dbase>\n</dbase>"}});
    struct Case {
        const char* name;
        HttpReply reply;
        bool ok;
        // Tells which of the two steps is to blame. An archive cut on the way fails as a download,
        // while half an archive sent as a complete reply arrives well and fails when unpacked,
        // because a zip file keeps its directory at the end.
        bool downloadFailed;  // else the archive failed
    };
    const Case cases[] = {
        {"good archive", {200, good, HttpReply::Mode::Whole, 0}, true, false},
        {"not found", {404, "", HttpReply::Mode::Whole, 0}, false, true},
        {"cut transfer", {200, good, HttpReply::Mode::CutShort, 60}, false, true},
        {"truncated archive", {200, good.substr(0, good.size() / 2), HttpReply::Mode::Whole, 0}, false, false},
        {"folders only", {200, zipBytes({{"data/", ""}, {"more/", ""}}), HttpReply::Mode::Whole, 0}, false, false},
    };
    for (const Service& s : services) {
        for (const Case& c : cases) {
            const fs::path target = "input/target.xml";
            writeBytes(target, "stale");
            server.set(std::string("/") + s.archive, c.reply);
            const std::vector<std::string> before = logLines();
            EXPECT_EQ(s.download(target), c.ok) << s.archive << ": " << c.name;
            if (c.ok) {
                // The entry is stored with a lone line feed and written in text mode, so the file
                // has a carriage return before it.
                EXPECT_EQ(readBytes(target), "<dbase>\r\n</dbase>") << s.archive << ": the last file entry, as text";
            } else {
                EXPECT_FALSE(fs::exists(target)) << s.archive << ": " << c.name;
            }
            EXPECT_FALSE(fs::exists(s.archive)) << s.archive << ": " << c.name << ": the archive never stays";
            const std::vector<std::string> after = logLines();
            const std::vector<std::string> added(after.begin() + static_cast<std::ptrdiff_t>(before.size()), after.end());
            // Each failure logs exactly one of the two warnings: after a failed download no
            // unpacking is tried, and after a success neither appears.
            EXPECT_EQ(countLines(added, s.downloadWarning), !c.ok && c.downloadFailed ? 1 : 0) << s.archive << ": " << c.name;
            EXPECT_EQ(countLines(added, s.unzipWarning), !c.ok && !c.downloadFailed ? 1 : 0) << s.archive << ": " << c.name;
            EXPECT_EQ(filesContaining(".part-"), 0);
        }
    }
    for (const HttpRequest& request : server.requests()) {
        // These archives lie directly under the base address, unlike the program's own version
        // file and installer, which are in the release folder.
        EXPECT_TRUE(request.path == "/dbase.zip" || request.path == "/AIG-regcodes.zip") << request.path;
    }
}

// The limit applies to the unpacked size: 5000 bytes pass and 5001 are refused, however small the
// archive is. An entry that is too large is refused even when it is not the last one, whose
// content would have been the result.
TEST_F(ZipDownloads, AnEntryAboveTheSizeLimitIsRefusedAndLeavesNoFile)
{
    // Copies the current limits so that the fixture's short times are kept.
    seam::TransferLimits limits = seam::transferLimits();
    limits.maxZipEntryBytes = 5000;
    seam::setTransferLimits(limits);
    struct Case {
        const char* name;
        std::string archive;
        bool ok;
    };
    const Case cases[] = {
        {"at the limit", zipBytes({{"dbase.xml", std::string(5000, 'd')}}), true},
        {"one byte above", zipBytes({{"dbase.xml", std::string(5001, 'd')}}), false},
        {"a bomb of zeros", zipBytes({{"dbase.xml", std::string(3000000, '\0')}}), false},
        {"a large first entry", zipBytes({{"first.xml", std::string(9000, 'f')}, {"dbase.xml", "<dbase/>"}}), false},
    };
    for (const Case& c : cases) {
        const fs::path target = "input/temp2.xml";
        writeBytes(target, "stale");
        server.set("/dbase.zip", {200, c.archive, HttpReply::Mode::Whole, 0});
        const std::vector<std::string> before = logLines();
        EXPECT_EQ(gf_downloadDbase(target), c.ok) << c.name;
        EXPECT_EQ(fs::exists(target), c.ok) << c.name;
        if (c.ok) {
            // The content has no line ends, so text mode adds nothing and the size stays exactly
            // 5000.
            EXPECT_EQ(fs::file_size(target), 5000u) << c.name;
        }
        EXPECT_FALSE(fs::exists("dbase.zip")) << c.name;
        EXPECT_EQ(filesContaining(".part-"), 0) << c.name;
        // The target's folder is searched separately because filesContaining looks only at the
        // working folder. Whatever is found must be the target itself, not a partly unpacked file.
        for (const auto& entry : fs::directory_iterator("input")) {
            EXPECT_EQ(entry.path().filename(), "temp2.xml") << c.name << ": left behind";
        }
        const std::vector<std::string> after = logLines();
        const std::vector<std::string> added(after.begin() + static_cast<std::ptrdiff_t>(before.size()), after.end());
        EXPECT_EQ(countLines(added, "===> unzipping dbase failed?"), c.ok ? 0 : 1) << c.name;
        // Compares only the end of the line, since the entry's name before it differs between the
        // cases.
        EXPECT_EQ(std::count_if(added.begin(), added.end(),
                                [](const std::string& line) { return line.ends_with("is larger than 5000 bytes, not unpacked"); }),
                  c.ok ? 0 : 1)
            << c.name;
    }
}

}  // namespace
}  // namespace vrx::testing
