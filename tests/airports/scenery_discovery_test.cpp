// Scenery discovery: the folders of scenery.cfg and scenery_add-ons.xml, the folder checks, and
// which files of a folder are airport BGL files.
#include <cstdlib>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "scan_fixture.h"

namespace vrx {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

// The expected folders are built from this same string, so the cfg tests compare text and do not
// need the folder on disk.
const std::string k_sim = "C:\\Lockheed Martin\\Prepar3D v5";

// Points the code under test at a private simulator setup: a made-up install path and a common
// data folder below the fixture's root. The scenery lists are then written and read through
// simListPath().
class SceneryDiscovery : public testing::ScanFixture {
protected:
    void SetUp() override
    {
        ScanFixture::SetUp();
        SIM_INSTALL_PATH.value = k_sim;
        // The stock folder is worked out by this separate call, not when the setting is assigned.
        // Each change of SIM_INSTALL_PATH in these tests is therefore followed by it; without the
        // call the path checks would still use the previous folder.
        lf_setStockSceneryFolder();
        m_common = root() / "ProgramData";
        // The last argument overwrites a value already present in the environment, so a real data
        // folder is not read by accident.
        setenv("TARNWICK_COMMON_DATA", m_common.string().c_str(), 1);
    }
    void TearDown() override
    {
        // The environment, the setting and the stock folder are process-wide. They are put back
        // here so that a later test does not inherit them.
        unsetenv("TARNWICK_COMMON_DATA");
        SIM_INSTALL_PATH.value = "";
        lf_setStockSceneryFolder();
        ScanFixture::TearDown();
    }
    // The folder names below the common data folder have to match what the readers look up, as the
    // tests both write the lists here and expect this path in the messages.
    fs::path simListPath(const std::string& name) const { return m_common / "Lockheed Martin" / "Prepar3D v5" / name; }

    // Splits the text at line feeds and hands the lines to the parser. A text ending in a line
    // feed gives one more, empty line: for "a\n" start becomes 2, which still equals the size, so
    // "" is added before the loop ends.
    static std::vector<std::string> foldersOf(const std::string& cfg)
    {
        std::vector<std::string> lines;
        std::size_t start = 0;
        while (start <= cfg.size()) {
            std::size_t end = cfg.find('\n', start);
            // A last line without line feed runs to the end of the text; start then becomes size +
            // 1, which ends the loop.
            if (end == std::string::npos) end = cfg.size();
            lines.push_back(cfg.substr(start, end - start));
            start = end + 1;
        }
        std::vector<std::string> folders;
        lf_takeSceneryCfgLines(lines, folders);
        return folders;
    }

