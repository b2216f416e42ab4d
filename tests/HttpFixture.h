#pragma once

#include <httplib.h>

#include <QString>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>

// A real HTTP server on 127.0.0.1 at a free port, serving the routes a test
// gives it from a thread of its own.
class TestServer
{
public:
    TestServer() { m_port = m_server.bind_to_any_port("127.0.0.1"); }
    ~TestServer() { stop(); }

    httplib::Server& routes() { return m_server; }

    void start()
    {
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
        // The socket already listens; stopping is safe once the loop runs.
        while (!m_server.is_running())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }

    void stop()
    {
        m_stopping = true;
        m_server.stop();
        if (m_thread.joinable())
            m_thread.join();
    }

    QString url(const std::string& path) const
    {
        return QStringLiteral("http://127.0.0.1:%1%2")
            .arg(m_port)
            .arg(QString::fromStdString(path));
    }
    int port() const { return m_port; }

    // Sleeps in a handler, cut short when the server stops or `over` holds.
    void stall(
        std::chrono::milliseconds length,
        const std::function<bool()>& over = [] { return false; }) const
    {
        const auto until = std::chrono::steady_clock::now() + length;
        while (!m_stopping && !over() && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }

private:
    httplib::Server m_server;
    std::thread m_thread;
    std::atomic<bool> m_stopping{false};
    int m_port = 0;
};

// A socket listening on 127.0.0.1 at a free port, which it writes to `port`.
inline int listenOnLoopback(int& port)
{
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(listener, 8);
    socklen_t length = sizeof address;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    port = ntohs(address.sin_port);
    return listener;
}

// A bare TCP server on 127.0.0.1 for replies no HTTP library would send:
// each connection gets the request read, then `reply` writes whatever it
// likes to the socket, as slowly as it likes.
class RawServer
{
public:
    using Reply = std::function<void(RawServer& server, int socket)>;

    explicit RawServer(Reply reply) : m_reply(std::move(reply))
    {
        m_listener = listenOnLoopback(m_port);
        m_thread = std::thread([this] { serve(); });
    }
    ~RawServer()
    {
        m_stopping = true;
        ::shutdown(m_listener, SHUT_RDWR);
        ::close(m_listener);
        m_thread.join();
    }

    QString url(const char* path) const
    {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(m_port).arg(QString::fromLatin1(path));
    }

    bool stopping() const { return m_stopping; }

    // Writes text; false once the peer has gone or the server stops.
    bool send(int socket, const std::string& text) const
    {
        return !m_stopping && ::send(socket, text.data(), text.size(), MSG_NOSIGNAL) ==
                                  static_cast<ssize_t>(text.size());
    }

    void pause(std::chrono::milliseconds length) const
    {
        const auto until = std::chrono::steady_clock::now() + length;
        while (!m_stopping && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }

private:
    void serve()
    {
        for (;;) {
            const int socket = ::accept(m_listener, nullptr, nullptr);
            if (socket < 0)
                return;
            std::string request;
            char buffer[4096];
            while (request.find("\r\n\r\n") == std::string::npos) {
                const ssize_t got = ::recv(socket, buffer, sizeof buffer, 0);
                if (got <= 0)
                    break;
                request.append(buffer, size_t(got));
            }
            m_reply(*this, socket);
            ::close(socket);
        }
    }

    Reply m_reply;
    int m_listener = -1;
    int m_port = 0;
    std::atomic<bool> m_stopping{false};
    std::thread m_thread;
};

inline QByteArray gzip(const QByteArray& data)
{
    z_stream stream{};
    deflateInit2(&stream, 9, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
    QByteArray out(int(deflateBound(&stream, uLong(data.size()))), Qt::Uninitialized);
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
    stream.avail_in = uInt(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = uInt(out.size());
    deflate(&stream, Z_FINISH);
    out.truncate(qsizetype(stream.total_out));
    deflateEnd(&stream);
    return out;
}

// A gzip stream of `mebibytes` MiB of zeros that is never finished: a block
// of one MiB of zeros, fully flushed so that it stands on its own, repeated.
inline QByteArray gzipBomb(int mebibytes)
{
    z_stream stream{};
    deflateInit2(&stream, 9, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
    QByteArray zeros(1 << 20, '\0');
    const auto flushed = [&] {
        QByteArray out(int(deflateBound(&stream, uLong(zeros.size()))) + 64, Qt::Uninitialized);
        stream.next_in = reinterpret_cast<Bytef*>(zeros.data());
        stream.avail_in = uInt(zeros.size());
        stream.next_out = reinterpret_cast<Bytef*>(out.data());
        stream.avail_out = uInt(out.size());
        deflate(&stream, Z_FULL_FLUSH);
        out.truncate(out.size() - qsizetype(stream.avail_out));
        return out;
    };
    const QByteArray first = flushed(); // with the gzip header
    const QByteArray block = flushed();
    deflateEnd(&stream);
    return first + block.repeated(mebibytes - 1);
}
