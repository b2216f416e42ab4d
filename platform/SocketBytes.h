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

} // namespace SocketBytes
