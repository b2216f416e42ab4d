// The Windows branches of the Qt-free adapters at work: built for Windows
// and run there (or under Wine). Exit code 0 when every check holds.
#include "ProcessMemory.h"
#include "SocketBytes.h"
#include "SocketFailure.h"

#include <winsock2.h>
// After winsock2.h: these build on its types.
#include <windows.h>

#include <cstdio>
#include <cstring>

namespace
{

constexpr std::int64_t kMiB = 1 << 20;
int failures = 0;

void check(bool holds, const char* what)
{
    std::printf("%s: %s\n", holds ? "ok" : "FAILED", what);
    if (!holds)
        ++failures;
}

// The working set grows by the pages written and shrinks when they are
// given back.
void residentMemoryFollowsTouchedPages()
{
    constexpr std::int64_t kTouched = 64 * kMiB;
    const std::int64_t before = ProcessMemory::residentBytes();
    // Straight from the system, so that freeing gives the pages back at once
    // whatever the C library's allocator keeps.
    auto* block = static_cast<char*>(
        VirtualAlloc(nullptr, SIZE_T(kTouched), MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
    if (!block) {
        check(false, "64 MiB allocated");
        return;
    }
    std::memset(block, 1, size_t(kTouched));
    const std::int64_t touched = ProcessMemory::residentBytes();
    const std::int64_t peak = ProcessMemory::peakResidentBytes();
    VirtualFree(block, 0, MEM_RELEASE);
    const std::int64_t after = ProcessMemory::residentBytes();
    std::printf("resident: %.1f MiB before, %.1f MiB with 64 MiB touched, %.1f MiB after freeing; "
                "peak %.1f MiB\n",
                double(before) / kMiB, double(touched) / kMiB, double(after) / kMiB,
                double(peak) / kMiB);
    check(before > 0, "resident memory is given");
    const std::int64_t growth = touched - before;
    check(growth >= kTouched - 4 * kMiB && growth <= kTouched + 8 * kMiB,
          "resident memory grows by the 64 MiB touched");
    check(peak >= touched, "the peak is at least the resident memory at its height");
    check(touched - after >= kTouched - 4 * kMiB, "resident memory falls back after freeing");
}

// The bytes a connected socket received, counted before anyone reads them:
// the exact count, or -1 where the system does not say.
void socketCountsWhatArrived()
{
    WSADATA data;
    if (WSAStartup(MAKEWORD(2, 2), &data) != 0) {
        check(false, "Winsock starts");
        return;
    }
    SOCKET listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int length = sizeof address;
    const bool listening =
        bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        listen(listener, 1) == 0 &&
        getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) == 0;
    SOCKET sender = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    const bool connected =
        listening && connect(sender, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    SOCKET receiver = connected ? accept(listener, nullptr, nullptr) : INVALID_SOCKET;
    check(receiver != INVALID_SOCKET, "a loopback connection is made");
    if (receiver != INVALID_SOCKET) {
        const std::int64_t atStart = SocketBytes::received(std::uintptr_t(receiver));
        static char payload[100'000];
        std::memset(payload, 'x', sizeof payload);
        int sent = 0;
        while (sent < int(sizeof payload)) {
            const int now = send(sender, payload + sent, int(sizeof payload) - sent, 0);
            if (now <= 0)
                break;
            sent += now;
        }
        // Waits (at most 10 s) until all of it waits unread at the receiver.
        u_long waiting = 0;
        for (int tries = 0; tries < 1000 && waiting < u_long(sent); ++tries) {
            Sleep(10);
            ioctlsocket(receiver, FIONREAD, &waiting);
        }
        check(sent == int(sizeof payload) && waiting == u_long(sent), "100000 bytes arrive unread");
        const std::int64_t counted = SocketBytes::received(std::uintptr_t(receiver));
        std::printf("socket: %lld bytes counted at the start, %lld after 100000 arrived\n",
                    static_cast<long long>(atStart), static_cast<long long>(counted));
        if (counted < 0)
            std::printf("the system does not count a socket's bytes here (no SIO_TCP_INFO): "
                        "the HTTP client counts the bytes libcurl hands over\n");
        check((atStart == 0 && counted == sent) || (atStart == -1 && counted == -1),
              "the socket's count is exact, or -1 throughout");
        // The client's end of a connection is told from the server's by
        // their addresses, as the HTTP client finds a connection's socket.
        sockaddr_in local{};
        int localLength = sizeof local;
        getsockname(sender, reinterpret_cast<sockaddr*>(&local), &localLength);
        const int localPort = ntohs(local.sin_port);
        const int serverPort = ntohs(address.sin_port);
        check(SocketBytes::connects(std::uintptr_t(sender), "127.0.0.1", localPort, "127.0.0.1",
                                    serverPort) &&
                  !SocketBytes::connects(std::uintptr_t(sender), "127.0.0.1", serverPort,
                                         "127.0.0.1", localPort),
              "a socket is known by the addresses of its two ends");
        closesocket(receiver);
    }
    closesocket(sender);
    closesocket(listener);
    WSACleanup();
}

// A connection to a loopback port nobody listens on is refused, and the
// error Winsock gives for it is told as a refusal.
void refusedConnectionIsToldAsSuch()
{
    WSADATA data;
    if (WSAStartup(MAKEWORD(2, 2), &data) != 0) {
        check(false, "Winsock starts");
        return;
    }
    // A port taken and given back: nobody listens there now.
    SOCKET probe = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int length = sizeof address;
    bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address);
    getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length);
    closesocket(probe);
    SOCKET client = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    const bool refused =
        connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0;
    const long error = WSAGetLastError();
    std::printf("connection to a closed port: error %ld\n", error);
    check(refused && SocketFailure::kindOf(error) == SocketFailure::Kind::Refused,
          "a refused connection is told as one");
    check(SocketFailure::kindOf(WSAECONNRESET) == SocketFailure::Kind::Reset,
          "a reset connection is told as one");
    closesocket(client);
    WSACleanup();
}

} // namespace

int main()
{
    residentMemoryFollowsTouchedPages();
    socketCountsWhatArrived();
    refusedConnectionIsToldAsSuch();
    std::printf("%s\n", failures == 0 ? "all checks hold" : "some checks failed");
    return failures == 0 ? 0 : 1;
}
