#include "platform/close_requests.h"

#include <atomic>
#include <csignal>

namespace vrx::platform {

namespace {

std::atomic<int> l_requests{0};
struct sigaction l_oldInt {};
struct sigaction l_oldTerm {};

extern "C" void lf_onCloseSignal(int)
{
    l_requests.fetch_add(1);
}

}  // namespace

CloseRequests::CloseRequests()
{
    struct sigaction action {};
    action.sa_handler = &lf_onCloseSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, &l_oldInt);
    sigaction(SIGTERM, &action, &l_oldTerm);
}

CloseRequests::~CloseRequests()
{
    sigaction(SIGINT, &l_oldInt, nullptr);
    sigaction(SIGTERM, &l_oldTerm, nullptr);
}

int CloseRequests::count()
{
    return l_requests.load();
}

}  // namespace vrx::platform