    fs::path m_common;
};

// A section's paths count only if an Active line with true belongs to the same section, and that
// line may stand before or after the Local lines. Keys are matched in either case, blanks around
// the path are dropped, and a relative path is put below the install path.
TEST_F(SceneryDiscovery, SceneryCfgSectionsAndLines)
{
    struct Case {
        std::string name;
        std::string cfg;
        std::vector<std::string> folders;
    };
    // The word Area makes a line a header even within a value. In "Title=Area 51" the new section
    // takes the Active line, so D:\Six is left in a section that is not active. In "Local=D:\Test
    // Area" the active section closes with D:\Seven, and D:\Eight falls into the next one, which
    // has no Active line. Likewise, Layer, Title or Required within a path keeps that Local line
    // from being collected.
    const std::vector<Case> cases = {
        {"active section with a relative path",
         "[Area.002]\nTitle=My Airport\nLocal=Addon Scenery\\MyAirport\nLayer=2\nActive=True\n",
         {k_sim + "\\Addon Scenery\\MyAirport"}},
        {"inactive section", "[Area.003]\nLocal=D:\\Sceneries\\Off\nActive=FALSE\n", {}},
        {"two local lines", "[Area.004]\nActive=true\nLocal=D:\\A\nLocal = D:\\B \n",
         {"D:\\A", "D:\\B"}},
        {"upper-case keys", "[AREA.005]\nLOCAL=D:\\Upper\nACTIVE=TRUE\n", {"D:\\Upper"}},
        {"stock folder name", "[Area.001]\nLocal=Scenery\\World\nActive=TRUE\nRequired=TRUE\n", {}},
        {"stock names are case-sensitive substrings",
         "[Area]\nActive=True\nLocal=D:\\Addons\\Global Airports\nLocal=D:\\Addons\\world\n",
         {"D:\\Addons\\world"}},
        {"inside the stock scenery folder", "[Area]\nActive=True\nLocal=" + k_sim + "\\Scenery\\Custom\n", {}},
        {"the stock folder's name as a prefix is no stock folder",
         "[Area]\nActive=True\nLocal=" + k_sim + "\\Scenery2\\Custom\n", {k_sim + "\\Scenery2\\Custom"}},
        {"lines before the first header", "Local=D:\\Before\nActive=True\n[Area.1]\nLocal=D:\\After\nActive=True\n",
         {"D:\\After"}},
        {"a title with Area starts a section", "[Area.6]\nLocal=D:\\Six\nTitle=Area 51\nActive=True\n", {}},
        {"a local path with Area is a header",
         "[Area.7]\nActive=True\nLocal=D:\\Seven\nLocal=D:\\Test Area\nLocal=D:\\Eight\n", {"D:\\Seven"}},
        {"a local path with Layer, Title or Required is not collected",
         "[Area.8]\nActive=True\nLocal=D:\\LayerCake\nLocal=D:\\TITLE\nLocal=D:\\REQUIRED\nLocal=D:\\Kept\n",
         {"D:\\Kept"}},
        {"Required and Layer lines never make a section active",
         "[Area.9]\nRequired=Active True\nLayer=Active TRUE\nLocal=D:\\Nine\n", {}},
        {"a local line without =", "[Area.10]\nActive=True\nLocal D:\\Ten\n", {}},
        {"the next header closes a section", "[Area.11]\nLocal=D:\\Eleven\nActive=True\n[Area.12]\nLocal=D:\\Twelve\n",
         {"D:\\Eleven"}},
        {"a path on this system's root", "[Area]\nActive=True\nLocal=/srv/scenery/EGLL\n", {"/srv/scenery/EGLL"}},
    };
    // The comparison includes the order, so paths must come out in the order of their Local lines.
    for (const Case& c : cases) EXPECT_THAT(foldersOf(c.cfg), ElementsAreArray(c.folders)) << c.name;
}

// The flag is passed in and out: a true line sets it, and other lines leave it as it was. The
// caller has to start it at false for each new section.
TEST_F(SceneryDiscovery, TheActiveLineTestSetsButNeverClears)
{
    bool active = false;
    gf_isActiveTrueLine("Active=FALSE", active);
    EXPECT_FALSE(active);
    gf_isActiveTrueLine("active=true", active);
    EXPECT_TRUE(active);
    // The flag is already true here, so this call shows that a FALSE line does not take it back.
    gf_isActiveTrueLine("Active=FALSE", active);
    EXPECT_TRUE(active);
}

TEST_F(SceneryDiscovery, SceneryCfgIsReadInAnyEncodingAndReported)
{
    const std::string cfg = "[Area.1]\r\nTitle=A\r\nLocal=D:\\One\r\nActive=True\r\n\r\n[Area.2]\r\nLocal=Two\r\nActive=True\r\n";
    // FF FE is the byte order mark of little-endian UTF-16, which tells the reader how to decode
    // the rest.
    std::string utf16 = "\xFF\xFE";
    for (const char c : cfg) {
        utf16 += c;
        // A zero high byte after each character is correct UTF-16 only because the text is plain
        // ASCII.
        utf16 += '\0';
    }
    testing::writeText(simListPath("scenery.cfg"), utf16);
    // The entry already present must survive, as the reader appends to the list instead of
    // replacing it.
    std::vector<std::string> folders = {"afolder"};
    lf_readSceneryCfg(folders);
    EXPECT_THAT(folders, ElementsAre("afolder", "D:\\One", k_sim + "\\Two"));
    EXPECT_TRUE(logHas("Reading: " + simListPath("scenery.cfg").string() + " for airport add-ons ..."));
    EXPECT_TRUE(logHas("      found:D:\\One"));
    // The count covers only what this file added: the list holds three entries, the message says
    // 2.
    EXPECT_TRUE(logHas("2 scenery add-on paths found"));

    // A missing file is reported and treated as a list without paths; the closing count is still
    // written.
    fs::remove(simListPath("scenery.cfg"));
    folders.clear();
    lf_readSceneryCfg(folders);
    EXPECT_THAT(folders, IsEmpty());
    EXPECT_TRUE(logHas(simListPath("scenery.cfg").string() + " not found!"));
    EXPECT_TRUE(logHas("0 scenery add-on paths found"));
}

TEST_F(SceneryDiscovery, SceneryAddonsXmlGivesThePathsBetweenItsTags)
{
    // The text is not well-formed XML, since one Path tag is left open, yet the other paths must
    // still be found. The open tag and the empty one give nothing. The path inside the stock
    // folder is kept, unlike in scenery.cfg.
    testing::writeText(simListPath("scenery_add-ons.xml"),
                       "<?xml version=\"1.0\"?>\r\n<SimBase.Document>\r\n"
                       "  <AddOn.Component><Path>D:\\Sceneries\\EGLL</Path></AddOn.Component>\r\n"
                       "  <Path>D:\\Sceneries\\Open\r\n"
                       "  <Path></Path>\r\n"
                       "  <Path>" + k_sim + "\\Scenery\\World</Path>\r\n"
                       "</SimBase.Document>\r\n");
    std::vector<std::string> folders;
    lf_readSceneryAddonsXml(folders);
    EXPECT_THAT(folders, ElementsAre("D:\\Sceneries\\EGLL", k_sim + "\\Scenery\\World"));  // taken unchanged
    EXPECT_TRUE(logHas("found path:D:\\Sceneries\\EGLL"));
    EXPECT_TRUE(logHas("2 scenery add-on paths found"));

    fs::remove(simListPath("scenery_add-ons.xml"));
    lf_readSceneryAddonsXml(folders);
    EXPECT_TRUE(logHas(simListPath("scenery_add-ons.xml").string() + " not found!"));
}

TEST_F(SceneryDiscovery, FolderChecks)
{
    const fs::path folder = root() / "addons";
    fs::create_directories(folder);
    testing::writeText(root() / "a_file.txt", "x");
    // An empty name is passed over without a message in the scan log, which the single entry
    // expected below confirms.
    lf_checkAirportFolder("");
    lf_checkAirportFolder((root() / "missing").string());
    lf_checkAirportFolder((root() / "a_file.txt").string());
    lf_checkAirportFolder(folder.string());
    EXPECT_TRUE(logHas((root() / "missing").string() + " does not exist, skipped!"));
    EXPECT_TRUE(logHas((root() / "a_file.txt").string() + " is not a folder name, skipped!"));
    // Only the folder that passes the checks is written to the scan log; the missing one and the
    // plain file are reported in the general log.
    EXPECT_THAT(scanLog(), ElementsAre("Scanning for addon airports in " + folder.string()));

    // A folder inside the stock scenery folder is skipped without a message.
    SIM_INSTALL_PATH.value = root().string();
    lf_setStockSceneryFolder();
    fs::create_directories(root() / "Scenery" / "World");
    lf_checkAirportFolder((root() / "Scenery" / "World").string());
    EXPECT_EQ(scanLog().size(), 1u);
}

TEST_F(SceneryDiscovery, AirportFilesAreBglFilesWithAnAirportSectionOutsideStaticsAndHeliports)
{
    bgl::Airport airport;
    airport.icao = "EGLL";
    const std::string bytes = bgl::fileBytes({airport});
    std::string noAirport = bytes;
    // The copy differs from the airport file in one byte, so the refusal of objects.bgl comes from
    // the content and not from the name or length.
    noAirport[56] = 0x22;
    struct Case {
        std::string path;
        std::string bytes;
        bool airport;
    };
    // The extension counts only in all lower or all upper case. The 3-byte tiny.bgl must be
    // answered with false instead of failing on the short content.
    const std::vector<Case> cases = {
        {"s/AP_EGLL.bgl", bytes, true},     {"s/AP_EGLL.BGL", bytes, true},   {"s/AP_EGLL.Bgl", bytes, false},
        {"s/statics/AP.bgl", bytes, false}, {"s/_heliports/AP.bgl", bytes, false},
        {"s/Statics/AP.bgl", bytes, true},  // case-sensitive
        {"s/AP_EGLL.txt", bytes, false},    {"s/objects.bgl", noAirport, false}, {"s/tiny.bgl", "BGL", false},
    };
    for (const Case& c : cases) {
        // The file is written first because a directory_entry may cache the file's attributes when
        // it is constructed.
        testing::writeText(root() / c.path, c.bytes);
        EXPECT_EQ(lf_isAirportSceneryFile(fs::directory_entry(root() / c.path)), c.airport) << c.path;
    }
    // A folder can carry the extension too, so the name alone is not enough.
    fs::create_directories(root() / "s" / "folder.bgl");
    EXPECT_FALSE(lf_isAirportSceneryFile(fs::directory_entry(root() / "s" / "folder.bgl")));
    for (const auto& [extension, bgl] : std::vector<std::pair<std::string, bool>>{
             {".bgl", true}, {".BGL", true}, {".Bgl", false}, {".bGL", false}, {"bgl", false}, {"", false}}) {
        EXPECT_EQ(lf_isBglExtension(extension), bgl) << extension;
    }
}

TEST_F(SceneryDiscovery, StockSceneryLinesAndPaths)
{
    // The names are case-sensitive pieces of text, so Global also matches Globalx, and BASE
    // matches where Base does not. The backslash belongs to the match, as D:/World is not stock.
    for (const auto& [line, stock] : std::vector<std::pair<std::string, bool>>{
             {"Local=Scenery\\World", true}, {"Local=Scenery\\0607", true}, {"Local=Scenery\\BASE", true},
             {"Local=Scenery\\Base", false}, {"Local=D:\\Global", true}, {"Local=D:\\Globalx", true},
             {"Local=D:/World", false}, {"Local=Scenery\\Bathymetry", true}, {"Local=D:\\Cities2", true},
             {"Local=D:\\EGLL", false}}) {
        EXPECT_EQ(lf_isStockSceneryLine(line), stock) << line;
    }
    // The stock folder itself and what lies below it are stock. The name must end at a separator,
    // otherwise Scenery2 would match as well.
    EXPECT_TRUE(lf_isStockSceneryPath(k_sim + "\\Scenery"));
    EXPECT_TRUE(lf_isStockSceneryPath(k_sim + "\\Scenery\\World\\scenery"));
    EXPECT_FALSE(lf_isStockSceneryPath(k_sim + "\\Scenery2"));
    EXPECT_FALSE(lf_isStockSceneryPath("D:\\Addons\\Scenery"));
    SIM_INSTALL_PATH.value = "";
    lf_setStockSceneryFolder();
    EXPECT_FALSE(lf_isStockSceneryPath("Scenery\\World"));  // no install path: nothing is stock
}

}  // namespace
}  // namespace vrx
