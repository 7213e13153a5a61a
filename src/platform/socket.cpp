/*
 * Translates errno values into Winsock codes and carries out the shared life cycle of a socket
 * handle. A call borrows the handle through a Lease, which counts itself in users_; close()
 * refuses new leases, shuts the socket down to end blocked calls, waits for the count to reach
 * zero and then releases the descriptor. One mutex guards this state, and one condition variable
 * announces both a returned lease and a finished close.
 */
#include "platform/socket.h"
#include "platform/socket_native.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <utility>

namespace vrx {

namespace {

// POSIX errno values of the socket calls and the Winsock codes that name the same condition; a
// value that this C library does not define is left out.
constexpr auto kErrnoToWsa = std::to_array<std::pair<int, int>>({
    {EINTR, 10004},           {EBADF, 10009},           {EACCES, 10013},          {EFAULT, 10014},
    {EINVAL, 10022},          {EMFILE, 10024},          {EWOULDBLOCK, 10035},     {EINPROGRESS, 10036},
    {EALREADY, 10037},        {ENOTSOCK, 10038},        {EDESTADDRREQ, 10039},    {EMSGSIZE, 10040},
    {EPROTOTYPE, 10041},      {ENOPROTOOPT, 10042},     {EPROTONOSUPPORT, 10043},
#ifdef ESOCKTNOSUPPORT
    {ESOCKTNOSUPPORT, 10044},
#endif
    {EOPNOTSUPP, 10045},
#ifdef EPFNOSUPPORT
    {EPFNOSUPPORT, 10046},
#endif
    {EAFNOSUPPORT, 10047},    {EADDRINUSE, 10048},      {EADDRNOTAVAIL, 10049},   {ENETDOWN, 10050},
    {ENETUNREACH, 10051},     {ENETRESET, 10052},       {ECONNABORTED, 10053},    {ECONNRESET, 10054},
    {ENOBUFS, 10055},         {EISCONN, 10056},         {ENOTCONN, 10057},
#ifdef ESHUTDOWN
    {ESHUTDOWN, 10058},
#endif
#ifdef ETOOMANYREFS
    {ETOOMANYREFS, 10059},
#endif
    {ETIMEDOUT, 10060},       {ECONNREFUSED, 10061},    {ELOOP, 10062},           {ENAMETOOLONG, 10063},
#ifdef EHOSTDOWN
    {EHOSTDOWN, 10064},
#endif
    {EHOSTUNREACH, 10065},    {ENOTEMPTY, 10066},
#ifdef EUSERS
    {EUSERS, 10068},
#endif
#ifdef EDQUOT
    {EDQUOT, 10069},
#endif
#ifdef ESTALE
    {ESTALE, 10070},
#endif
#ifdef EREMOTE
    {EREMOTE, 10071},
#endif
    {ENFILE, 10024},          {EPIPE, 10058},
#if EAGAIN != EWOULDBLOCK
    {EAGAIN, 10035},
#endif
});

}  // namespace

int winsockCodeFromErrno(int errnoValue)
{
    // ECONNRESET gives 10054, while 10054 itself is no key and comes back as it is.
    const auto found = std::find_if(kErrnoToWsa.begin(), kErrnoToWsa.end(),
                                    [errnoValue](const auto& entry) { return entry.first == errnoValue; });
    return found != kErrnoToWsa.end() ? found->second : errnoValue;
}

// ---- SocketHandle ----

bool SocketHandle::isOpen() const {
    std::lock_guard lock(mutex_);
    return fd_ != kNoSocket && !closing_;
}

// Must not run on a thread that holds a Lease of this handle, since close() would wait for that
// lease forever.
void SocketHandle::reset(NativeSocket fd) {
    close();
    std::lock_guard lock(mutex_);
    fd_ = fd;
}

void SocketHandle::close() {
    std::unique_lock lock(mutex_);
    // Another thread is closing: wait for it, so that this caller too returns only after the
    // release.
    if (closing_) {
        released_.wait(lock, [this] { return !closing_; });
        return;
    }
    if (fd_ == kNoSocket) return;
    closing_ = true;
    // Wakes a call blocked on the handle in another thread; it then returns its lease.
    detail::shutdownNativeSocket(fd_);
    // Waiting unlocks the mutex, so leases can be returned; closing_ bars new ones, so the count
    // only falls.
    released_.wait(lock, [this] { return users_ == 0; });
    detail::closeNativeSocket(fd_);
    fd_ = kNoSocket;
    closing_ = false;
    released_.notify_all();
}

// Reading the handle and counting the user under one lock leaves close() no gap in between.
SocketHandle::Lease::Lease(const SocketHandle& owner) : owner_(owner), fd_(kNoSocket) {
    std::lock_guard lock(owner_.mutex_);
    if (owner_.fd_ != kNoSocket && !owner_.closing_) {
        fd_ = owner_.fd_;
        ++owner_.users_;
    }
}

SocketHandle::Lease::~Lease() {
    // A refused lease was not counted, so nothing is given back.
    if (fd_ == kNoSocket) return;
    std::lock_guard lock(owner_.mutex_);
    --owner_.users_;
    owner_.released_.notify_all();
}

}  // namespace vrx
