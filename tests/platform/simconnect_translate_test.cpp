// Translation between the client library's documented messages and the client API's structs: each
// message kind built byte by byte at the documented offsets, read back, and written again.
#include "platform/simconnect_translate.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace vrx {
namespace {

// A documented message assembled at explicit byte offsets, as the library hands it out.
class Wire {
public:
    // Starts with zeroed bytes, so a field the test does not set reads as 0. The header takes 12
    // bytes, with the message's own size at offset 0 and its kind at offset 8.
    explicit Wire(std::size_t size, std::uint32_t id) : bytes_(size) {
        dword(0, static_cast<std::uint32_t>(size));
        dword(4, 4);
        dword(8, id);
    }
    Wire& dword(std::size_t offset, std::uint32_t v) { return put(offset, &v, sizeof v); }
    Wire& real(std::size_t offset, float v) { return put(offset, &v, sizeof v); }
    Wire& f64(std::size_t offset, double v) { return put(offset, &v, sizeof v); }
    // Writes the characters without a NUL. The zeroed bytes behind them end the text, unless it
    // fills its field completely.
    Wire& text(std::size_t offset, const std::string& t) { return put(offset, t.data(), t.size()); }
    const std::byte* data() const { return bytes_.data(); }
    std::uint32_t size() const { return static_cast<std::uint32_t>(bytes_.size()); }
    const std::vector<std::byte>& bytes() const { return bytes_; }

private:
    // All writers end here and return the object, so that calls can be chained. The offset plus
    // the length must stay within the size given at construction.
    Wire& put(std::size_t offset, const void* p, std::size_t n) {
        std::memcpy(bytes_.data() + offset, p, n);
        return *this;
    }
    std::vector<std::byte> bytes_;
};

// The cast is not checked against the message's kind, so tests compare the id first. The reference
// leads into the translated message, which has to outlive it.
template <class T>
const T& as(const ScTranslatedMessage& t) {
    return *static_cast<const T*>(t.message());
}

TEST(SimConnectTranslate, EveryKindTheProgramReadsComesOutWithItsFields) {
    {
        // Three fields follow the 12-byte header: the exception's number, the packet it answers
        // and the index of the parameter. Number 22 must come out as CreateObjectFailed.
        const Wire w = Wire(24, 1).dword(12, 22).dword(16, 917).dword(20, 3);
        const auto t = scTranslateFromLibrary(w.data(), w.size());
        ASSERT_EQ(t.message()->id, ScRecvId::Exception);
        ASSERT_EQ(t.size(), sizeof(ScRecvException));
        EXPECT_EQ(as<ScRecvException>(t).exception, ScException::CreateObjectFailed);
        EXPECT_EQ(as<ScRecvException>(t).sendId, 917u);
        EXPECT_EQ(as<ScRecvException>(t).index, 3u);
    }
    {
        Wire w(300, 2);
        // The name's field runs from 12 to 268, which is 256 bytes, and eight numbers of 4 bytes
        // follow up to 300. They all differ, so two swapped fields would show.
        w.text(12, "Lockheed Martin\xC2\xAE Prepar3D\xC2\xAE v6").dword(268, 6).dword(272, 1).dword(276, 2).dword(280,
                                                                                                               3);
        w.dword(284, 4).dword(288, 5).dword(292, 6).dword(296, 7);
        const auto t = scTranslateFromLibrary(w.data(), w.size());
        ASSERT_EQ(t.message()->id, ScRecvId::Open);
        const auto& m = as<ScRecvOpen>(t);
        EXPECT_STREQ(m.applicationName, "Lockheed Martin\xC2\xAE Prepar3D\xC2\xAE v6");
        // The extra parentheses keep the commas inside the braces from splitting the macro's
        // arguments.
        EXPECT_EQ((std::vector<std::uint32_t>{m.applicationVersionMajor, m.applicationVersionMinor,
                                              m.applicationBuildMajor, m.applicationBuildMinor,
                                              m.simConnectVersionMajor, m.simConnectVersionMinor,
                                              m.simConnectBuildMajor, m.simConnectBuildMinor}),
                  (std::vector<std::uint32_t>{6, 1, 2, 3, 4, 5, 6, 7}));
    }
    {
        // ScUnused in the group field has to pass through unchanged rather than being taken for a
        // missing value.
        const Wire w = Wire(24, 4).dword(12, ScUnused).dword(16, 201).dword(20, 1);
        const auto t = scTranslateFromLibrary(w.data(), w.size());
        ASSERT_EQ(t.message()->id, ScRecvId::Event);
        EXPECT_EQ(as<ScRecvEvent>(t).groupId, ScUnused);
        EXPECT_EQ(as<ScRecvEvent>(t).eventId, 201u);
        EXPECT_EQ(as<ScRecvEvent>(t).data, 1u);
    }
    {
        // Like the plain event, with the object's id in the data field and 4 more bytes for its
        // type, where 2 means an aircraft.
        const Wire w = Wire(28, 5).dword(12, ScUnused).dword(16, 202).dword(20, 4711).dword(24, 2);
        const auto t = scTranslateFromLibrary(w.data(), w.size());
        ASSERT_EQ(t.message()->id, ScRecvId::EventObjectAddRemove);
        EXPECT_EQ(as<ScRecvEventObjectAddRemove>(t).eventId, 202u);
        EXPECT_EQ(as<ScRecvEventObjectAddRemove>(t).data, 4711u);
        EXPECT_EQ(as<ScRecvEventObjectAddRemove>(t).objectType, ScSimObjectType::Aircraft);
    }
    {
        // The file name has 260 bytes, from 24 to 284, and the flags follow it. Group and data
        // stay 0 here.
        const Wire w = Wire(288, 6).dword(16, 206).text(24, "C:\\Flights\\Flight.fxml").dword(284, 9);
        const auto t = scTranslateFromLibrary(w.data(), w.size());
        ASSERT_EQ(t.message()->id, ScRecvId::EventFilename);
        EXPECT_STREQ(as<ScRecvEventFilename>(t).fileName, "C:\\Flights\\Flight.fxml");
        EXPECT_EQ(as<ScRecvEventFilename>(t).flags, 9u);
    }
    {
        // The two last fields are floats, not integers; different values show that rate and speed
        // are not swapped.
        const Wire w = Wire(32, 7).dword(16, 204).real(24, 42.5F).real(28, 2.0F);
        const auto t = scTranslateFromLibrary(w.data(), w.size());
        ASSERT_EQ(t.message()->id, ScRecvId::EventFrame);
        EXPECT_EQ(as<ScRecvEventFrame>(t).eventId, 204u);
        EXPECT_FLOAT_EQ(as<ScRecvEventFrame>(t).frameRate, 42.5F);
        EXPECT_FLOAT_EQ(as<ScRecvEventFrame>(t).simSpeed, 2.0F);
    }
    {
        const Wire w = Wire(20, 12).dword(12, 104).dword(16, 350);
        const auto t = scTranslateFromLibrary(w.data(), w.size());
        ASSERT_EQ(t.message()->id, ScRecvId::AssignedObjectId);
        EXPECT_EQ(as<ScRecvAssignedObjectId>(t).requestId, 104u);
        EXPECT_EQ(as<ScRecvAssignedObjectId>(t).objectId, 350u);
    }
    {
        // This kind has no fields of its own, so 12 bytes are the whole message and not a
        // shortened one.
        const Wire w(12, 3);
        const auto t = scTranslateFromLibrary(w.data(), w.size());
        EXPECT_EQ(t.message()->id, ScRecvId::Quit);
        EXPECT_EQ(t.size(), sizeof(ScRecv));
    }
}

// The in-range block: three 8-byte values, then a 32-byte ATC id without a NUL when it fills the field.
TEST(SimConnectTranslate, ObjectDataPointsAtTheBlockBehindTheHeader) {
    // Fills the field to its last byte, so nothing ends the text; the comparison below therefore
    // gives the length 32 instead of looking for a NUL.
    const std::string atcId(32, 'K');
    // Both kinds share one layout and one struct, and only the id tells them apart.
    for (const std::uint32_t kind : {8u, 9u}) {
        SCOPED_TRACE(kind);
        // 40 bytes come before the block, then 3 * 8 + 32 = 56 bytes of block.
        Wire w(40 + 56, kind);
        w.dword(12, 101).dword(16, 377).dword(20, 404).dword(24, 0).dword(28, 2).dword(32, 5).dword(36, 4);
        w.f64(40, 1500.0).f64(48, 312.5).f64(56, 0.0).text(64, atcId);
        const auto t = scTranslateFromLibrary(w.data(), w.size());
        ASSERT_EQ(static_cast<std::uint32_t>(t.message()->id), kind);
        const auto& m = as<ScRecvSimObjectData>(t);
        EXPECT_EQ(m.requestId, 101u);
        EXPECT_EQ(m.objectId, 377u);
        EXPECT_EQ(m.defineId, 404u);
        EXPECT_EQ(m.entryNumber, 2u);
        EXPECT_EQ(m.outOf, 5u);
        EXPECT_EQ(m.defineCount, 4u);
        ASSERT_EQ(m.dataSize, 56u);
        // The block is not copied: the pointer leads into the received message, so it is good only
        // as long as that message's bytes are.
        EXPECT_EQ(m.data, w.data() + 40);
        // The size follows the client's struct, whose length need not be 40, plus the block behind
        // it.
        EXPECT_EQ(t.size(), sizeof(ScRecvSimObjectData) + 56);
        double height = 0;
        std::memcpy(&height, m.data, sizeof height);
        EXPECT_EQ(height, 1500.0);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(m.data) + 24, 32), atcId);
    }
    // A text block shorter than the one DWORD the structure shows.
    const Wire title = Wire(42, 8).dword(12, 106).text(40, "A");
    const auto t = scTranslateFromLibrary(title.data(), title.size());
    ASSERT_EQ(t.message()->id, ScRecvId::SimObjectData);
    // The length is taken from the message's size, 42 - 40 = 2: the letter and its NUL.
    EXPECT_EQ(as<ScRecvSimObjectData>(t).dataSize, 2u);
}

