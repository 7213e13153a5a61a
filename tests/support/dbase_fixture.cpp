#include "support/dbase_fixture.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <stdexcept>

#include <fmt/format.h>
#include <pugixml.hpp>
#include <zip.h>

#include "platform/platform.h"

namespace vrx::testing {

namespace {

const std::filesystem::path lf_dataFolder = std::filesystem::path(TARNWICK_TEST_DATA) / "liveries";

std::vector<std::string> lf_readLines(const std::filesystem::path& path)
{
    std::ifstream in(path);
    if (!in) {
        throw std::runtime_error("fixture data missing: " + path.string());
    }
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (!line.empty()) {
            lines.push_back(line);
        }
    }
    return lines;
}

std::vector<std::string> lf_fields(const std::string& line)
{
    std::vector<std::string> fields;
    std::stringstream in(line);
    for (std::string field; std::getline(in, field, ',');) {
        fields.push_back(field);
    }
    return fields;
}

std::string lf_join(const std::vector<std::string>& items, const char* separator = ",")
{
    std::string text;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i > 0) {
            text += separator;
        }
        text += items[i];
    }
    return text;
}

std::string lf_typeList(const std::vector<std::string>& types)
{
    std::vector<std::string> stored;
    for (const auto& type : types) {
        stored.push_back(gf_encryptType(type));
    }
    return lf_join(stored);
}

std::string lf_airlineList(const std::vector<std::string>& airlines)
{
    std::vector<std::string> stored;
    for (const auto& airline : airlines) {
        stored.push_back(gf_encryptAirline(airline));
    }
    return lf_join(stored);
}

std::string lf_airline(const std::string& code) { return code.empty() ? code : gf_encryptAirline(code); }

}  // namespace

AircraftCategory fixtureCategory(const FixtureType& type)
{
    if (type.kind == "Helicopter" || type.kind == "Tiltrotor") {
        return AircraftCategory::Rotorcraft;
    }
    if (type.wake == "Heavy" || type.wake == "Super") {
        return AircraftCategory::Heavy;
    }
    const bool jet = type.engine == "Jet";
    if (jet && type.wingspanMetres < 15.0 && type.mtowKg >= 9000.0) {
        return AircraftCategory::HighPerf;
    }
    if (jet && type.mtowKg < 23000.0) {
        return AircraftCategory::Buzjets;
    }
    if (type.wake == "Medium" || type.mtowKg >= 15000.0) {
        return AircraftCategory::Large;
    }
    return AircraftCategory::Light;
}

const std::vector<FixtureType>& fixtureTypes()
{
    static const std::vector<FixtureType> types = [] {
        std::vector<FixtureType> result;
        const auto lines = lf_readLines(lf_dataFolder / "types.csv");
        for (std::size_t i = 1; i < lines.size(); ++i) {
            const auto f = lf_fields(lines[i]);
            if (f.size() < 6) {
                continue;
            }
            result.push_back(FixtureType{f[0], f[1], f[2], f[3], std::stod(f[4]), std::stod(f[5])});
        }
        return result;
    }();
    return types;
}

const FixtureType& fixtureType(const std::string& icao)
{
    for (const auto& type : fixtureTypes()) {
        if (type.icao == icao) {
            return type;
        }
    }
    throw std::out_of_range("no reference type " + icao);
}

const std::vector<std::string>& fixtureAirlines()
{
    static const std::vector<std::string> airlines = lf_readLines(lf_dataFolder / "airlines.txt");
    return airlines;
}

DbaseContent referenceDbase()
{
    DbaseContent content;
    for (const auto& type : fixtureTypes()) {
        content.validModels.push_back(type.icao);
        switch (fixtureCategory(type)) {
        case AircraftCategory::Large:
            content.large.push_back(type.icao);
            break;
        case AircraftCategory::Heavy:
            content.heavy.push_back(type.icao);
            break;
        case AircraftCategory::Buzjets:
            content.buzjet.push_back(type.icao);
            break;
        case AircraftCategory::Rotorcraft:
            content.rotorcraft.push_back(type.icao);
            break;
        case AircraftCategory::HighPerf:
            content.highPerformance.push_back(type.icao);
            break;
        case AircraftCategory::Light:
            break;
        }
        content.wingspans.emplace_back(type.icao, fmt::format("{}", type.wingspanMetres));
    }
    content.cargoTypes = {"B744", "B77L", "MD11", "A306"};
    content.similarGroups = {{"A319", "A320", "A321", "A20N", "A21N"},
                             {"B737", "B738", "B739", "B38M"},
                             {"B772", "B77W", "B77L"},
                             {"C172", "C182", "P28A"},
                             {"CL60", "GLF4", "GLF5"}};
    content.airlines = fixtureAirlines();
    content.airlines.push_back("ZZZ");
    content.airlines.push_back("PVT");
    content.cargoOperators = {"FDX", "UPS", "GEC", "BOX", "CLX"};
    content.publishers = {"ORBX,Orbx", "FlyTampa", "Aerosoft,AS"};
    content.fixes = {{"B38X", "B38M"}, {"A32N", "A20N"}};
    content.pvtFixes = {"PRV", "NJE"};
    content.simaddons = {"EDDF", "EGLL", "KJFK"};
    content.thirdparties = {{"FlyTampa", "EHAM85,LOWW40"}, {"ORBX", "YSSY120"}};
    return content;
}

