// The AI add-on packages: add-ons.cfg with each active package's add-on.xml, and simobjects.cfg.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>

#include "scan_fixture.h"

namespace vrx::testing {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Builds a simulator installation, a user's application data and a common data folder below the
// scan fixture's root, so both readers work on real files. A test writes the list files it needs;
// one it leaves out is the missing-file case.
class AddonPackages : public ScanFixture {
protected:
    void SetUp() override
    {
        // The base comes first because root() and m_appData, used below, belong to it.
        ScanFixture::SetUp();
        m_install = root() / "Lockheed Martin" / "Prepar3D v5";
        fs::create_directories(m_install);
        // Relative paths in simobjects.cfg are resolved against this folder.
        SIM_INSTALL_PATH.value = m_install.string();
        m_common = root() / "ProgramData";
        ::setenv("TARNWICK_COMMON_DATA", m_common.string().c_str(), 1);
        m_addonsCfg = m_appData / "Lockheed Martin" / "Prepar3D v5" / "add-ons.cfg";
        m_simobjectsCfg = m_common / "Lockheed Martin" / "Prepar3D v5" / "simobjects.cfg";
    }
    void TearDown() override
    {
        ::unsetenv("TARNWICK_COMMON_DATA");
        // The install path and the environment variable belong to the whole process, so they are
        // reset before the base cleans up; otherwise later tests would see this test's folders.
        SIM_INSTALL_PATH.value = "";
        ScanFixture::TearDown();
    }
    fs::path m_install;
    fs::path m_common;
    fs::path m_addonsCfg;
    fs::path m_simobjectsCfg;
};

TEST_F(AddonPackages, ActivePackagesAndTheirSimObjectsComponents)
{
    const fs::path active = root() / "Addons" / "MyAI";
    const fs::path inactive = root() / "Addons" / "Off";
    const fs::path requiredOnly = root() / "Addons" / "Required";
    const fs::path discovery = root() / "Addons" / "Discovery";
    const fs::path aig = root() / "Addons" / "AIG Package" / "AIG Traffic";
    // Only Package.0 and Package.3 may be read. REQUIRED=TRUE does not make up for ACTIVE=false,
    // and a DiscoveryPath section is no package even when active. Key names and true or false
    // match in any letter case, a missing REQUIRED line does no harm, and the blanks after the
    // first path must not end up in the folder name.
    writeTextLines(m_addonsCfg,
                   {
                       "[Package.0]",
                       "PATH=" + active.string() + "  ",
                       "ACTIVE=TRUE",
                       "REQUIRED=FALSE",
                       "",
                       "[Package.1]",
                       "Path=" + inactive.string(),
                       "Active=false",
                       "[Package.2]",
                       "PATH=" + requiredOnly.string(),
                       "ACTIVE=false",
                       "REQUIRED=TRUE",
                       "[DiscoveryPath.0]",
                       "PATH=" + discovery.string(),
                       "ACTIVE=true",
                       "[Package.3]",
                       "path=" + aig.string(),
                       "active=true",
                   },
                   CfgEncoding::Utf16Le);
    // A component counts when its Path stands on the line directly after the SimObjects category.
    // The one on the same line and the one two lines down are therefore left out, as is the
    // Scenery component. The Lights Reborn folder has the right form and is still skipped, without
    // a log line.
    writeTextLines(active / "add-on.xml",
                   {
                       "<?xml version=\"1.0\" encoding=\"UTF-8\"?>",
                       "<SimBase.Document Type=\"AddOnXml\" version=\"4,0\" id=\"add-on\">",
                       "  <AddOn.Component>",
                       "    <Category>SimObjects</Category>",
                       "    <Path>SimObjects\\Airplanes</Path>",
                       "  </AddOn.Component>",
                       "  <AddOn.Component>",
                       "    <Category>SimObjects</Category>",
                       "    <Path>D:\\Lights Reborn\\SimObjects</Path>",
                       "  </AddOn.Component>",
                       "  <AddOn.Component>",
                       "    <Category>Scenery</Category>",
                       "    <Path>Scenery</Path>",
                       "  </AddOn.Component>",
                       "  <AddOn.Component>",
                       "    <Category>SimObjects</Category><Path>SameLine</Path>",
                       "  </AddOn.Component>",
                       "  <AddOn.Component>",
                       "    <Category>SimObjects</Category>",
                       "    <Name>two lines down</Name>",
                       "    <Path>TwoDown</Path>",
                       "  </AddOn.Component>",
                       "  <AddOn.Component>",
                       "    <Category>SimObjects</Category>",
                       "    <Path>D:\\Traffic\\Extra</Path>",
                       "  </AddOn.Component>",
                       "</SimBase.Document>",
                   });
    // All four get a component that would be accepted, so a folder from a package that should be
    // ignored would show up in the result. The file has no XML root element, which shows that the
    // reader goes by lines and needs no complete document.
    for (const fs::path& other : {inactive, requiredOnly, discovery, aig}) {
        writeTextLines(other / "add-on.xml", {"<Category>SimObjects</Category>", "<Path>SimObjects\\AI</Path>"});
    }
    // An entry already in the list must survive, since the reader adds to the folders it is given.
    std::vector<std::string> folders = {"kept"};
    lf_readAddonsCfg(folders);
    // Relative paths are joined to the package folder with their backslashes turned into
    // separators; a path with a drive letter is passed on as written.
    EXPECT_THAT(folders, ElementsAre("kept", (active / "SimObjects" / "Airplanes").string(), "D:\\Traffic\\Extra",
                                     (aig / "SimObjects" / "AI").string()));
    const std::vector<std::string> log = logLines();
    // The log shows two passes: first the paths of the active packages are collected, then their
    // add-on.xml files are explored. The path is logged with its trailing blanks, although the
    // file is opened without them. The closing 3 counts the folders added, not the two packages,
    // and leaves out the entry that was there before.
    EXPECT_THAT(log, ElementsAre("", "Reading " + m_addonsCfg.string() + " for AI add-on packages...",
                                 "path found:" + active.string() + "  ", "path found:" + aig.string(),
                                 "   exploring " + (active / "add-on.xml").string(), "      Simobjects found:SimObjects\\Airplanes",
                                 "      Simobjects found:D:\\Traffic\\Extra", "   exploring " + (aig / "add-on.xml").string(),
                                 "      Simobjects found:SimObjects\\AI", "3 AI add-on packages found"));
}

TEST_F(AddonPackages, AMissingListOrPackage)
{
    std::vector<std::string> folders;
    lf_readAddonsCfg(folders);
    EXPECT_THAT(folders, IsEmpty());
    // A missing list is reported and still closes with a count of zero.
    EXPECT_TRUE(logHas(m_addonsCfg.string() + " not found!"));
    EXPECT_TRUE(logHas("0 AI add-on packages found"));

    // A package without add-on.xml is passed over in silence; one component gives the singular.
    gf_closeLog();
    // Reopening starts an empty log, so the checks below cannot be met by lines from the first
    // call.
    gf_openLog();
    const fs::path one = root() / "One";
    // The folder None is never created; its package comes first to show that the reader goes on to
    // the next one.
    writeTextLines(m_addonsCfg, {"[Package.0]", "PATH=" + (root() / "None").string(), "ACTIVE=true", "[Package.1]",
                                 "PATH=" + one.string(), "ACTIVE=true"});
    writeTextLines(one / "add-on.xml", {"<Category>SimObjects</Category>", "<Path>/abs/AI</Path>"});
    lf_readAddonsCfg(folders);
    EXPECT_THAT(folders, ElementsAre("/abs/AI"));
    EXPECT_TRUE(logHas("1 AI add-on package found"));
    EXPECT_FALSE(logContains("None/add-on.xml"));

    // No simobjects.cfg: nothing, not even a log line.
    gf_closeLog();
    gf_openLog();
    lf_readSimobjectsCfg(folders);
    // The folder found by the previous call is still there, untouched by the missing file.
    EXPECT_THAT(folders, ElementsAre("/abs/AI"));
    EXPECT_THAT(logLines(), IsEmpty());
}

TEST_F(AddonPackages, SimobjectsEntriesWithoutTheStockCategories)
{
    // Entry.0 and Entry.1 are stock folders and are dropped. Entry.6 is dropped too, so a name
    // that merely begins with GroundVehicles is enough. The upper-case ENTRY inside the path of
    // Entry.5 must not be taken for a new section, and the words Active True in the title of
    // Entry.7 must not stand in for its missing path. The byte order mark comes right before the
    // first header.
    writeTextLines(m_simobjectsCfg,
                   {
                       "[Entry.0]", "Title=Airplanes", "Path=SimObjects\\Airplanes", "Required=false", "Active=true",
                       "[Entry.1]", "Title=Misc", "Path=SimObjects\\Misc", "Active=true",
                       "[Entry.2]", "Title=My traffic", "Path=SimObjects\\MyTraffic", "Active=true",
                       "[Entry.3]", "Path=E:\\Traffic\\Liveries", "Active=true",
                       "[Entry.4]", "Path=SimObjects\\Inactive", "Active=false",
                       "[Entry.5]", "Path=" + (root() / "ENTRY Folder" / "SimObjects" / "AI").string(), "Active=true",
                       "[Entry.6]", "Path=SimObjects\\GroundVehiclesExtra", "Active=true",
                       "[Entry.7]", "Title=Active True but no path", "Active=true",
                   },
                   CfgEncoding::Utf8Bom);
    std::vector<std::string> folders;
    lf_readSimobjectsCfg(folders);
    // A relative path is placed under the simulator's install folder, here SimObjects and
    // MyTraffic; absolute paths stay as they are. An entry needs no title, as Entry.3 shows.
    EXPECT_THAT(folders, ElementsAre((m_install / "SimObjects" / "MyTraffic").string(), "E:\\Traffic\\Liveries",
                                     (root() / "ENTRY Folder" / "SimObjects" / "AI").string()));
    // Unlike the add-on reader, this one logs no line for each folder, only the heading and the
    // count.
    EXPECT_THAT(logLines(), ElementsAre("", "Reading " + m_simobjectsCfg.string() + " for AI add-on packages...",
                                        "3 AI add-on packages found"));
}

}  // namespace
}  // namespace vrx::testing
