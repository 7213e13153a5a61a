// A test fixture that gives each test its own application-data folder (and so its own
// parameters.xml), a fresh Log.txt, default settings and a reset fake shell.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vrx::testing {

class ParametersFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    const std::filesystem::path& parametersFile() const { return m_parametersFile; }
    void writeParameters(std::string_view bytes) const;
    // parameters.xml as it is on disk ("" when missing).
    std::string readParameters() const;
    // The value attribute of the key's first element in parameters.xml; nothing when absent.
    std::optional<std::string> valueInFile(std::string_view key) const;
    // The keys of the `parameter` elements of parameters.xml, in file order.
    std::vector<std::string> keysInFile() const;
    // The lines of Log.txt written since SetUp (the header line excluded).
    std::vector<std::string> logLines() const;
    bool logHas(std::string_view line) const;
    // True when a line of Log.txt holds the text.
    bool logContains(std::string_view part) const;

    std::filesystem::path m_appData;
    std::filesystem::path m_parametersFile;
};

// The whole content of a file ("" when it cannot be read).
std::string readFileBytes(const std::filesystem::path& path);
void writeFileBytes(const std::filesystem::path& path, std::string_view bytes);

}  // namespace vrx::testing