DbaseContent generatedDbase(std::size_t count, std::uint32_t seed)
{
    DbaseContent content = referenceDbase();
    std::mt19937 random(seed);
    const auto& types = fixtureTypes();
    const auto& airlines = fixtureAirlines();
    std::set<std::string> used;
    content.registrations.reserve(count);
    while (content.registrations.size() < count) {
        std::string reg;
        const auto prefix = random() % 3;
        if (prefix == 0) {
            reg = "N";
            for (int i = 0; i < 4; ++i) {
                reg += static_cast<char>('0' + random() % 10);
            }
            reg += static_cast<char>('A' + random() % 26);
        } else {
            reg = prefix == 1 ? "D-" : "G-";
            for (int i = 0; i < 4; ++i) {
                reg += static_cast<char>('A' + random() % 26);
            }
        }
        if (!used.insert(reg).second) {
            continue;
        }
        const auto& airline = airlines[random() % airlines.size()];
        const std::string opr = random() % 5 == 0 ? airlines[random() % airlines.size()] : std::string();
        content.registrations.push_back(
            DbaseRegistration{reg, airline, types[random() % types.size()].icao, opr, random() % 8 == 0});
    }
    return content;
}

std::string dbaseXml(const DbaseContent& content, SectionLayout layout)
{
    pugi::xml_document document;
    pugi::xml_node parent = document;
    if (layout == SectionLayout::InsideRoot) {
        parent = document.append_child("root");
    }
    std::vector<std::function<void(pugi::xml_node)>> sections;
    auto typeSection = [&](const char* section, const char* element, const std::vector<std::string>& types) {
        sections.push_back([=, &types](pugi::xml_node p) {
            p.append_child(section).append_child(element).append_attribute("types") = lf_typeList(types).c_str();
        });
    };
    typeSection("aircrafts", "aircraft", content.validModels);
    typeSection("high_performance", "hpf", content.highPerformance);
    typeSection("heavy", "hvy", content.heavy);
    typeSection("large", "lar", content.large);
    typeSection("buzjet", "bzj", content.buzjet);
    typeSection("rotorcraft", "rot", content.rotorcraft);
    typeSection("cargo_types", "cargo_type", content.cargoTypes);
    sections.push_back([&](pugi::xml_node p) {
        auto section = p.append_child("similar_types");
        for (const auto& group : content.similarGroups) {
            section.append_child("similar").append_attribute("types") = lf_typeList(group).c_str();
        }
    });
    sections.push_back([&](pugi::xml_node p) {
        p.append_child("ICAO_airlines").append_child("ICAO").append_attribute("codes") =
            lf_airlineList(content.airlines).c_str();
    });
    sections.push_back([&](pugi::xml_node p) {
        p.append_child("cargo_operators").append_child("ICAO").append_attribute("codes") =
            lf_airlineList(content.cargoOperators).c_str();
    });
    sections.push_back([&](pugi::xml_node p) {
        auto section = p.append_child("publishers");
        for (const auto& names : content.publishers) {
            section.append_child("pub").append_attribute("names") = names.c_str();
        }
    });
    sections.push_back([&](pugi::xml_node p) {
        auto section = p.append_child("wingspans");
        for (const auto& [type, meters] : content.wingspans) {
            auto w = section.append_child("wingspan");
            w.append_attribute("type") = gf_encryptType(type).c_str();
            w.append_attribute("meters") = meters.c_str();
        }
    });
    sections.push_back([&](pugi::xml_node p) {
        auto section = p.append_child("fixes");
        for (const auto& [wro, cor] : content.fixes) {
            auto fx = section.append_child("fx");
            fx.append_attribute("wro") = wro.c_str();
            fx.append_attribute("cor") = cor.c_str();
        }
    });
    sections.push_back([&](pugi::xml_node p) {
        p.append_child("PVT_fixes").append_child("fx").append_attribute("types") = lf_join(content.pvtFixes).c_str();
    });
    sections.push_back([&](pugi::xml_node p) {
        p.append_child("simaddonsP3D").append_child("simaddonP3D").append_attribute("arpts") =
            lf_join(content.simaddons).c_str();
    });
    sections.push_back([&](pugi::xml_node p) {
        auto section = p.append_child("thirdpartiesP3D");
        for (const auto& [pub, arpts] : content.thirdparties) {
            auto t = section.append_child("thirdpartieP3D");
            t.append_attribute("pub") = pub.c_str();
            t.append_attribute("arpts") = arpts.c_str();
        }
    });
    sections.push_back([&](pugi::xml_node p) {
        auto section = p.append_child("dbase");
        for (const auto& r : content.registrations) {
            auto db = section.append_child("db");
            db.append_attribute("reg") = gf_encryptRegcode(r.reg).c_str();
            db.append_attribute("airl") = lf_airline(r.airl).c_str();
            db.append_attribute("type") = gf_encryptType(r.type).c_str();
            db.append_attribute("opr") = lf_airline(r.opr).c_str();
            if (r.cargo) {
                db.append_attribute("cargo") = "1";
            }
        }
    });
    if (layout == SectionLayout::Reversed) {
        std::reverse(sections.begin(), sections.end());
    }
    for (const auto& section : sections) {
        section(parent);
    }
    std::ostringstream out;
    document.save(out);
    return out.str();
}

