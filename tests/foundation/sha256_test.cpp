// SHA-256: the published test vectors, and the same digest however the bytes are split.
#include <gtest/gtest.h>

#include <string>

#include "foundation/foundation.h"

namespace vrx {
namespace {

TEST(Sha256, KnownDigests)
{
    struct Case {
        std::string bytes;
        const char* digest;
    };
    // The inputs are 0, 3, 56 and 1,000,000 bytes long. At 56 bytes the padding mark and the
    // 8-byte length no longer fit in the first 64-byte block, so a second one is needed.
    const Case cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(gf_sha256Hex(c.bytes), c.digest) << c.bytes.size() << " bytes";
    }
}

TEST(Sha256, PiecesGiveTheDigestOfTheWhole)
{
    std::string bytes;
    for (int i = 0; i < 1000; ++i) {
        // Since 7 is odd, the low byte takes all 256 values before it repeats, including zero and
        // bytes above 0x7F.
        bytes.push_back(static_cast<char>(i * 7 + 3));
    }
    const std::string whole = gf_sha256Hex(bytes);
    // The sizes sit around the 64-byte block and the 55/56 padding limit, and 333 spans several
    // blocks and leaves a last piece of one byte.
    for (const std::size_t piece : {1u, 55u, 56u, 63u, 64u, 65u, 333u}) {
        Sha256 hash;
        for (std::size_t at = 0; at < bytes.size(); at += piece) {
            hash.update(std::string_view(bytes).substr(at, piece));
        }
        EXPECT_EQ(hash.hexDigest(), whole) << "pieces of " << piece;
    }
    EXPECT_NE(gf_sha256Hex(bytes.substr(1)), whole);
}

}  // namespace
}  // namespace vrx
