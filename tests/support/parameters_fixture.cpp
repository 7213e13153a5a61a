/*
 * Gives each test a data folder of its own and lets it read back what the program wrote there.
 * SetUp empties the folder, points TARNWICK_APPDATA at it and then has the settings and the log
 * start afresh. The other members read from disk on each call, so a test sees the file's present
 * content and not a cached copy. The log checks all go through logLines.
 */
#include "parameters_fixture.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

#include <pugixml.hpp>

#include "fake_shell.h"
#include "foundation/foundation.h"

namespace vrx::testing {

std::string readFileBytes(const std::filesystem::path& path)
{
    // Binary mode keeps line ends as written, so a test can compare exact bytes.
    std::ifstream in(path, std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    return content.str();
}

void writeFileBytes(const std::filesystem::path& path, std::string_view bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

void ParametersFixture::SetUp()
{
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    m_appData = std::filesystem::current_path() / "appdata" / (std::string(info->test_suite_name()) + "." + info->name());
    // A run that was aborted never reached TearDown, so its files may still lie here.
    std::filesystem::remove_all(m_appData);
    std::filesystem::create_directories(m_appData / "Tarnwick_P3D");
    ::setenv("TARNWICK_APPDATA", m_appData.string().c_str(), 1);
    // Runs after the variable is set and before g_parametersPath is read below; in another order
    // the path could still belong to the previous test.
    gf_resetDataFolders();
    m_parametersFile = std::filesystem::path(g_parametersPath);
    gf_resetSettings();
    FakeShell::instance().reset();
    gf_closeLog();
    gf_openLog();
}

void ParametersFixture::TearDown()
{
    gf_closeLog();
    std::filesystem::remove_all(m_appData);
}

void ParametersFixture::writeParameters(std::string_view bytes) const
{
    writeFileBytes(m_parametersFile, bytes);
}

std::string ParametersFixture::readParameters() const
{
    return readFileBytes(m_parametersFile);
}

std::optional<std::string> ParametersFixture::valueInFile(std::string_view key) const
{
    pugi::xml_document document;
    // A missing file and one that is not well-formed XML both end here.
    if (!document.load_file(m_parametersFile.c_str())) {
        return std::nullopt;
    }
    const pugi::xml_node element = document.select_node(gf_parameterXPath(key).c_str()).node();
    // An attribute that is present but empty passes this test and gives "", not nullopt.
    if (!element || !element.attribute("value")) {
        return std::nullopt;
    }
    return std::string(element.attribute("value").value());
}

std::vector<std::string> ParametersFixture::keysInFile() const
{
    std::vector<std::string> keys;
    pugi::xml_document document;
    if (document.load_file(m_parametersFile.c_str())) {
        for (const pugi::xml_node element : document.child("parameters").children("parameter")) {
            keys.emplace_back(element.attribute("name").value());
        }
    }
    return keys;
}

std::vector<std::string> ParametersFixture::logLines() const
{
    std::vector<std::string> lines;
    std::istringstream in(readFileBytes(g_logFileName));
    std::string line;
    bool header = true;
    while (std::getline(in, line)) {
        // getline cuts at the line feed only, so a line ended by CR LF still carries its carriage
        // return.
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (!header) {
            lines.push_back(line);
        }
        header = false;
    }
    return lines;
}

// Compares whole lines; logContains accepts a part of one.
bool ParametersFixture::logHas(std::string_view line) const
{
    for (const std::string& logged : logLines()) {
        if (logged == line) {
            return true;
        }
    }
    return false;
}

}  // namespace vrx::testing

namespace vrx::testing {

bool ParametersFixture::logContains(std::string_view part) const
{
    for (const std::string& logged : logLines()) {
        if (logged.find(part) != std::string::npos) {
            return true;
        }
    }
    return false;
}

}  // namespace vrx::testing
