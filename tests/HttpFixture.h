#pragma once

#include <httplib.h>

#include <QString>

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

#include <zlib.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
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

// A bare TCP server on 127.0.0.1 for replies no HTTP library would send:
// each connection gets the request read, then `reply` writes whatever it
// likes to the socket, as slowly as it likes. It runs on a thread of its
// own, with Qt's sockets used there alone and waited on directly.
class RawServer
{
public:
    using Reply = std::function<void(RawServer& server, QTcpSocket& socket)>;

    explicit RawServer(Reply reply) : m_reply(std::move(reply))
    {
        std::promise<int> port;
        std::future<int> bound = port.get_future();
        m_thread = std::thread([this, &port] { serve(port); });
        m_port = bound.get();
    }
    ~RawServer()
    {
        m_stopping = true;
        m_thread.join();
    }

    QString url(const char* path) const
    {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(m_port).arg(QString::fromLatin1(path));
    }

    bool stopping() const { return m_stopping; }

    // Writes text; false once the peer has gone or the server stops.
    bool send(QTcpSocket& socket, const std::string& text) const
    {
        if (m_stopping || socket.state() != QAbstractSocket::ConnectedState)
            return false;
        if (socket.write(text.data(), qint64(text.size())) != qint64(text.size()))
            return false;
        while (socket.bytesToWrite() > 0) {
            if (m_stopping || socket.state() != QAbstractSocket::ConnectedState)
                return false;
            socket.waitForBytesWritten(100);
        }
        return true;
    }

    void pause(std::chrono::milliseconds length) const
    {
        const auto until = std::chrono::steady_clock::now() + length;
        while (!m_stopping && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }

private:
    void serve(std::promise<int>& port)
    {
        QTcpServer server;
        server.listen(QHostAddress::LocalHost);
        port.set_value(server.serverPort());
        while (!m_stopping) {
            if (!server.waitForNewConnection(20))
                continue;
            std::unique_ptr<QTcpSocket> socket(server.nextPendingConnection());
            QByteArray request;
            while (!m_stopping && !request.contains("\r\n\r\n") &&
                   socket->state() == QAbstractSocket::ConnectedState) {
                if (socket->waitForReadyRead(20))
                    request += socket->readAll();
            }
            m_reply(*this, *socket);
            // Closed as a server closes: what was written goes first.
            socket->disconnectFromHost();
            if (socket->state() != QAbstractSocket::UnconnectedState)
                socket->waitForDisconnected(1000);
        }
    }

    Reply m_reply;
    int m_port = 0;
    std::atomic<bool> m_stopping{false};
    std::thread m_thread;
};

// One deflate step over the input, with the given flush; what it wrote.
inline QByteArray deflated(z_stream& stream, const QByteArray& input, int flush)
{
    QByteArray out(int(deflateBound(&stream, uLong(input.size()))) + 64, Qt::Uninitialized);
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.constData()));
    stream.avail_in = uInt(input.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = uInt(out.size());
    deflate(&stream, flush);
    out.truncate(out.size() - qsizetype(stream.avail_out));
    return out;
}

// A gzip stream being written.
inline z_stream gzipStream()
{
    z_stream stream{};
    deflateInit2(&stream, 9, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
    return stream;
}

inline QByteArray gzip(const QByteArray& data)
{
    z_stream stream = gzipStream();
    const QByteArray out = deflated(stream, data, Z_FINISH);
    deflateEnd(&stream);
    return out;
}

// A gzip stream of `mebibytes` MiB of zeros that is never finished: a block
// of one MiB of zeros, fully flushed so that it stands on its own, repeated.
inline QByteArray gzipBomb(int mebibytes)
{
    z_stream stream = gzipStream();
    const QByteArray zeros(1 << 20, '\0');
    const QByteArray first = deflated(stream, zeros, Z_FULL_FLUSH); // with the gzip header
    const QByteArray block = deflated(stream, zeros, Z_FULL_FLUSH);
    deflateEnd(&stream);
    return first + block.repeated(mebibytes - 1);
}
