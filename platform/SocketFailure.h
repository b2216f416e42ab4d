#pragma once

// The kind of a failed socket operation, from the error number the system
// gave (errno, or WSAGetLastError() on Windows). Free of Qt, so that each
// system's branch compiles on its own.
namespace SocketFailure
{

enum class Kind { Refused, Reset, TimedOut, Unreachable, Other };

Kind kindOf(long systemError);

} // namespace SocketFailure
