#include "FetchText.h"
#include "HttpClient.h"
#include "HttpFixture.h"
#include "LinkList.h"
#include "PageImport.h"
#include "ProgramFolder.h"
#include "TestSupport.h"
#include "Umine.h"

#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QStringEncoder>
#include <QTemporaryDir>

#include <atomic>
#include <mutex>

// The Execute command against a real server with a scripted reply per path.
namespace
{

// The markers params.ini gives by default.
const QString kStart = kDefaultSearchStart;
const QString kEnd = kDefaultSearchEnd;

QStringList linksOf(const PageImport::Result& result)
{
    QStringList links;
    for (qsizetype i = 0; i < result.links.size(); ++i)
        links.append(result.links.link(i));
    return links;
}

// 20 000 lines of two links each, 1.6 MB.
QString largePage()
{
    QString page;
    for (int i = 0; i < 20'000; ++i)
        page += QStringLiteral("<p>Снимок <i Url=\"/фото/осень/%1.jpg\"> <i Url=\"/p/%1.png\">\n")
                    .arg(i);
    return page;
}

// The import's fetch text, which the tests alone read.
struct ImportForTests : PageImport {
    using PageImport::fetchText;
};

QStringList largePageLinks()
{
    QStringList found;
    for (int i = 0; i < 20'000; ++i)
        found.append(QStringLiteral("/фото/осень/%1.jpg").arg(i));
    return found;
}

} // namespace

class TestExecute : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void fetchText_data();
    void fetchText();
    void executeFillsTheList_data();
    void executeFillsTheList();
    void shortAddressIsRefused();
    void blankAddressFailsAndSaysWhy();
    void emptyMarkerIsReportedAfterTheFetch();
    void windowPaintsButTakesNoInputWhileAPageDrips();
    void closingDuringAFetchEndsIt();
    void escEndsAFetch();
    void importEndsItsDeadlineWithIt();
    void overlappingLinksAreCutAndSaid();
    void importEndsInItsResult();
    void cancelledImportSaysSoAndDropsItsFetch();
    void optionsSetDuringAFetchServeTheNextOne();
    void refusedConnectionReadsTheSameEveryTime();
    void pageWithoutLinksSaysWhyInTheEmptyList();

private:
    // The import's result for the address, through its signal.
    PageImport::Result fetched(const QString& url);
    QString fetchTextOf(const QString& url);
    // The box after a failed import, while params.ini turns no https on.
    static QString boxFor(const QString& fetchText, const QString& address);
    // Presses "Выполнить" and waits until the import has ended and its
    // boxes have been answered.
    void execute();

    TestServer m_server;
    // Holds every request until the client hangs up, and counts both.
    std::atomic<int> m_heldRequests{0};
    std::atomic<int> m_hungUp{0};
    RawServer m_held{[this](RawServer& server, QTcpSocket& socket) {
        ++m_heldRequests;
        while (!server.stopping() && socket.state() == QAbstractSocket::ConnectedState)
            socket.waitForReadyRead(20);
        if (!server.stopping())
            ++m_hungUp;
    }};
    std::atomic<int> m_requests{0};
    std::atomic<bool> m_dripping{false};
    // The page of /held-until-released waits for m_released, then is sent;
    // each request's "X-Options" header is kept in m_optionsSeen.
    std::atomic<bool> m_released{false};
    std::atomic<bool> m_answered{false};
    std::mutex m_optionsMutex;
    QStringList m_optionsSeen;
    QTemporaryDir m_folder;
    std::unique_ptr<TFmine> m_window;
};

void TestExecute::initTestCase()
{
    auto& routes = m_server.routes();
    routes.set_pre_routing_handler([this](const httplib::Request&, httplib::Response&) {
        ++m_requests;
        return httplib::Server::HandlerResponse::Unhandled;
    });
    const auto status = [](int code, const char* location) {
        return [code, location](const httplib::Request&, httplib::Response& response) {
            response.status = code;
            if (location)
                response.set_header("Location", location);
        };
    };
    routes.Get("/ok", [](const httplib::Request&, httplib::Response& response) {
        response.set_content("<i Url=\"/p/1.jpg\"> <i Url=\"/p/2.JPG\">\r\n<i Url=\"/p/3.png\">",
                             "text/html");
    });
    routes.Get("/empty", [](const httplib::Request&, httplib::Response& response) {
        response.set_content("", "text/html");
    });
    // Pictures, but none between the default markers.
    routes.Get("/other-markers", [](const httplib::Request&, httplib::Response& response) {
        response.set_content("<img src=\"/p/1.jpg\"> <img src=\"/p/2.jpg\">", "text/html");
    });
    // A UTF-8 page with a byte-order mark, served as windows-1251.
    routes.Get("/bom", [](const httplib::Request&, httplib::Response& response) {
        const QByteArray page = "\xEF\xBB\xBF" + QStringLiteral("<i Url=\"/игра.jpg\">").toUtf8();
        response.set_content(page.toStdString(), "text/html; charset=windows-1251");
    });
    routes.Get("/cp1251", [](const httplib::Request&, httplib::Response& response) {
        QStringEncoder encoder("windows-1251");
        const QByteArray page = encoder(QStringLiteral("<i Url=\"/фото/осень.jpg\">"));
        response.set_content(page.toStdString(), "text/html; charset=windows-1251");
    });
    // Its charset named by its meta element only; a lone CR inside one
    // candidate, a NUL ending the text before the last link.
    routes.Get("/koi8", [](const httplib::Request&, httplib::Response& response) {
        QStringEncoder encoder("KOI8-R");
        QByteArray page = encoder(QStringLiteral(
            "<meta charset=\"koi8-r\"><i Url=\"/фото/1.jpg\"> <i Url=\"/фото/\r2.jpg\"> "
            "<i Url=\"/фото/3.JPG\">"));
        page += QByteArray("\0<i Url=\"/after.jpg\">", 22);
        response.set_content(page.toStdString(), "text/html");
    });
    // Many lines of Cyrillic links, which arrive in many pieces; of a type
    // the server does not compress.
    routes.Get("/large", [](const httplib::Request&, httplib::Response& response) {
        response.set_content(largePage().toUtf8().toStdString(),
                             "application/octet-stream; charset=utf-8");
    });
    routes.Get("/альбом", [](const httplib::Request& request, httplib::Response& response) {
        if (request.get_param_value("год") == "2024")
            response.set_content("<i Url=\"/p/альбом.jpg\">", "text/html; charset=utf-8");
    });
    routes.Get("/my page", [](const httplib::Request&, httplib::Response& response) {
        response.set_content("<i Url=\"/p/space.jpg\">", "text/html");
    });
    routes.Get("/drip", [this](const httplib::Request&, httplib::Response& response) {
        // The page a byte every 50 ms, for about two seconds.
        m_dripping = true;
        // Of a type the server does not compress, so each byte leaves as it
        // is written.
        response.set_chunked_content_provider(
            "application/octet-stream", [this](size_t offset, httplib::DataSink& sink) {
                static const std::string page = std::string(30, ' ') + "<i Url=\"/p/slow.jpg\">";
                if (offset >= page.size()) {
                    m_dripping = false;
                    sink.done();
                    return true;
                }
                m_server.stall(std::chrono::milliseconds(50));
                return sink.write(page.data() + offset, 1);
            });
    });
    routes.Get("/held-until-released", [this](const httplib::Request& request,
                                              httplib::Response& response) {
        {
            const std::lock_guard<std::mutex> lock(m_optionsMutex);
            m_optionsSeen.append(QString::fromStdString(request.get_header_value("X-Options")));
        }
        m_server.stall(std::chrono::seconds(20), [this] { return m_released.load(); });
        m_answered = true;
        response.set_content("<i Url=\"/p/held.jpg\">", "text/html");
    });
    routes.Get("/silent", [this](const httplib::Request&, httplib::Response&) {
        m_server.stall(std::chrono::seconds(30));
    });
    routes.Get("/overlapping", [](const httplib::Request&, httplib::Response& response) {
        std::string page;
        for (int block = 0; block < 50; ++block) {
            for (int i = 0; i < 1000; ++i)
                page += "http://";
            page += "x.jpg\" ";
        }
        response.set_content(page, "text/html");
    });
    // Compressed by us, of a type the server would not compress again.
    routes.Get("/gzip", [](const httplib::Request&, httplib::Response& response) {
        response.set_header("Content-Encoding", "gzip");
        response.set_content(gzip("<i Url=\"/p/packed.jpg\">").toStdString(),
                             "application/octet-stream");
    });
    routes.Get("/bomb", [](const httplib::Request&, httplib::Response& response) {
        static const std::string bomb = gzipBomb(1024).toStdString(); // 1 GiB unpacked
        response.set_header("Content-Encoding", "gzip");
        response.set_content(bomb, "application/octet-stream");
    });
    routes.Get("/missing", status(404, nullptr));
    routes.Get("/moved", status(301, "/ok"));
    routes.Get("/temporary", status(307, "/ok"));
    routes.Get("/found", status(302, "/ok"));
    routes.Get("/found-absolute", [this](const httplib::Request&, httplib::Response& response) {
        response.status = 302;
        response.set_header("Location", m_server.url("/ok").toStdString());
    });
    routes.Get("/twice", status(302, "/found"));
    routes.Get("/nowhere", status(302, nullptr));
    m_server.start();
    QVERIFY(m_folder.isValid());
    ProgramFolder::setPathForTests(m_folder.path());
}

PageImport::Result TestExecute::fetched(const QString& url)
{
    PageImport import(TFmine::pageFetchOptions());
    QSignalSpy done(&import, &PageImport::finished);
    import.start(url, kStart, kEnd);
    if (!done.wait(20'000))
        return {};
    return done.first().first().value<PageImport::Result>();
}

QString TestExecute::fetchTextOf(const QString& url)
{
    HttpClient client(TFmine::pageFetchOptions());
    return ImportForTests::fetchText(client, url);
}

QString TestExecute::boxFor(const QString& fetchText, const QString& address)
{
    return fetch::failureForUser(fetchText.chopped(2), address,
                                 QDir::toNativeSeparators(TFmine::settingsPath()));
}

void TestExecute::execute()
{
    QSignalSpy done(m_window->pageImport, &PageImport::finished);
    QTest::mouseClick(m_window->Button1, Qt::LeftButton);
    QVERIFY(done.wait(20'000));
}

void TestExecute::init()
{
    m_window = std::make_unique<TFmine>();
    checkModel(m_window->UrlList->model());
    HttpOptions options = TFmine::pageFetchOptions();
    options.stallTimeoutMs = 2000;
    m_window->setPageFetchOptions(options);
    m_window->show();
    m_requests = 0;
    m_heldRequests = 0;
    m_released = false;
    m_answered = false;
    const std::lock_guard<std::mutex> lock(m_optionsMutex);
    m_optionsSeen.clear();
}

void TestExecute::cleanup()
{
    m_window.reset();
}

void TestExecute::fetchText_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("fetchText");
    const QString page = QStringLiteral("<i Url=\"/p/1.jpg\"> <i Url=\"/p/2.JPG\">\r\n<i "
                                        "Url=\"/p/3.png\">\r\n");
    QTest::newRow("200") << "/ok" << page;
    QTest::newRow("200, empty body") << "/empty"
                                     << "\r\n";
    QTest::newRow("404") << "/missing"
                         << "Ошибка другого вида, не 302:HTTP/1.1 404 Not Found\r\n";
    QTest::newRow("301 not followed")
        << "/moved"
        << "Ошибка другого вида, не 302:HTTP/1.1 301 Moved Permanently\r\n";
    QTest::newRow("307 not followed")
        << "/temporary"
        << "Ошибка другого вида, не 302:HTTP/1.1 307 Temporary Redirect\r\n";
    QTest::newRow("302, relative Location") << "/found" << page;
    QTest::newRow("302, absolute Location") << "/found-absolute" << page;
    QTest::newRow("302 to 302") << "/twice"
                                << "Ошибка при получении нового адреса.HTTP/1.1 302 Found\r\n";
}

void TestExecute::fetchText()
{
    QFETCH(QString, path);
    QFETCH(QString, fetchText);
    const QString address = m_server.url(path.toStdString());
    HttpClient client(TFmine::pageFetchOptions());
    QCOMPARE(ImportForTests::fetchText(client, address), fetchText);
    const PageImport::Result result = fetched(address);
    QCOMPARE(result.failure.isEmpty(), !fetchText.startsWith(QStringLiteral("Ошибка")));
    if (!result.failure.isEmpty())
        QCOMPARE(result.failure + QStringLiteral("\r\n"), fetchText);
    QVERIFY(result.status != CommandStatus::Cancelled);
}

void TestExecute::executeFillsTheList_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QStringList>("links");
    QTest::addColumn<QString>("fetchPrefix");
    QTest::newRow("links of the page")
        << m_server.url("/ok")
        << QStringList{QStringLiteral("/p/1.jpg"), QStringLiteral("/p/2.JPG")}
        << QStringLiteral("<i");
    QTest::newRow("links after one 302")
        << m_server.url("/found")
        << QStringList{QStringLiteral("/p/1.jpg"), QStringLiteral("/p/2.JPG")}
        << QStringLiteral("<i");
    QTest::newRow("302 after an address typed without http://")
        << QStringLiteral("127.0.0.1:%1/found").arg(m_server.port())
        << QStringList{QStringLiteral("/p/1.jpg"), QStringLiteral("/p/2.JPG")}
        << QStringLiteral("<i");
    QTest::newRow("address with a blank")
        << m_server.url("/my page") << QStringList{QStringLiteral("/p/space.jpg")}
        << QStringLiteral("<i");
    QTest::newRow("windows-1251 page")
        << m_server.url("/cp1251") << QStringList{QStringLiteral("/фото/осень.jpg")}
        << QStringLiteral("<i");
    QTest::newRow("byte-order mark over the header's charset")
        << m_server.url("/bom") << QStringList{QStringLiteral("/игра.jpg")} << QStringLiteral("<i");
    QTest::newRow("charset of the meta element, CR and NUL")
        << m_server.url("/koi8")
        << QStringList{QStringLiteral("/фото/1.jpg"), QStringLiteral("/фото/3.JPG")}
        << QStringLiteral("<meta");
    QTest::newRow("large page in pieces")
        << m_server.url("/large") << largePageLinks() << QStringLiteral("<p>");
    QTest::newRow("compressed page")
        << m_server.url("/gzip") << QStringList{QStringLiteral("/p/packed.jpg")}
        << QStringLiteral("<i");
    QTest::newRow("page that unpacks to a gigabyte")
        << m_server.url("/bomb") << QStringList{}
        << QStringLiteral("Ошибка: Ответ сервера больше 64 МиБ");
    QTest::newRow("user and password in the address")
        << QStringLiteral("http://user:pw@127.0.0.1:%1/ok").arg(m_server.port())
        << QStringList{QStringLiteral("/p/1.jpg"), QStringLiteral("/p/2.JPG")}
        << QStringLiteral("<i");
    QTest::newRow("password holding '@', fragment, tab")
        << QStringLiteral("http://u:p@ss@127.0.0.1:%1/o\tk#top").arg(m_server.port())
        << QStringList{QStringLiteral("/p/1.jpg"), QStringLiteral("/p/2.JPG")}
        << QStringLiteral("<i");
    QTest::newRow("Cyrillic path and query")
        << m_server.url("/альбом?год=2024") << QStringList{QStringLiteral("/p/альбом.jpg")}
        << QStringLiteral("<i");
    QTest::newRow("404") << m_server.url("/missing") << QStringList{}
                         << QStringLiteral("Ошибка другого вида, не 302:");
    QTest::newRow("302 without Location") << m_server.url("/nowhere") << QStringList{}
                                          << QStringLiteral("Ошибка при получении нового адреса.");
    QTest::newRow("https") << QStringLiteral("https://127.0.0.1:%1/ok").arg(m_server.port())
                           << QStringList{} << QStringLiteral("Ошибка: ");
    QTest::newRow("refused connection")
        << QStringLiteral("http://127.0.0.1:1/ok") << QStringList{} << QStringLiteral("Ошибка: ");
}

void TestExecute::executeFillsTheList()
{
    QFETCH(QString, address);
    QFETCH(QStringList, links);
    QFETCH(QString, fetchPrefix);
    const QString fetchText = fetchTextOf(address);
    QVERIFY(fetchText.startsWith(fetchPrefix));

    m_window->UrlList->addItem(QStringLiteral("left from before"));
    m_window->URLEdit->setText(address);
    ModalAnswerer answerer;
    execute();
    QCOMPARE(m_window->UrlList->items(), links);
    // A page that came shows no box; a failure is said in plain words.
    if (fetchPrefix.startsWith(QStringLiteral("Ошибка"))) {
        QCOMPARE(answerer.texts, QStringList{boxFor(fetchText, address)});
        QCOMPARE(answerer.captions, QStringList{QStringLiteral("Генератор альбомов KESTRAVO")});
    } else {
        QCOMPARE(answerer.texts, QStringList());
    }
}

void TestExecute::shortAddressIsRefused()
{
    m_window->UrlList->addItem(QStringLiteral("old.jpg"));
    m_window->URLEdit->setText(QStringLiteral("http://a.b")); // ten characters
    ModalAnswerer answerer;
    m_window->Button1Click();
    QCOMPARE(answerer.texts, QStringList{QStringLiteral("Введите URL страницы")});
    QCOMPARE(m_window->UrlList->count(), 0);
    QCOMPARE(m_requests.load(), 0);
}

void TestExecute::blankAddressFailsAndSaysWhy()
{
    m_window->URLEdit->setText(QString(11, u' '));
    const QString fetchText = fetchTextOf(m_window->URLEdit->text());
    QVERIFY(fetchText.startsWith(QStringLiteral("Ошибка: ")));
    ModalAnswerer answerer;
    execute();
    QCOMPARE(answerer.texts, QStringList{boxFor(fetchText, m_window->URLEdit->text())});
    QCOMPARE(m_window->UrlList->count(), 0);
}

void TestExecute::emptyMarkerIsReportedAfterTheFetch()
{
    const auto restoreEnd = qScopeGuard([kept = searchEnd] { searchEnd = kept; });
    searchEnd.clear();
    m_window->URLEdit->setText(m_server.url("/ok"));
    ModalAnswerer answerer;
    execute();
    QCOMPARE(m_requests.load(), 1);
    QCOMPARE(answerer.texts, QStringList{QStringLiteral("Заполните начало и конец поиска")});
    QCOMPARE(m_window->UrlList->count(), 0);
}

void TestExecute::windowPaintsButTakesNoInputWhileAPageDrips()
{
    TFmine* window = m_window.get();
    window->URLEdit->setText(m_server.url("/drip"));
    bool checked = false;
    bool dripping = false;
    bool painted = false;
    bool waitCursor = false;
    // Runs while the page is still coming.
    QTimer::singleShot(500, window, [&] {
        checked = true;
        dripping = m_dripping;
        waitCursor = waitCursorShown();
        struct PaintSpy : QObject {
            bool seen = false;
            bool eventFilter(QObject*, QEvent* event) override
            {
                seen = seen || event->type() == QEvent::Paint;
                return false;
            }
        } spy;
        window->URLEdit->installEventFilter(&spy);
        window->URLEdit->update();
        painted = QTest::qWaitFor([&spy] { return spy.seen; }, 5000);
        window->URLEdit->removeEventFilter(&spy);
        // Clicks and keys meant for the window are dropped.
        QTest::keyClicks(window->URLEdit, QStringLiteral("typed"));
        QTest::mouseClick(window->RadioButton2, Qt::LeftButton);
        QTest::keyClick(window->RadioButton1, Qt::Key_Down);
    });
    ModalAnswerer answerer;
    execute();
    QVERIFY(checked);
    QVERIFY(dripping);
    QVERIFY(painted);
    QVERIFY(waitCursor);
    QCOMPARE(window->URLEdit->text(), m_server.url("/drip"));
    QVERIFY(window->RadioButton1->isChecked());
    QCOMPARE(window->UrlList->items(), QStringList{QStringLiteral("/p/slow.jpg")});
    QVERIFY(!QApplication::overrideCursor());
    QCOMPARE(answerer.texts, QStringList());
}

void TestExecute::closingDuringAFetchEndsIt()
{
    // The users' limits, minutes long: only the close can end the fetch
    // within the bounds of this test.
    m_window->setPageFetchOptions(TFmine::pageFetchOptions());
    m_window->URLEdit->setText(m_held.url("/held"));
    m_hungUp = 0;
    QSignalSpy done(m_window->pageImport, &PageImport::finished);
    ModalAnswerer answerer;
    QTest::mouseClick(m_window->Button1, Qt::LeftButton);
    QVERIFY(waitCursorShown());
    QTRY_COMPARE_WITH_TIMEOUT(m_heldRequests.load(), 1, 10'000);
    m_window->close();
    // The import ends with the close, and its request with it.
    QCOMPARE(done.size(), 1);
    QVERIFY(done.first().first().value<PageImport::Result>().status == CommandStatus::Cancelled);
    QVERIFY(!QApplication::overrideCursor());
    QTRY_COMPARE_WITH_TIMEOUT(m_hungUp.load(), 1, 10'000);
    QCOMPARE(m_window->UrlList->count(), 0);
    QCOMPARE(answerer.texts, QStringList());
    // The import waits for its worker as it goes: nothing can come after.
    m_window.reset();
    QCOMPARE(answerer.texts, QStringList());
}

void TestExecute::escEndsAFetch()
{
    // The users' limits, minutes long: only Esc can end the fetch within
    // the bounds of this test.
    m_window->setPageFetchOptions(TFmine::pageFetchOptions());
    m_window->UrlList->addItem(QStringLiteral("left from before"));
    const QString address = m_held.url("/held");
    m_window->URLEdit->setText(address);
    m_hungUp = 0;
    QSignalSpy done(m_window->pageImport, &PageImport::finished);
    ModalAnswerer answerer;
    QTest::mouseClick(m_window->Button1, Qt::LeftButton);
    // Other keys stay held off; Esc ends the fetch at once, from whichever
    // control has the focus.
    QTRY_COMPARE_WITH_TIMEOUT(m_heldRequests.load(), 1, 10'000);
    QTest::keyClick(m_window->URLEdit, Qt::Key_X);
    QCOMPARE(done.size(), 0);
    QTest::keyClick(m_window->UrlList, Qt::Key_Escape);
    QCOMPARE(done.size(), 1);
    QVERIFY(done.first().first().value<PageImport::Result>().status == CommandStatus::Cancelled);
    QTRY_COMPARE_WITH_TIMEOUT(m_hungUp.load(), 1, 10'000);
    QCOMPARE(m_window->UrlList->count(), 0);
    QVERIFY(runQueuedCalls());
    QCOMPARE(answerer.texts, QStringList());
    QCOMPARE(m_window->URLEdit->text(), address);
    QVERIFY(!QApplication::overrideCursor());
    // The window takes input again, and the next fetch runs as usual.
    m_window->URLEdit->setText(m_server.url("/ok"));
    execute();
    QCOMPARE(m_window->UrlList->items(),
             (QStringList{QStringLiteral("/p/1.jpg"), QStringLiteral("/p/2.JPG")}));
}

void TestExecute::importEndsItsDeadlineWithIt()
{
    // Limits short enough that the import's own deadline, which backs them
    // up (a page and one redirect within their limits, and ten seconds
    // more), passes within this test.
    HttpOptions options = TFmine::pageFetchOptions();
    options.connectTimeoutMs = 1000;
    options.totalTimeoutMs = 1000;
    m_window->setPageFetchOptions(options);
    const int pastTheDeadline = 2 * (1000 + 1000) + 10'000 + 4000;
    m_window->URLEdit->setText(m_server.url("/ok"));
    QSignalSpy done(m_window->pageImport, &PageImport::finished);
    ModalAnswerer answerer;
    QTest::mouseClick(m_window->Button1, Qt::LeftButton);
    QVERIFY(done.wait(20'000));
    // The import has ended, and nothing of it is left to end it again.
    QTest::qWait(pastTheDeadline);
    QCOMPARE(done.size(), 1);
    QCOMPARE(answerer.texts, QStringList());
    QCOMPARE(m_window->UrlList->items(),
             (QStringList{QStringLiteral("/p/1.jpg"), QStringLiteral("/p/2.JPG")}));
}

void TestExecute::overlappingLinksAreCutAndSaid()
{
    const auto restoreStart = qScopeGuard([kept = searchStart] { searchStart = kept; });
    searchStart = QStringLiteral("http://");
    m_window->URLEdit->setText(m_server.url("/overlapping"));
    ModalAnswerer answerer;
    execute();
    const int listed = m_window->UrlList->count();
    QVERIFY(listed > 0 && listed < 50'000);
    QCOMPARE(answerer.texts,
             QStringList{QStringLiteral("На странице слишком много перекрывающихся ссылок: в "
                                        "список вошли только первые %1.")
                             .arg(listed)});
}

void TestExecute::importEndsInItsResult()
{
    // One import serves fetch after fetch; a second start while one runs is
    // refused.
    PageImport import(TFmine::pageFetchOptions());
    QSignalSpy done(&import, &PageImport::finished);
    import.start(m_server.url("/found"), kStart, kEnd);
    QVERIFY(import.running());
    import.start(m_server.url("/missing"), kStart, kEnd);
    QVERIFY(done.wait(20'000));
    QCOMPARE(m_requests.load(), 2); // the page and its one redirect
    QVERIFY(!import.running());
    import.start(m_server.url("/cp1251"), kStart, kEnd);
    QVERIFY(done.wait(20'000));
    QVERIFY(runQueuedCalls());
    QCOMPARE(done.size(), 2);
    QCOMPARE(m_requests.load(), 3);
    QCOMPARE(linksOf(done[0][0].value<PageImport::Result>()),
             (QStringList{QStringLiteral("/p/1.jpg"), QStringLiteral("/p/2.JPG")}));
    QCOMPARE(linksOf(done[1][0].value<PageImport::Result>()),
             QStringList{QStringLiteral("/фото/осень.jpg")});
}

void TestExecute::cancelledImportSaysSoAndDropsItsFetch()
{
    // A fetch cancelled while its reply is held, and a new one started at
    // once: the new import's result is its own page, not the held one's.
    PageImport import(TFmine::pageFetchOptions());
    QSignalSpy done(&import, &PageImport::finished);
    m_hungUp = 0;
    m_heldRequests = 0;
    import.start(m_held.url("/held"), kStart, kEnd);
    QTRY_COMPARE_WITH_TIMEOUT(m_heldRequests.load(), 1, 10'000);
    import.cancel();
    QCOMPARE(done.size(), 1);
    QVERIFY(done[0][0].value<PageImport::Result>().status == CommandStatus::Cancelled);
    QVERIFY(!import.running());
    import.cancel(); // nothing runs: nothing more is said
    QCOMPARE(done.size(), 1);
    import.start(m_server.url("/ok"), kStart, kEnd);
    QVERIFY(done.wait(20'000));
    const auto second = done[1][0].value<PageImport::Result>();
    QVERIFY(second.status != CommandStatus::Cancelled);
    QCOMPARE(linksOf(second),
             (QStringList{QStringLiteral("/p/1.jpg"), QStringLiteral("/p/2.JPG")}));
    QTRY_COMPARE_WITH_TIMEOUT(m_hungUp.load(), 1, 10'000);
}

void TestExecute::optionsSetDuringAFetchServeTheNextOne()
{
    // New options while a page is on its way: the window's thread does not
    // wait for the page, the fetch under way ends as it began, and the next
    // fetch asks with the new options.
    const auto optionsSeen = [this] {
        const std::lock_guard<std::mutex> lock(m_optionsMutex);
        return m_optionsSeen;
    };
    HttpOptions first = TFmine::pageFetchOptions();
    first.headers.append("X-Options: first");
    m_window->setPageFetchOptions(first);
    m_window->URLEdit->setText(m_server.url("/held-until-released"));
    QSignalSpy done(m_window->pageImport, &PageImport::finished);
    ModalAnswerer answerer;
    QTest::mouseClick(m_window->Button1, Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(optionsSeen().size(), 1, 10'000);
    HttpOptions second = TFmine::pageFetchOptions();
    second.headers.append("X-Options: second");
    m_window->setPageFetchOptions(second);
    // Were the options to wait for the fetch, the page would have been sent
    // by now, after the server's own 20 s.
    QVERIFY2(!m_answered, "setting the options waited for the page");
    QCOMPARE(done.size(), 0);
    m_released = true;
    QVERIFY(done.wait(20'000));
    QCOMPARE(m_window->UrlList->items(), QStringList{QStringLiteral("/p/held.jpg")});
    execute();
    QCOMPARE(optionsSeen(), (QStringList{QStringLiteral("first"), QStringLiteral("second")}));
    QCOMPARE(answerer.texts, QStringList());
}

void TestExecute::refusedConnectionReadsTheSameEveryTime()
{
    // Nothing listens on port 1: the connection is refused at once. The box
    // says so in Russian, with neither the library's words nor the time the
    // attempt took, so each time alike.
    const QString address = QStringLiteral("http://127.0.0.1:1/ok");
    m_window->URLEdit->setText(address);
    ModalAnswerer answerer;
    execute();
    execute();
    const QString said =
        QStringLiteral("Страница не загружена: сервер отказал в соединении.\nАдрес: ") + address;
    QCOMPARE(answerer.texts, (QStringList{said, said}));
}

void TestExecute::pageWithoutLinksSaysWhyInTheEmptyList()
{
    LinkList* list = m_window->UrlList;
    const QImage blank = list->viewport()->grab().toImage();
    m_window->URLEdit->setText(m_server.url("/other-markers"));
    ModalAnswerer answerer;
    execute();
    QCOMPARE(answerer.texts, QStringList()); // a page that came shows no box
    QCOMPARE(list->count(), 0);
    QCOMPARE(list->model()->rowCount(), 0);
    QCOMPARE(list->emptyNote(), fetch::noLinksNote(kStart, kEnd));

    // Painted in the list's own area, at its darkest in the grey of a
    // placeholder over the list's background, not in the items' colour.
    const QImage noted = list->viewport()->grab().toImage();
    QVERIFY(noted != blank);
    const QColor placeholder = list->palette().color(QPalette::PlaceholderText);
    const QColor base = list->palette().color(QPalette::Base);
    const auto over = [&](int front, int back) {
        return (front * placeholder.alpha() + back * (255 - placeholder.alpha())) / 255;
    };
    QRgb darkest = qRgb(255, 255, 255);
    for (int y = 0; y < noted.height(); ++y) {
        for (int x = 0; x < noted.width(); ++x) {
            if (qGray(noted.pixel(x, y)) < qGray(darkest))
                darkest = noted.pixel(x, y);
        }
    }
    QVERIFY2(qAbs(qRed(darkest) - over(placeholder.red(), base.red())) <= 3 &&
                 qAbs(qGreen(darkest) - over(placeholder.green(), base.green())) <= 3 &&
                 qAbs(qBlue(darkest) - over(placeholder.blue(), base.blue())) <= 3,
             qPrintable(QColor(darkest).name()));

    // The note is no item: the commands of the list find none.
    m_window->N4Click();
    QCOMPARE(list->count(), 0);
    QCOMPARE(list->emptyNote(), fetch::noLinksNote(kStart, kEnd));

    // It goes with an added link ...
    ModalAnswerer typing([](QWidget* box) {
        auto* field = box->findChild<QLineEdit*>();
        QTest::keyClicks(field, QStringLiteral("/p/typed.jpg"));
        QTest::keyClick(field, Qt::Key_Return);
    });
    m_window->N5->trigger();
    QCOMPARE(list->items(), QStringList{QStringLiteral("/p/typed.jpg")});
    QCOMPARE(list->emptyNote(), QString());

    // ... and with the next import, also one that fails.
    list->clear();
    execute();
    QCOMPARE(list->emptyNote(), fetch::noLinksNote(kStart, kEnd));
    m_window->URLEdit->setText(m_server.url("/missing"));
    execute();
    QCOMPARE(list->emptyNote(), QString());
    QCOMPARE(list->viewport()->grab().toImage(), blank);
}

ALBUM_TEST_MAIN(TestExecute)
#include "tst_execute.moc"
