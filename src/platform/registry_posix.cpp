#include "platform/registry.h"
#include "platform/environment.h"
#include "platform/names.h"
#include "platform/paths.h"

#include <fstream>

#include <nlohmann/json.hpp>

namespace vrx::platform {

namespace {

// The member of an object whose name matches; null when there is none.
const nlohmann::json* lf_member(const nlohmann::json& object, std::string_view name)
{
    if (!object.is_object()) return nullptr;
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (sameNameIgnoringCase(it.key(), name)) return &it.value();
    }
    return nullptr;
}

// The registry as it is now; an empty document when there is none or it cannot be read.
nlohmann::json lf_loadRegistry()
{
    const std::string name = environmentText("TARNWICK_REGISTRY");
    if (name.empty()) return {};
    std::ifstream in(pathFromUtf8(name), std::ios::binary);
    if (!in) return {};
    nlohmann::json document = nlohmann::json::parse(in, nullptr, false);
    return document.is_discarded() ? nlohmann::json{} : document;
}

const nlohmann::json* lf_key(const nlohmann::json& registry, std::string_view hive, std::string_view key)
{
    const nlohmann::json* hiveObject = lf_member(registry, hive);
    if (!hiveObject) return nullptr;
    const nlohmann::json* keyObject = lf_member(*hiveObject, key);
    return keyObject && keyObject->is_object() ? keyObject : nullptr;
}

}  // namespace

bool registryKeyExists(std::string_view hive, std::string_view key)
{
    const nlohmann::json registry = lf_loadRegistry();
    return lf_key(registry, hive, key) != nullptr;
}

std::optional<std::string> registryReadString(std::string_view hive, std::string_view key, std::string_view value)
{
    const nlohmann::json registry = lf_loadRegistry();
    const nlohmann::json* keyObject = lf_key(registry, hive, key);
    if (!keyObject) return std::nullopt;
    const nlohmann::json* entry = lf_member(*keyObject, value);
    if (!entry || !entry->is_string()) return std::nullopt;
    return entry->get<std::string>();
}

}  // namespace vrx::platform
