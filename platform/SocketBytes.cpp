/*
 * Reads what the system knows of a raw TCP socket handle, with one branch per system. received()
 * asks the kernel's TCP information for the count of bytes received. connects() fetches both ends
 * with getsockname() and getpeername() and compares each with an address given as text and a port.
 * Any failed call, and any system other than Windows and Linux, gives the unknown answer: -1 or
 * false.
 */
#include "SocketBytes.h"

#if defined(_WIN32)
// SIO_TCP_INFO came with Windows 10 version 1703 (RS2); its declarations
// are there only where that version is named.
#ifndef _WIN32_WINNT
#define _WIN32_WINNT 0x0A00
#endif
#ifndef NTDDI_VERSION
#define NTDDI_VERSION 0x0A000003
#endif
#include <winsock2.h>
// After winsock2.h: these build on its types.
#include <mstcpip.h>
#include <ws2tcpip.h>
#elif defined(__linux__)
#include <arpa/inet.h>
#include <cstddef>
#include <linux/tcp.h>
#include <netinet/in.h>
#include <sys/socket.h>
#endif

#include <cstring>

namespace
{

#if defined(_WIN32) || defined(__linux__)
#if defined(_WIN32)
using Socket = SOCKET;
using AddressLength = int;
#else
using Socket = int;
using AddressLength = socklen_t;
#endif

// Compared as numbers: the same address may be written in more than one way.
bool isAddress(const sockaddr_storage& address, const char* text, int port)
{
    if (address.ss_family == AF_INET) {
        sockaddr_in socketAddress;
        // The storage is copied into the family's own structure rather than cast.
        std::memcpy(&socketAddress, &address, sizeof socketAddress);
        in_addr expected{};
        // The port is turned from network order before it is compared. A text that does not parse
        // in this family gives false, so "::1" never matches an IPv4 socket.
        return ntohs(socketAddress.sin_port) == port && inet_pton(AF_INET, text, &expected) == 1 &&
               std::memcmp(&socketAddress.sin_addr, &expected, sizeof expected) == 0;
    }
    if (address.ss_family == AF_INET6) {
        sockaddr_in6 socketAddress;
        std::memcpy(&socketAddress, &address, sizeof socketAddress);
        in6_addr expected{};
        return ntohs(socketAddress.sin6_port) == port &&
               inet_pton(AF_INET6, text, &expected) == 1 &&
               std::memcmp(&socketAddress.sin6_addr, &expected, sizeof expected) == 0;
    }
    // Any other family never matches.
    return false;
}
#endif

} // namespace

namespace SocketBytes
{

std::int64_t received(std::uintptr_t socket)
{
#if defined(_WIN32)
    // SIO_TCP_INFO answers from Windows 10 version 1703 on; earlier systems
    // refuse it, and the count is then unknown.
    DWORD version = 0;
    // version holds 0, which asks for the TCP_INFO_v0 layout that info is.
    TCP_INFO_v0 info{};
    DWORD returned = 0;
    // An answer shorter than the structure counts as unknown too.
    if (WSAIoctl(SOCKET(socket), SIO_TCP_INFO, &version, sizeof version, &info, sizeof info,
                 &returned, nullptr, nullptr) != 0 ||
        returned < sizeof info)
        return -1;
    return std::int64_t(info.BytesIn);
#elif defined(__linux__)
    tcp_info info{};
    socklen_t length = sizeof info;
    // A kernel may fill a shorter structure that lacks the field, so the answer must reach the
    // field's end.
    if (getsockopt(int(socket), IPPROTO_TCP, TCP_INFO, &info, &length) != 0 ||
        length < offsetof(tcp_info, tcpi_bytes_received) + sizeof info.tcpi_bytes_received)
        return -1;
    return std::int64_t(info.tcpi_bytes_received);
#else
    (void)socket;
    return -1;
#endif
}

bool connects(std::uintptr_t socket, const char* localAddress, int localPort,
              const char* remoteAddress, int remotePort)
{
#if defined(_WIN32) || defined(__linux__)
    // Zeroed storage, large enough for either family.
    sockaddr_storage local{};
    sockaddr_storage remote{};
    AddressLength localLength = sizeof local;
    AddressLength remoteLength = sizeof remote;
    // Evaluated in order: an unconnected socket fails getpeername(), and the answer is false
    // before any address is compared.
    return getsockname(Socket(socket), reinterpret_cast<sockaddr*>(&local), &localLength) == 0 &&
           getpeername(Socket(socket), reinterpret_cast<sockaddr*>(&remote), &remoteLength) == 0 &&
           isAddress(local, localAddress, localPort) &&
           isAddress(remote, remoteAddress, remotePort);
#else
    (void)socket;
    (void)localAddress;
    (void)localPort;
    (void)remoteAddress;
    (void)remotePort;
    return false;
#endif
}

} // namespace SocketBytes