// A message shorter than its kind's structure comes out as its bare header, which the reader
// refuses as too short; one without a whole header is read by nobody.
TEST(SimConnectTranslate, ShortAndUnknownMessagesComeOutAsBareHeaders) {
    struct Case {
        std::uint32_t id;
        std::size_t size;
    };
    // The first nine cases stop short of their kind's full length: 299 of 300 for the open
    // message, 39 of 40 for object data. The last three are kinds without a struct in the
    // translation, which come out as headers however long they are.
    for (const Case c : {Case{1, 20}, Case{2, 299}, Case{4, 20}, Case{5, 24}, Case{6, 287}, Case{7, 28},
                         Case{8, 39}, Case{9, 36}, Case{12, 16}, Case{10, 64}, Case{16, 40}, Case{0, 12}}) {
        SCOPED_TRACE(testing::Message() << "id " << c.id << ", " << c.size << " bytes");
        const Wire w(c.size, c.id);
        const auto t = scTranslateFromLibrary(w.data(), w.size());
        // The id survives, so a reader can still tell which kind arrived.
        EXPECT_EQ(static_cast<std::uint32_t>(t.message()->id), c.id);
        EXPECT_EQ(t.size(), sizeof(ScRecv));
        // The size inside the message is rewritten too; the length it came with would promise
        // bytes that are no longer there.
        EXPECT_EQ(t.message()->size, sizeof(ScRecv));
    }
    const Wire header(12, 2);
    // The buffer has 12 bytes, but the length passed says 11, and the length decides. A result of
    // size 0 has no message to read.
    EXPECT_EQ(scTranslateFromLibrary(header.data(), 11).size(), 0u);
    // The null pointer has to be noticed before the length, which claims 100 bytes.
    EXPECT_EQ(scTranslateFromLibrary(nullptr, 100).size(), 0u);
}

