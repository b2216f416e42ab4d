#pragma once

#include <cstdint>

// What the system itself counts on a connected TCP socket. Free of Qt, so
// that each system's branch compiles on its own.
namespace SocketBytes
{

// Bytes received on the socket so far, counted by the system as they
// arrive, also those no reader has taken yet; -1 where the system does not
// say (Windows before 10 version 1703, systems other than Linux and Windows).
std::int64_t received(std::uintptr_t socket);

// Whether the socket is connected from the local address and port to the
// remote ones, addresses in numeric form ("127.0.0.1", "::1"); false where
// the system does not say, as received() says -1 there.
bool connects(std::uintptr_t socket, const char* localAddress, int localPort,
              const char* remoteAddress, int remotePort);

} // namespace SocketBytes
