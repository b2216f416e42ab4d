#pragma once

#include <httplib.h>

#include <QString>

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
    void stall(std::chrono::milliseconds length,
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