void writeTextFile(const std::filesystem::path& path, const std::string& bytes)
{
    if (path.has_parent_path()) {
        std::filesystem::create_directories(path.parent_path());
    }
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    if (!out) {
        throw std::runtime_error("cannot write " + path.string());
    }
}

void writeZip(const std::filesystem::path& zip, const std::string& entryName, const std::string& text)
{
    if (zip.has_parent_path()) {
        std::filesystem::create_directories(zip.parent_path());
    }
    int error = 0;
    // libzip takes file names in UTF-8 (on Windows too).
    const std::u8string name = zip.u8string();
    zip_t* archive = zip_open(reinterpret_cast<const char*>(name.c_str()), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (archive == nullptr) {
        throw std::runtime_error("cannot create " + zip.string());
    }
    zip_source_t* source = zip_source_buffer(archive, text.data(), text.size(), 0);
    if (source == nullptr || zip_file_add(archive, entryName.c_str(), source, ZIP_FL_OVERWRITE) < 0) {
        zip_source_free(source);
        zip_discard(archive);
        throw std::runtime_error("cannot add to " + zip.string());
    }
    if (zip_close(archive) != 0) {
        zip_discard(archive);
        throw std::runtime_error("cannot close " + zip.string());
    }
}

std::string aigRegcodesXml(const std::vector<AigLivery>& liveries)
{
    pugi::xml_document document;
    auto root = document.append_child("AIG-regcodes");
    for (const auto& livery : liveries) {
        auto element = root.append_child("livery");
        element.append_attribute("title") = livery.title.c_str();
        if (!livery.omitReg) {
            std::vector<std::string> stored;
            for (const auto& reg : livery.regs) {
                stored.push_back(gf_encryptRegcode(reg));
            }
            element.append_attribute("reg") = lf_join(stored).c_str();
        }
        if (!livery.special.empty()) {
            element.append_attribute("special") = livery.special.c_str();
        }
    }
    std::ostringstream out;
    document.save(out);
    return out.str();
}

std::vector<LiveryData> generatedLiveries(std::size_t count, std::uint32_t seed)
{
    std::mt19937 random(seed);
    const auto& types = fixtureTypes();
    const auto& airlines = fixtureAirlines();
    std::vector<LiveryData> liveries;
    liveries.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        const auto& type = types[random() % types.size()].icao;
        const std::string airline = random() % 20 == 0 ? "ZZZ" : airlines[random() % airlines.size()];
        std::string atcId;
        if (i % 5 == 0) {
            atcId = fmt::format("D-{}{}{}{}", static_cast<char>('A' + i % 26), static_cast<char>('A' + (i / 26) % 26),
                                static_cast<char>('A' + (i / 676) % 26), static_cast<char>('A' + (i / 17576) % 26));
        }
        liveries.push_back(LiveryData{airline, type, fmt::format("{} {} livery {}", airline, type, i), atcId, 1,
                                      random() % 10 == 0});
    }
    std::sort(liveries.begin(), liveries.end());
    return liveries;
}

DownloadFolder::DownloadFolder(std::filesystem::path folder) : m_folder(std::filesystem::absolute(folder))
{
    std::filesystem::create_directories(m_folder);
    platform::setEnvironmentValue("TARNWICK_DOWNLOAD_BASE", "file://" + platform::utf8FromPath(m_folder) + "/");
}

DownloadFolder::~DownloadFolder() { platform::setEnvironmentValue("TARNWICK_DOWNLOAD_BASE", std::nullopt); }

}  // namespace vrx::testing
