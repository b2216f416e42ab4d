/*
 * Maps a raw socket error number from the system onto a coarse failure kind, compiling either the
 * Winsock codes or the POSIX errno codes, so each platform's branch names only constants its own
 * headers define.
 */
#include "SocketFailure.h"

#if defined(_WIN32)
#include <winsock2.h>
#else
#include <cerrno>
#endif

namespace SocketFailure
{

Kind kindOf(long systemError)
{
    switch (systemError) {
#if defined(_WIN32)
    case WSAECONNREFUSED:
        return Kind::Refused;
    case WSAECONNRESET:
    case WSAECONNABORTED:
        return Kind::Reset;
    case WSAETIMEDOUT:
        return Kind::TimedOut;
    case WSAENETUNREACH:
    case WSAEHOSTUNREACH:
    case WSAENETDOWN:
        return Kind::Unreachable;
#else
    case ECONNREFUSED:
        return Kind::Refused;
    case ECONNRESET:
    case ECONNABORTED:
    // A write to a peer that has closed its end counts as a reset connection, like ECONNRESET.
    case EPIPE:
        return Kind::Reset;
    case ETIMEDOUT:
        return Kind::TimedOut;
    case ENETUNREACH:
    case EHOSTUNREACH:
    case ENETDOWN:
        return Kind::Unreachable;
#endif
    // Any number not listed, zero included, ends up as Other.
    default:
        return Kind::Other;
    }
}

} // namespace SocketFailure
