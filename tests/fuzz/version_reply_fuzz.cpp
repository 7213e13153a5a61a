// Any version reply of RealTraffic, as one receive of at most 8192 bytes read up to its first NUL:
// no crash, no undefined behaviour, no leak.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "link/link.h"
#include "support/fake_shell.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > vrx::RtServer::RECEIVE_SIZE) size = vrx::RtServer::RECEIVE_SIZE;
    std::string_view reply(reinterpret_cast<const char*>(data), size);
    reply = reply.substr(0, reply.find('\0'));
    vrx::lf_processRtVersion(reply);
    // The fake status line keeps every text: forget them at once, so that a run frees what it
    // took and the fuzzer's leak check is not set off at every run.
    vrx::testing::FakeShell::instance().reset();
    return 0;
}