// Written by the emulated simulator's library, read back by the client: the same message.
TEST(SimConnectTranslate, EveryKindWrittenAtTheDocumentedOffsetsReadsBackTheSame) {
    ScRecvException ex;
    // The translation receives only the base struct, so the id alone tells it which layout to
    // write.
    ex.id = ScRecvId::Exception;
    ex.exception = ScException::InvalidDataSize;
    ex.sendId = 77;
    ex.index = 2;
    const auto exWire = scTranslateToLibrary(ex, sizeof ex, 4);
    ASSERT_EQ(exWire.size(), 24u);
    std::uint32_t word = 0;
    // The raw bytes are checked as well, because writing and reading at the same wrong offset
    // would cancel out in a round trip.
    std::memcpy(&word, exWire.data() + 12, 4);
    EXPECT_EQ(word, 19u);
    std::memcpy(&word, exWire.data() + 16, 4);
    EXPECT_EQ(word, 77u);
    const auto exBack = scTranslateFromLibrary(exWire.data(), static_cast<std::uint32_t>(exWire.size()));
    EXPECT_EQ(as<ScRecvException>(exBack).exception, ScException::InvalidDataSize);
    EXPECT_EQ(as<ScRecvException>(exBack).index, 2u);

    ScRecvOpen open;
    open.id = ScRecvId::Open;
    std::strcpy(open.applicationName, "Prepar3D v5");
    open.applicationVersionMajor = 5;
    open.applicationBuildMinor = 28160;
    const auto openWire = scTranslateToLibrary(open, sizeof open, 4);
    ASSERT_EQ(openWire.size(), 300u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(openWire.data()) + 12), "Prepar3D v5");
    // The build's minor number is the fourth of the eight after the name: 268 + 3 * 4 = 280.
    std::memcpy(&word, openWire.data() + 280, 4);
    EXPECT_EQ(word, 28160u);

    ScRecvEventFrame frame;
    frame.id = ScRecvId::EventFrame;
    frame.eventId = 204;
    frame.frameRate = 24.0F;
    ScRecvEventObjectAddRemove added;
    added.id = ScRecvId::EventObjectAddRemove;
    added.eventId = 202;
    added.data = 120;
    added.objectType = ScSimObjectType::Aircraft;
    ScRecvEventFilename file;
    file.id = ScRecvId::EventFilename;
    std::strcpy(file.fileName, "Flight.fxml");
    ScRecvAssignedObjectId assigned;
    assigned.id = ScRecvId::AssignedObjectId;
    assigned.requestId = 104;
    assigned.objectId = 120;
    // Keeps two lengths apart: that of the client's struct and that of the documented message,
    // which need not agree.
    struct Sent {
        const ScRecv* message;
        std::uint32_t size;
        std::size_t documentedSize;
    };
    for (const Sent s : {Sent{&frame, sizeof frame, 32}, Sent{&added, sizeof added, 28},
                         Sent{&file, sizeof file, 288}, Sent{&assigned, sizeof assigned, 20}}) {
        SCOPED_TRACE(static_cast<std::uint32_t>(s.message->id));
        const auto wire = scTranslateToLibrary(*s.message, s.size, 4);
        ASSERT_EQ(wire.size(), s.documentedSize);
        // The first field of a message is its own length, and it must be the documented one rather
        // than the struct's.
        std::memcpy(&word, wire.data(), 4);
        EXPECT_EQ(word, s.documentedSize);
        const auto back = scTranslateFromLibrary(wire.data(), static_cast<std::uint32_t>(wire.size()));
        EXPECT_EQ(back.message()->id, s.message->id);
        EXPECT_EQ(back.size(), s.size);
        // The common header is left out, since only its id was set above; the fields behind it
        // must match byte for byte.
        EXPECT_EQ(std::memcmp(reinterpret_cast<const std::byte*>(back.message()) + sizeof(ScRecv),
                              reinterpret_cast<const std::byte*>(s.message) + sizeof(ScRecv), s.size - sizeof(ScRecv)),
                  0);
    }

    // Object data: the block lands at offset 40; an empty block still fills the structure's DWORD.
    const std::vector<std::byte> block = {std::byte{1}, std::byte{2}, std::byte{3}, std::byte{4},
                                          std::byte{5}, std::byte{6}, std::byte{7}, std::byte{8}};
    ScRecvSimObjectDataByType data;
    data.id = ScRecvId::SimObjectDataByType;
    data.requestId = 101;
    data.objectId = 300;
    data.entryNumber = 1;
    data.outOf = 1;
    data.defineCount = 1;
    data.dataSize = static_cast<std::uint32_t>(block.size());
    data.data = block.data();
    // The size passed in includes the 8 bytes of the block, although the struct only points to
    // them.
    const auto dataWire = scTranslateToLibrary(data, sizeof data + 8, 4);
    ASSERT_EQ(dataWire.size(), 48u);
    EXPECT_EQ(std::memcmp(dataWire.data() + 40, block.data(), 8), 0);
    const auto dataBack = scTranslateFromLibrary(dataWire.data(), static_cast<std::uint32_t>(dataWire.size()));
    EXPECT_EQ(dataBack.message()->id, ScRecvId::SimObjectDataByType);
    // Reading through the plain object-data struct works for this kind too, as both have the same
    // fields.
    EXPECT_EQ(as<ScRecvSimObjectData>(dataBack).objectId, 300u);
    EXPECT_EQ(as<ScRecvSimObjectData>(dataBack).dataSize, 8u);
    data.dataSize = 0;
    data.data = nullptr;
    // 40 bytes before the block plus the 4 that remain without data make 44, and the null pointer
    // is not followed.
    EXPECT_EQ(scTranslateToLibrary(data, sizeof data, 4).size(), 44u);

    ScRecv quit;
    quit.id = ScRecvId::Quit;
    // A message without fields is written as its 12-byte header.
    EXPECT_EQ(scTranslateToLibrary(quit, sizeof quit, 4).size(), 12u);
}

