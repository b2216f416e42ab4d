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
#include <cstddef>
#include <linux/tcp.h>
#include <netinet/in.h>
#include <sys/socket.h>
#endif

namespace SocketBytes
{

std::int64_t received(std::uintptr_t socket)
{
#if defined(_WIN32)
    // SIO_TCP_INFO answers from Windows 10 version 1703 on; earlier systems
    // refuse it, and the count is then unknown.
    DWORD version = 0;
    TCP_INFO_v0 info{};
    DWORD returned = 0;
    if (WSAIoctl(SOCKET(socket), SIO_TCP_INFO, &version, sizeof version, &info, sizeof info,
                 &returned, nullptr, nullptr) != 0 ||
        returned < sizeof info)
        return -1;
    return std::int64_t(info.BytesIn);
#elif defined(__linux__)
    tcp_info info{};
    socklen_t length = sizeof info;
    if (getsockopt(int(socket), IPPROTO_TCP, TCP_INFO, &info, &length) != 0 ||
        length < offsetof(tcp_info, tcpi_bytes_received) + sizeof info.tcpi_bytes_received)
        return -1;
    return std::int64_t(info.tcpi_bytes_received);
#else
    (void)socket;
    return -1;
#endif
}

} // namespace SocketBytes
