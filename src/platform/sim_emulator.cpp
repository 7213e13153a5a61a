// The emulated simulator: world, time, faults, inspection and the journal.
#include "platform/sim_emulator_impl.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <numbers>

namespace vrx {

using simemu::Connection;
using simemu::Message;
using simemu::Object;
using simemu::Request;
using simemu::SystemEvent;

namespace {

std::mutex g_installMutex;
std::shared_ptr<SimEmulator> g_installed;
std::string g_lastScenarioError;

Object userFromScenario(const SimUserAircraft& u, std::uint32_t id) {
    Object o;
    o.objectId = id;
    o.isUser = true;
    o.title = u.title;
    o.atcModel = u.atcModel;
    o.atcId = u.atcId;
    o.latitude = u.latitude;
    o.longitude = u.longitude;
    o.altitude = u.altitude;
    o.onGround = u.onGround;
    o.heading = u.heading;
    o.pitch = u.pitch;
    o.bank = u.bank;
    o.airspeed = u.groundSpeed;
    o.lights = u.lights;
    return o;
}

std::string fullCallName(std::string_view call) {
    return call.starts_with("SimConnect_") ? std::string(call) : "SimConnect_" + std::string(call);
}

}  // namespace

std::string SimJournalEntry::toJson() const {
    std::string line = fmt::format(R"({{"seq":{},"t":{},"conn":{},"packet":{},"call":{},"args":{},"ok":{})", seq,
                                   simTime, connection, packetId, nlohmann::json(call).dump(),
                                   args.empty() ? "{}" : args, ok ? "true" : "false");
    if (exception != ScException::None) line += fmt::format(R"(,"exception":{})", static_cast<std::uint32_t>(exception));
    line += '}';
    return line;
}

std::string simemu::CallArgs::json() const {
    if (!keys_) return text_;
    std::string out = "{";
    for (std::size_t i = 0; i < count_; ++i) {
        if (i != 0) out += ',';
        out += fmt::format(R"("{}":{})", keys_[i], values_[i]);
    }
    out += '}';
    return out;
}

SimJournalEntry simemu::JournalRecord::read() const {
    SimJournalEntry e = entry;
    e.args = args.json();
    return e;
}

// ---------------------------------------------------------------------------------------------
// Impl: world and time (m held unless said otherwise)

SimEmulator::Impl::Impl(SimScenario s) : scenario(std::move(s)) {
    refuseOpens = scenario.refuseOpens;
    compression = scenario.timeCompression;
    resetWorldLocked();
}

void SimEmulator::Impl::resetWorldLocked() {
    running = true;
    flightRunning = scenario.flightRunning;
    frameRate = scenario.frameRate;
    maxAiObjects = scenario.maxAiObjects;
    user = userFromScenario(scenario.user, scenario.userObjectId);
    zuluStart = scenario.user.zuluTime - wholeSeconds;
    ai.clear();
    nextObjectId = scenario.objectIdBase;
    titles = scenario.installedTitles;
}

Object* SimEmulator::Impl::findObjectLocked(std::uint32_t id) {
    if (id == ScObjectIdUser || id == user.objectId) return &user;
    const auto it = ai.find(id);
    return it == ai.end() ? nullptr : &it->second;
}

void SimEmulator::Impl::pushException(Connection& c, ScException ex, std::uint32_t sendId, std::uint32_t index) {
    ScRecvException msg;
    msg.id = ScRecvId::Exception;
    msg.exception = ex;
    msg.sendId = sendId;
    msg.index = index;
    c.queue.push_back(Message::make(msg));
}

void SimEmulator::Impl::pushSystemEvent(SystemEvent kind, std::uint32_t data) {
    forEachSubscriber(kind, [&](Connection& c, std::uint32_t eventId) {
        ScRecvEvent msg;
        msg.id = ScRecvId::Event;
        msg.eventId = eventId;
        msg.data = data;
        c.queue.push_back(Message::make(msg));
    });
}

void SimEmulator::Impl::pushObjectEvent(SystemEvent kind, std::uint32_t objectId) {
    forEachSubscriber(kind, [&](Connection& c, std::uint32_t eventId) {
        ScRecvEventObjectAddRemove msg;
        msg.id = ScRecvId::EventObjectAddRemove;
        msg.eventId = eventId;
        msg.data = objectId;
        msg.objectType = ScSimObjectType::Aircraft;
        c.queue.push_back(Message::make(msg));
    });
}

void SimEmulator::Impl::pushData(Connection& c, ScRecvId kind, const Request& r, std::uint32_t objectId,
                                 std::uint32_t entry, std::uint32_t outOf, std::uint32_t defineCount,
                                 const std::vector<std::byte>& block) {
    ScRecvSimObjectDataByType msg;  // same layout for both kinds
    msg.id = kind;
    msg.requestId = r.requestId;
    msg.objectId = objectId;
    msg.defineId = r.defineId;
    msg.flags = r.flags;
    msg.entryNumber = entry;
    msg.outOf = outOf;
    msg.defineCount = defineCount;
    if (kind == ScRecvId::SimObjectData) {
        c.queue.push_back(Message::make(static_cast<ScRecvSimObjectData>(msg), &block));
    } else {
        c.queue.push_back(Message::make(msg, &block));
    }
}

void SimEmulator::Impl::serveRequestLocked(Connection& c, Request& r, bool& drop) {
    drop = false;
    const Object* object = findObjectLocked(r.objectId);
    const auto def = c.definitions.find(r.defineId);
    if (!object || def == c.definitions.end() || def->second.empty()) {
        drop = true;
        return;
    }
    ++r.periodsSeen;
    if (r.periodsSeen <= r.origin) return;
    if ((r.periodsSeen - r.origin - 1) % (static_cast<std::uint64_t>(r.interval) + 1) != 0) return;
    std::vector<std::byte> block;
    simemu::packBlock(def->second, *object, worldLocked(), block);
    if (r.flags & ScDataRequestChanged) {
        if (r.lastBlock && *r.lastBlock == block) return;
        r.lastBlock = block;
    }
    pushData(c, ScRecvId::SimObjectData, r, object->objectId, 1, 1, static_cast<std::uint32_t>(def->second.size()), block);
    ++r.sent;
    if (r.limit != 0 && r.sent >= r.limit) drop = true;
}

void SimEmulator::Impl::serveRequestsLocked(bool newSecond) {
    for (auto& [handle, c] : connections) {
        if (c.dead) continue;
        for (std::size_t i = 0; i < c.requests.size();) {
            Request& r = c.requests[i];
            const bool due = r.period == ScPeriod::Second ? newSecond
                                                          : (r.period == ScPeriod::VisualFrame || r.period == ScPeriod::SimFrame);
            bool drop = false;
            if (due) serveRequestLocked(c, r, drop);
            if (drop) {
                c.requests.erase(c.requests.begin() + static_cast<std::ptrdiff_t>(i));
            } else {
                ++i;
            }
        }
    }
}

void SimEmulator::Impl::frameLocked() {
    const double dt = 1.0 / frameRate;
    bool newSecond = false;
    secondFraction += dt;
    if (secondFraction >= 1.0 - 1e-9) {
        secondFraction = std::max(0.0, secondFraction - 1.0);
        ++wholeSeconds;
        newSecond = true;
    }
    if (newSecond) snapshotLocked();
    if (!running) {
        // A closed simulator sends nothing; only its script goes on (e.g. to restart it).
        runScriptLocked();
        return;
    }
    ++frames;
    if (user.airspeed > 0 && !user.frozenLatLon) {
        const double nm = user.airspeed * dt / 3600.0;
        const double h = user.heading * std::numbers::pi / 180.0;
        user.latitude += nm * std::cos(h) / 60.0;
        const double c = std::cos(user.latitude * std::numbers::pi / 180.0);
        if (std::fabs(c) > 1e-9) user.longitude += nm * std::sin(h) / (60.0 * c);
        if (user.longitude > 180) user.longitude -= 360;
        if (user.longitude < -180) user.longitude += 360;
    }
    forEachSubscriber(SystemEvent::Frame, [&](Connection& c, std::uint32_t eventId) {
        ScRecvEventFrame msg;
        msg.id = ScRecvId::EventFrame;
        msg.eventId = eventId;
        msg.frameRate = static_cast<float>(frameRate);
        msg.simSpeed = 1.0f;
        c.queue.push_back(Message::make(msg));
    });
    if (newSecond) pushSystemEvent(SystemEvent::OneSecond, 0);
    serveRequestsLocked(newSecond);
    runScriptLocked();
}

void SimEmulator::Impl::runScriptLocked() {
    while (nextScriptStep < scenario.script.size() && scenario.script[nextScriptStep].at <= simTimeLocked() + 1e-9) {
        const SimScriptStep step = scenario.script[nextScriptStep++];
        applyStepLocked(step);
    }
}

void SimEmulator::Impl::applyStepLocked(const SimScriptStep& s) {
    if (s.action == "quit") {
        quitLocked();
    } else if (s.action == "restart") {
        restartLocked();
    } else if (s.action == "teleport") {
        teleportLocked(s.latitude, s.longitude, s.altitude);
    } else if (s.action == "loadFlight") {
        loadFlightLocked(s.text.empty() ? scenario.flightFile : s.text, std::nullopt, s.fileNameMessage);
    } else if (s.action == "flightRunning") {
        setFlightRunningLocked(s.value != 0);
    } else if (s.action == "frameRate") {
        frameRate = s.value;
        rebase = true;
    } else if (s.action == "maxAiObjects") {
        maxAiObjects = static_cast<std::size_t>(std::max(0.0, s.value));
    } else if (s.action == "refuseOpens") {
        refuseOpens = s.count;
    } else if (s.action == "failNextCall") {
        addFaultLocked(s.text, CallFault{false, s.exception}, s.count);
    } else if (s.action == "refuseNextCall") {
        addFaultLocked(s.text, CallFault{true, ScException::None}, s.count);
    }
}

void SimEmulator::Impl::setFlightRunningLocked(bool value) {
    flightRunning = value;
    pushSystemEvent(SystemEvent::Sim, value ? 1 : 0);
}

void SimEmulator::Impl::quitLocked() {
    if (!running) return;
    for (auto& [handle, c] : connections) {
        if (c.dead) continue;
        ScRecvQuit msg;
        msg.id = ScRecvId::Quit;
        c.queue.push_back(Message::make(msg));
        c.dead = true;
        c.requests.clear();
        c.subscriptions.clear();
    }
    ai.clear();
    running = false;
}

void SimEmulator::Impl::restartLocked() {
    if (running) return;
    resetWorldLocked();
}

void SimEmulator::Impl::teleportLocked(double lat, double lon, std::optional<double> alt) {
    user.latitude = lat;
    user.longitude = lon;
    if (alt) user.altitude = *alt;
    pushSystemEvent(SystemEvent::PositionChanged, 0);
}

void SimEmulator::Impl::loadFlightLocked(const std::string& file, const std::optional<SimUserAircraft>& newUser,
                                         bool fileNameMessage) {
    pushSystemEvent(SystemEvent::Sim, 0);
    if (newUser) {
        user = userFromScenario(*newUser, user.objectId);
        zuluStart = newUser->zuluTime - wholeSeconds;
    }
    forEachSubscriber(SystemEvent::FlightLoaded, [&](Connection& c, std::uint32_t eventId) {
        if (fileNameMessage) {
            ScRecvEventFilename msg;
            msg.id = ScRecvId::EventFilename;
            msg.eventId = eventId;
            std::strncpy(msg.fileName, file.c_str(), sizeof msg.fileName - 1);
            c.queue.push_back(Message::make(msg));
        } else {
            ScRecvEvent msg;
            msg.id = ScRecvId::Event;
            msg.eventId = eventId;
            c.queue.push_back(Message::make(msg));
        }
    });
    if (flightRunning) pushSystemEvent(SystemEvent::Sim, 1);
}

void SimEmulator::Impl::addFaultLocked(std::string_view call, CallFault fault, int count) {
    auto& list = faults[fullCallName(call)];
    for (int i = 0; i < count; ++i) list.push_back(fault);
}

std::optional<SimEmulator::Impl::CallFault> SimEmulator::Impl::takeFaultLocked(std::string_view call) {
    const auto it = faults.find(call);
    if (it == faults.end() || it->second.empty()) return std::nullopt;
    CallFault f = it->second.front();
    it->second.pop_front();
    return f;
}

void SimEmulator::Impl::journalLocked(std::uint64_t connection, std::uint32_t packet, const char* call,
                                      simemu::CallArgs args, bool ok, ScException exception) {
    if (scenario.journalLimit == 0) {
        ++journalDropped;
        return;
    }
    simemu::JournalRecord& r = journal.emplace_back(simemu::JournalRecord{SimJournalEntry{}, std::move(args)});
    SimJournalEntry& e = r.entry;
    e.seq = ++journalSeq;
    e.simTime = simTimeLocked();
    e.connection = connection;
    e.packetId = packet;
    e.call = call;
    e.ok = ok;
    e.exception = exception;
    while (journal.size() > scenario.journalLimit) {
        journal.pop_front();
        ++journalDropped;
    }
}

void SimEmulator::Impl::removeAiLocked(std::uint32_t id) {
    if (ai.erase(id) != 0) pushObjectEvent(SystemEvent::ObjectRemoved, id);
}

void SimEmulator::Impl::realTimeLoop(std::stop_token stop) {
    using clock_t = std::chrono::steady_clock;
    std::unique_lock lock(m);
    auto start = clock_t::now();
    std::uint64_t done = 0;
    while (!stop.stop_requested()) {
        if (rebase) {
            start = clock_t::now();
            done = 0;
            rebase = false;
        }
        const double rate = frameRate * compression;
        const auto due = start + std::chrono::duration_cast<clock_t::duration>(
                                     std::chrono::duration<double>(static_cast<double>(done + 1) / rate));
        wake.wait_until(lock, stop, due, [this] { return rebase; });
        if (stop.stop_requested()) break;
        if (rebase) continue;
        const double elapsed = std::chrono::duration<double>(clock_t::now() - start).count();
        const auto target = static_cast<std::uint64_t>(elapsed * rate);
        // Far behind (a stalled machine): drop frames instead of bursting through them.
        if (target > done + static_cast<std::uint64_t>(std::ceil(rate))) done = target - 1;
        while (done < target) {
            frameLocked();
            ++done;
        }
        if (pendingState) {
            std::optional<StateText> state = takeStateLocked();
            lock.unlock();
            writeState(std::move(state));
            lock.lock();
        }
    }
}

// ---------------------------------------------------------------------------------------------
// SimEmulator

SimEmulator::SimEmulator(SimScenario scenario) : impl_(std::make_unique<Impl>(std::move(scenario))) {}

SimEmulator::~SimEmulator() { stopRealTime(); }

void SimEmulator::install(std::shared_ptr<SimEmulator> emulator) {
    std::lock_guard lock(g_installMutex);
    g_installed = std::move(emulator);
}

void SimEmulator::uninstall() {
    std::shared_ptr<SimEmulator> old;
    {
        std::lock_guard lock(g_installMutex);
        old = std::move(g_installed);
        g_installed.reset();
    }
}

std::shared_ptr<SimEmulator> SimEmulator::installed() {
    std::lock_guard lock(g_installMutex);
    return g_installed;
}

std::shared_ptr<SimEmulator> SimEmulator::installedOrFromEnvironment() {
    std::lock_guard lock(g_installMutex);
    if (g_installed) return g_installed;
    const char* file = std::getenv("TARNWICK_SIM_SCENARIO");
    if (!file || !*file) return nullptr;
    try {
        auto sim = std::make_shared<SimEmulator>(SimScenario::load(file));
        sim->startRealTime();
        g_installed = sim;
        g_lastScenarioError.clear();
        return sim;
    } catch (const std::exception& e) {
        if (g_lastScenarioError != e.what()) {
            g_lastScenarioError = e.what();
            std::fprintf(stderr, "%s\n", e.what());
        }
        return nullptr;
    }
}

void SimEmulator::stepFrames(std::uint64_t count) {
    for (std::uint64_t i = 0; i < count; ++i) {
        std::optional<Impl::StateText> state;
        {
            std::lock_guard lock(impl_->m);
            impl_->frameLocked();
            state = impl_->takeStateLocked();
        }
        impl_->writeState(std::move(state));
    }
}

void SimEmulator::advanceSeconds(double seconds) {
    std::uint64_t count = 0;
    {
        std::lock_guard lock(impl_->m);
        count = static_cast<std::uint64_t>(std::llround(std::max(0.0, seconds) * impl_->frameRate));
    }
    stepFrames(count);
}

void SimEmulator::startRealTime(double timeCompression) {
    stopRealTime();
    std::lock_guard lock(impl_->m);
    impl_->compression = timeCompression > 0 ? timeCompression : impl_->scenario.timeCompression;
    impl_->rebase = true;
    impl_->clock = std::jthread([this](std::stop_token stop) { impl_->realTimeLoop(stop); });
}

void SimEmulator::stopRealTime() {
    std::jthread old;
    {
        std::lock_guard lock(impl_->m);
        old = std::move(impl_->clock);
    }
    if (old.joinable()) {
        old.request_stop();
        old.join();
    }
}

bool SimEmulator::realTimeRunning() const {
    std::lock_guard lock(impl_->m);
    return impl_->clock.joinable();
}

double SimEmulator::simSeconds() const {
    std::lock_guard lock(impl_->m);
    return impl_->simTimeLocked();
}

std::uint64_t SimEmulator::frameCount() const {
    std::lock_guard lock(impl_->m);
    return impl_->frames;
}

void SimEmulator::setFlightRunning(bool running) {
    std::lock_guard lock(impl_->m);
    impl_->setFlightRunningLocked(running);
}

void SimEmulator::setFrameRate(double framesPerSecond) {
    if (!(framesPerSecond > 0 && framesPerSecond <= 1000)) return;
    {
        std::lock_guard lock(impl_->m);
        impl_->frameRate = framesPerSecond;
        impl_->rebase = true;
    }
    impl_->wake.notify_all();
}

void SimEmulator::refuseOpens(int count) {
    std::lock_guard lock(impl_->m);
    impl_->refuseOpens = count;
}

void SimEmulator::quit() {
    std::lock_guard lock(impl_->m);
    impl_->quitLocked();
}

void SimEmulator::restart() {
    std::lock_guard lock(impl_->m);
    impl_->restartLocked();
}

bool SimEmulator::running() const {
    std::lock_guard lock(impl_->m);
    return impl_->running;
}

void SimEmulator::teleportUser(double latitude, double longitude, std::optional<double> altitude) {
    std::lock_guard lock(impl_->m);
    impl_->teleportLocked(latitude, longitude, altitude);
}

void SimEmulator::loadFlight(std::string fileName, std::optional<SimUserAircraft> user, bool fileNameMessage) {
    std::lock_guard lock(impl_->m);
    impl_->loadFlightLocked(fileName, user, fileNameMessage);
}

void SimEmulator::setUserAircraft(const SimUserAircraft& user) {
    std::lock_guard lock(impl_->m);
    impl_->user = userFromScenario(user, impl_->user.objectId);
    impl_->zuluStart = user.zuluTime - impl_->wholeSeconds;
}

void SimEmulator::failNextCall(std::string_view call, ScException exception, int count) {
    std::lock_guard lock(impl_->m);
    impl_->addFaultLocked(call, Impl::CallFault{false, exception}, count);
}

void SimEmulator::refuseNextCall(std::string_view call, int count) {
    std::lock_guard lock(impl_->m);
    impl_->addFaultLocked(call, Impl::CallFault{true, ScException::None}, count);
}

void SimEmulator::setMaxAiObjects(std::size_t count) {
    std::lock_guard lock(impl_->m);
    impl_->maxAiObjects = count;
}

void SimEmulator::installTitle(SimInstalledTitle title) {
    std::lock_guard lock(impl_->m);
    impl_->titles.push_back(std::move(title));
}

bool SimEmulator::removeObject(std::uint32_t objectId) {
    std::lock_guard lock(impl_->m);
    if (!impl_->ai.contains(objectId)) return false;
    impl_->removeAiLocked(objectId);
    return true;
}

void SimEmulator::postBareMessage(std::uint32_t recvId) {
    std::lock_guard lock(impl_->m);
    for (auto& [handle, c] : impl_->connections) {
        if (c.dead) continue;
        ScRecv msg;
        msg.id = static_cast<ScRecvId>(recvId);
        c.queue.push_back(Message::make(msg));
    }
}

SimObjectInfo SimEmulator::user() const {
    std::lock_guard lock(impl_->m);
    return impl_->user;
}

std::vector<SimObjectInfo> SimEmulator::aiObjects() const {
    std::lock_guard lock(impl_->m);
    std::vector<SimObjectInfo> out;
    out.reserve(impl_->ai.size());
    for (const auto& [id, o] : impl_->ai) out.push_back(o);
    return out;
}

std::optional<SimObjectInfo> SimEmulator::object(std::uint32_t objectId) const {
    std::lock_guard lock(impl_->m);
    if (objectId == impl_->user.objectId) return impl_->user;
    const auto it = impl_->ai.find(objectId);
    if (it == impl_->ai.end()) return std::nullopt;
    return it->second;
}

std::optional<SimObjectInfo> SimEmulator::objectByAtcId(std::string_view atcId) const {
    std::lock_guard lock(impl_->m);
    for (const auto& [id, o] : impl_->ai) {
        if (o.atcId == atcId) return o;
    }
    if (impl_->user.atcId == atcId) return impl_->user;
    return std::nullopt;
}

std::size_t SimEmulator::aiObjectCount() const {
    std::lock_guard lock(impl_->m);
    return impl_->ai.size();
}

std::size_t SimEmulator::connectionCount() const {
    std::lock_guard lock(impl_->m);
    return impl_->connections.size();
}

std::size_t SimEmulator::callbackExceptions() const {
    std::lock_guard lock(impl_->m);
    return impl_->callbackExceptions;
}

std::size_t SimEmulator::queuedMessageCount() const {
    std::lock_guard lock(impl_->m);
    std::size_t n = 0;
    for (const auto& [handle, c] : impl_->connections) n += c.queue.size();
    return n;
}

std::size_t SimEmulator::activeRequestCount() const {
    std::lock_guard lock(impl_->m);
    std::size_t n = 0;
    for (const auto& [handle, c] : impl_->connections) n += c.requests.size();
    return n;
}

std::vector<SimJournalEntry> SimEmulator::journal() const {
    std::lock_guard lock(impl_->m);
    std::vector<SimJournalEntry> out;
    out.reserve(impl_->journal.size());
    for (const simemu::JournalRecord& r : impl_->journal) out.push_back(r.read());
    return out;
}

std::string SimEmulator::journalJsonLines() const {
    std::lock_guard lock(impl_->m);
    std::string out;
    for (const simemu::JournalRecord& r : impl_->journal) {
        out += r.read().toJson();
        out += '\n';
    }
    return out;
}

std::uint64_t SimEmulator::journalDropped() const {
    std::lock_guard lock(impl_->m);
    return impl_->journalDropped;
}

void SimEmulator::clearJournal() {
    std::lock_guard lock(impl_->m);
    impl_->journal.clear();
    impl_->journalDropped = 0;
}

SimScenario SimEmulator::scenario() const {
    std::lock_guard lock(impl_->m);
    return impl_->scenario;
}

}  // namespace vrx