TEST(SimConnectTranslate, InitialPositionKeepsItsFieldsAtTheDocumentedOffsets) {
    // Every field gets a value of its own, one of them negative, so that a swapped pair or a lost
    // sign would show.
    ScInitPosition p;
    p.latitude = 47.45;
    p.longitude = 8.56;
    p.altitude = 1416;
    p.pitch = -2.5;
    p.bank = 1.5;
    p.heading = 278;
    p.onGround = 1;
    p.airspeed = 12;
    const scabi::SIMCONNECT_DATA_INITPOSITION abi = scToLibrary(p);
    // Six doubles and two 4-byte numbers: 6 * 8 + 2 * 4 = 56. The heading is the sixth double, at
    // 5 * 8 = 40, and the airspeed is the last number, at 52.
    unsigned char bytes[56];
    std::memcpy(bytes, &abi, sizeof bytes);
    double heading = 0;
    std::uint32_t airspeed = 0;
    std::memcpy(&heading, bytes + 40, 8);
    std::memcpy(&airspeed, bytes + 52, 4);
    EXPECT_EQ(heading, 278.0);
    EXPECT_EQ(airspeed, 12u);
    const ScInitPosition back = scFromLibrary(abi);
    // Compared exactly, since the values are only carried over and no unit is converted on the
    // way.
    EXPECT_EQ(back.latitude, p.latitude);
    EXPECT_EQ(back.longitude, p.longitude);
    EXPECT_EQ(back.altitude, p.altitude);
    EXPECT_EQ(back.pitch, p.pitch);
    EXPECT_EQ(back.bank, p.bank);
    EXPECT_EQ(back.onGround, 1u);
    // The library's result codes are mapped as well, one case for failure and one for success.
    EXPECT_EQ(scFromLibrary(scabi::kFail), ScResult::Fail);
    EXPECT_EQ(scFromLibrary(scabi::kOk), ScResult::Ok);
}

}  // namespace
}  // namespace vrx
