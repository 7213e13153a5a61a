// The emulated simulator's state file: a JSON snapshot of its AI objects and of the clients' closes,
// for observers outside the process (a test that runs the program as a child).
#include "platform/files.h"
#include "platform/sim_emulator_impl.h"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <fstream>

namespace vrx {

namespace {

using nlohmann::json;

json lf_objectJson(const simemu::Object& o) {
    return json{{"id", o.objectId},
                {"title", o.title},
                {"atcModel", o.atcModel},
                {"atcId", o.atcId},
                {"latitude", o.latitude},
                {"longitude", o.longitude},
                {"altitude", o.altitude},
                {"heading", o.heading},
                {"onGround", o.onGround},
                {"owner", o.ownerConnection},
                {"frozenLatLon", o.frozenLatLon},
                {"frozenAltitude", o.frozenAltitude},
                {"frozenAttitude", o.frozenAttitude},
                {"controlReleased", o.controlReleased}};
}

std::string lf_dump(const json& j) { return j.dump(-1, ' ', false, json::error_handler_t::replace); }

}  // namespace

void SimEmulator::Impl::snapshotLocked() {
    if (scenario.stateFile.empty()) return;
    json objects = json::array();
    for (const auto& [id, o] : ai) objects.push_back(lf_objectJson(o));
    std::string text = lf_dump(json{{"simTime", simTimeLocked()},
                                    {"running", running},
                                    {"connections", connections.size()},
                                    {"objects", std::move(objects)}});
    // The closes are kept as text: appended as they are, never parsed again.
    text.pop_back();
    text += ",\"closes\":[";
    for (std::size_t i = 0; i < closeRecords.size(); ++i) {
        if (i != 0) text += ',';
        text += closeRecords[i];
    }
    text += "]}\n";
    pendingState = StateText{++stateSeq, std::move(text)};
}

void SimEmulator::Impl::recordCloseLocked(const simemu::Connection& c) {
    if (scenario.stateFile.empty()) return;
    json owned = json::array();
    for (const auto& [id, o] : ai) {
        if (o.ownerConnection == c.handle) owned.push_back(lf_objectJson(o));
    }
    closeRecords.push_back(lf_dump(
        json{{"connection", c.handle}, {"name", c.name}, {"simTime", simTimeLocked()}, {"owned", std::move(owned)}}));
}

void SimEmulator::Impl::writeState(std::optional<StateText> state) {
    if (!state) return;
    std::lock_guard lock(stateWriteMutex);
    // A snapshot that lost the race to a newer one is dropped.
    if (state->seq <= stateWritten) return;
    const std::filesystem::path& file = scenario.stateFile;  // fixed after construction
    std::filesystem::path temp = file;
    temp += ".tmp";
    bool ok = false;
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out << state->text;
        out.close();
        ok = static_cast<bool>(out);
    }
    // Observers read the file while it is rewritten: one that holds it open must not cost a snapshot.
    if (!ok || !platform::moveFileOver(temp, file)) {
        if (!stateWriteFailed) {
            const std::u8string name = file.u8string();  // UTF-8 on every platform
            std::fprintf(stderr, "sim emulator: cannot write the state file %s\n", reinterpret_cast<const char*>(name.c_str()));
        }
        stateWriteFailed = true;
        return;
    }
    stateWritten = state->seq;
}

}  // namespace vrx
