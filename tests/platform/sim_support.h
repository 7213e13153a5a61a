// Helpers of the simulator client tests: a scenario installed per test and the messages of a handle.
#pragma once

#include "platform/platform.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

namespace vrx::simtest {

// One received message, copied out of the dispatch callback.
struct Received {
    ScRecvId id = ScRecvId::Null;
    std::uint32_t size = 0;
    std::vector<std::byte> bytes;  // the message struct
    std::vector<std::byte> data;   // data bytes of object-data messages

    // The struct (its data pointer is not valid; use `data`).
    template <class T>
    T as() const {
        T t;
        std::memcpy(static_cast<void*>(&t), bytes.data(), sizeof(T));
        return t;
    }
};

inline void collect(const ScRecv* msg, std::uint32_t size, void* context) {
    auto& out = *static_cast<std::vector<Received>*>(context);
    Received r;
    r.id = msg->id;
    r.size = size;
    std::size_t structSize = size;
    if (msg->id == ScRecvId::SimObjectData || msg->id == ScRecvId::SimObjectDataByType) {
        const auto* d = static_cast<const ScRecvSimObjectData*>(msg);
        structSize = sizeof(ScRecvSimObjectData);
        r.data.assign(d->data, d->data + d->dataSize);
    }
    const auto* raw = reinterpret_cast<const std::byte*>(msg);
    r.bytes.assign(raw, raw + structSize);
    out.push_back(std::move(r));
}

inline std::vector<Received> drain(ScHandle h) {
    std::vector<Received> out;
    SimConnect_CallDispatch(h, collect, &out);
    return out;
}

inline std::vector<Received> only(const std::vector<Received>& all, ScRecvId id) {
    std::vector<Received> out;
    for (const Received& r : all) {
        if (r.id == id) out.push_back(r);
    }
    return out;
}

template <class T>
T readAt(const std::vector<std::byte>& data, std::size_t offset) {
    T t{};
    EXPECT_LE(offset + sizeof(T), data.size());
    if (offset + sizeof(T) <= data.size()) std::memcpy(&t, data.data() + offset, sizeof(T));
    return t;
}

// A test with an installed simulator and one open connection; everything is reset afterwards.
class SimTest : public ::testing::Test {
protected:
    void start(std::string_view scenarioJson) {
        sim = std::make_shared<SimEmulator>(SimScenario::parse(scenarioJson));
        SimEmulator::install(sim);
        ASSERT_EQ(SimConnect_Open(&h, "Tarnwick_P3D", nullptr, 0, nullptr, 0), ScResult::Ok);
        const auto opened = drain(h);
        ASSERT_FALSE(opened.empty());
        ASSERT_EQ(opened.front().id, ScRecvId::Open);
    }
    void TearDown() override { resetSimEmulator(); }

    std::uint32_t lastPacket() const {
        std::uint32_t id = 0;
        EXPECT_EQ(SimConnect_GetLastSentPacketID(h, &id), ScResult::Ok);
        return id;
    }

    struct ExceptionCase {
        const char* what;
        std::function<ScResult()> call;
        ScException exception;
        std::uint32_t index;
    };
    // Each call is taken and answered by exactly one exception that names the call's packet.
    void expectExceptions(const std::vector<ExceptionCase>& cases) {
        for (const ExceptionCase& c : cases) {
            SCOPED_TRACE(c.what);
            ASSERT_EQ(c.call(), ScResult::Ok) << "the call itself is taken";
            const std::uint32_t packet = lastPacket();
            const auto all = drain(h);
            ASSERT_EQ(all.size(), 1u);
            ASSERT_EQ(all[0].id, ScRecvId::Exception);
            const auto ex = all[0].as<ScRecvException>();
            EXPECT_EQ(ex.exception, c.exception);
            EXPECT_EQ(ex.sendId, packet);
            EXPECT_EQ(ex.index, c.index);
        }
    }

    std::shared_ptr<SimEmulator> sim;
    ScHandle h;
};

}  // namespace vrx::simtest
