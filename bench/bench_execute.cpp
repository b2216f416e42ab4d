// Execute as a user runs it, against the wire: a loopback server serves
// gallery pages of 1k to 400k links; the real main window, offscreen, gets
// the address typed and "Выполнить" pressed, and each pass is timed from the
// click until the list has laid out every row and painted them. A raw
// libcurl fetch of the same page into a fresh buffer sets the floor. The
// first import is timed in a fresh process of its own, against the first
// fetch of another fresh process; later passes of both sides are timed in
// turn, round after round, and the median of each counts. Then the time of
// each phase of an import, and what ten imports of the largest page and
// twenty pictures viewed leave behind, again in a fresh process.

#include "Application.h"
#include "BenchSupport.h"
#include "FetchText.h"
#include "HttpClient.h"
#include "HttpFixture.h"
#include "LinkExtraction.h"
#include "LinkList.h"
#include "MemoryPages.h"
#include "PageImport.h"
#include "PageScan.h"
#include "PictureDownload.h"
#include "PipelinedScanner.h"
#include "ProcessMemory.h"
#include "TestSupport.h"
#include "TextDecoding.h"
#include "Umine.h"
#include "WebImage.h"

#include <QAbstractEventDispatcher>
#include <QBuffer>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QProcess>
#include <QPushButton>
#include <QStringEncoder>
#include <QTest>
#include <QTimer>

#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

namespace
{

const QString kStart = QStringLiteral("Url=\"");
const QString kEnd = QStringLiteral("\"");
constexpr int kWaitMs = 120'000;

// The pages of the portal's albums: rows of thumbnails whose caption is
// empty, or Russian, in UTF-8 or in windows-1251 as the header says.
enum class Caption { None, RussianUtf8, RussianCp1251 };

struct PageKind {
    Caption caption;
    const char* name;    // as the benchmark's lines say it
    const char* route;   // the server's path, before the number of links
    const char* charset; // in the header
};

const PageKind kPageKinds[] = {
    {Caption::None, "ASCII", "/links/", "utf-8"},
    {Caption::RussianUtf8, "Russian UTF-8", "/russian-utf8/", "utf-8"},
    {Caption::RussianCp1251, "Russian windows-1251", "/russian-cp1251/", "windows-1251"},
};

// One row of a gallery: a thumbnail link of about 85 bytes, as on the
// portal's album pages, with its caption as the alt text.
std::string galleryPage(int links, Caption caption = Caption::None)
{
    std::string page = "<html><head><title>Альбом</title></head><body>\n";
    char row[256];
    for (int i = 0; i < links; ++i) {
        if (caption == Caption::None) {
            std::snprintf(
                row, sizeof row,
                "<div class=\"cell\"><img Url=\"/gallery/2018/photo%06d.jpg\" alt=\"\"></div>\n",
                i);
        } else {
            std::snprintf(row, sizeof row,
                          "<div class=\"cell\"><img Url=\"/gallery/2018/photo%06d.jpg\" alt=\"Фото "
                          "%d: открытие выставки\"></div>\n",
                          i, i);
        }
        page += row;
    }
    page += "</body></html>\n";
    if (caption != Caption::RussianCp1251)
        return page;
    QStringEncoder encoder("windows-1251");
    const QByteArray encoded = encoder(QString::fromStdString(page));
    return encoded.toStdString();
}

// A photo of the given size: gradients and a grid, so that it compresses as
// a photo does rather than to nothing.
std::string photo(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x)
            line[x] = qRgb((x * 255) / width, (y * 255) / height, ((x ^ y) * 7) & 0xff);
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 85);
    return bytes.toStdString();
}

// The floor: libcurl fetches the page into a buffer of its own, grown as
// libcurl's own example grows it, reading in the program's 512 KiB pieces,
// and frees it; nothing else.
class RawFetch
{
public:
    RawFetch() : m_curl(curl_easy_init())
    {
        curl_easy_setopt(m_curl, CURLOPT_PROXY, "");
        curl_easy_setopt(m_curl, CURLOPT_BUFFERSIZE, 512L << 10);
        curl_easy_setopt(m_curl, CURLOPT_WRITEFUNCTION, &RawFetch::onBody);
    }
    ~RawFetch() { curl_easy_cleanup(m_curl); }
    size_t fetch(const QString& url)
    {
        Body body;
        curl_easy_setopt(m_curl, CURLOPT_WRITEDATA, &body);
        const QByteArray address = url.toUtf8();
        curl_easy_setopt(m_curl, CURLOPT_URL, address.constData());
        curl_easy_perform(m_curl);
        std::free(body.data);
        return body.size;
    }

private:
    struct Body {
        char* data = nullptr;
        size_t size = 0;
    };
    static size_t onBody(char* data, size_t size, size_t count, void* target)
    {
        auto* body = static_cast<Body*>(target);
        const size_t bytes = size * count;
        char* grown = static_cast<char*>(std::realloc(body->data, body->size + bytes));
        if (!grown)
            return 0;
        std::memcpy(grown + body->size, data, bytes);
        body->data = grown;
        body->size += bytes;
        return bytes;
    }
    CURL* m_curl;
};

double seconds(const std::function<void()>& pass)
{
    QElapsedTimer clock;
    clock.start();
    pass();
    return clock.nsecsElapsed() / 1e9;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// Whether the list has layout work left: a view lays out its rows from a
// zero-time timer, all at once or in batches while the window is idle; a
// view that lays out as rows come has none.
bool layoutPending(QWidget* list)
{
    QList<QObject*> owners = list->findChildren<QObject*>();
    owners.append(list);
    const QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
    return std::any_of(owners.cbegin(), owners.cend(), [dispatcher](QObject* owner) {
        const auto timers = dispatcher->registeredTimers(owner);
        return std::any_of(
            timers.cbegin(), timers.cend(),
            [](const QAbstractEventDispatcher::TimerInfo& timer) { return timer.interval == 0; });
    });
}

// Calls `painted` right after each paint of a widget has been done.
class PaintWatch : public QObject
{
public:
    PaintWatch(QWidget* widget, std::function<void()> painted)
        : m_widget(widget), m_painted(std::move(painted))
    {
        widget->installEventFilter(this);
    }
    ~PaintWatch() override { m_widget->removeEventFilter(this); }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        // The filter sees the paint before the widget does it: the call is
        // queued behind it.
        if (event->type() == QEvent::Paint)
            QMetaObject::invokeMethod(this, m_painted, Qt::QueuedConnection);
        return false;
    }

private:
    QWidget* m_widget;
    std::function<void()> m_painted;
};

// Types the address and presses the button; timed from the click until the
// list has no layout left to do and has painted its viewport since it last
// had. The wait is an event loop of its own, which sleeps until an event
// comes as the program's does: a wait that polls would hold the import's
// result back until its next look.
double execute(TFmine& window, const QString& url, int links)
{
    window.URLEdit->clear();
    QTest::keyClicks(window.URLEdit, url);
    QCoreApplication::processEvents();
    LinkList* list = window.UrlList;
    QEventLoop wait;
    QElapsedTimer clock;
    double taken = -1;
    const auto shownIf = [&](bool painted) {
        if (taken >= 0 || window.pageImport->running() || layoutPending(list))
            return;
        // A page without links leaves nothing new to paint.
        if (painted || links == 0) {
            taken = clock.nsecsElapsed() / 1e9;
            wait.quit();
        }
    };
    PaintWatch watch(list->viewport(), [&] { shownIf(true); });
    const QMetaObject::Connection ended =
        QObject::connect(window.pageImport, &PageImport::finished, &wait, [&] {
            QMetaObject::invokeMethod(
                &wait, [&] { shownIf(false); }, Qt::QueuedConnection);
        });
    QTimer::singleShot(kWaitMs, &wait, &QEventLoop::quit);
    clock.start();
    QTest::mouseClick(window.Button1, Qt::LeftButton);
    if (taken < 0)
        wait.exec();
    QObject::disconnect(ended);
    if (taken < 0 || list->count() != links)
        std::printf("!! the list holds %d links, not %d\n", list->count(), links);
    return taken < 0 ? clock.nsecsElapsed() / 1e9 : taken;
}

// The window as a user finds it: shown, painted, and left alone for a
// second, as long as typing an address takes.
void showWindow(TFmine& window)
{
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        std::printf("!! the window was never shown\n");
    QTest::qWait(1000);
}

void prepareProcess()
{
    prepareBenchEnvironment();
    Application::prepare();
}

// The other way to find the links as the bytes arrive, for any charset: each
// piece decoded, then the complete lines of its text scanned; the links are
// kept as UTF-16.
class StreamingScan
{
public:
    // Room for the links is taken at once, in huge pages, as the byte scan
    // takes it.
    void begin(const QByteArray& contentType, qsizetype length)
    {
        QByteArray charset = text::charsetOfContentType(contentType);
        m_decoder.emplace(charset.isEmpty() ? QByteArrayLiteral("ISO-8859-1") : charset);
        m_found = links::LinkBlock();
        m_found.text.reserve(length);
        memorypages::preferHugePages(m_found.text.data(), length * qsizetype(sizeof(QChar)));
        m_scanned = m_total = 0;
    }
    void take(QByteArrayView piece)
    {
        m_lines.resize(m_decoder->requiredSpace(piece.size()));
        const QChar* end = m_decoder->decode(piece, m_lines.data());
        m_lines.resize(end - m_lines.constData());
        scan(m_lines);
    }
    links::LinkBlock finish()
    {
        scan(m_decoder->finish() + QStringLiteral("\r\n"));
        return std::exchange(m_found, links::LinkBlock());
    }

private:
    void scan(QStringView lines)
    {
        m_scanned += lines.size();
        links::scanPart(lines, kStart, kEnd, std::max(m_scanned, links::kMaxLinkLength), m_total,
                        [this, lines](qsizetype offset, qsizetype length) {
                            m_found.append(lines.sliced(offset, length));
                        });
    }

    std::optional<text::PieceDecoder> m_decoder;
    QString m_lines;
    links::LinkBlock m_found;
    qsizetype m_scanned = 0;
    qsizetype m_total = 0;
};

// The pieces the page arrives in over loopback here.
constexpr qsizetype kPieceBytes = 16 << 10;

// The phases of one import, each timed on its own with the program's own
// functions, the fastest of a few passes: the fetch of the bytes alone, with
// the processor time its receiving thread took (the rest of its time is the
// room for work done there as the bytes arrive), the fetch that finds the
// links as the bytes arrive (which Execute does), the scan of fetched bytes
// in 16 KiB pieces as they arrive and, for the comparison, the one streaming
// path (each piece decoded, its lines scanned), the text path for a whole
// page (decoding and extraction of the text), and the adding of the rows to
// the list, which lays them out later.
void phases(TFmine& window, const QString& url, int links, const char* pageName)
{
    HttpClient client(TFmine::pageFetchOptions());
    double fetch = 1e9, fetchBusy = 0, fetchScanning = 1e9, scan = 1e9, streaming = 1e9,
           decode = 1e9, extraction = 1e9, list = 1e9;
    for (int pass = 0; pass < 5; ++pass) {
        window.UrlList->clear();
        HttpResponse response;
        links::LinkBlock found;
        const double busyBefore = threadSeconds();
        const double fetchPass = seconds([&] { response = client.request(url); });
        if (fetchPass < fetch) {
            fetch = fetchPass;
            fetchBusy = threadSeconds() - busyBefore;
        }
        const QByteArrayView body = response.body;
        scan =
            std::min(scan, seconds([&] {
                         links::PageScanner scanner(kStart, kEnd);
                         scanner.begin(response.contentType, body.size());
                         for (qsizetype at = 0; at < body.size(); at += kPieceBytes)
                             scanner.take(body.sliced(at, std::min(kPieceBytes, body.size() - at)));
                         found = scanner.finish();
                     }));
        const qsizetype byteScanLinks = found.size();
        found = links::LinkBlock();
        streaming =
            std::min(streaming, seconds([&] {
                         StreamingScan scanner;
                         scanner.begin(response.contentType, body.size());
                         for (qsizetype at = 0; at < body.size(); at += kPieceBytes)
                             scanner.take(body.sliced(at, std::min(kPieceBytes, body.size() - at)));
                         found = scanner.finish();
                     }));
        if (found.size() != byteScanLinks)
            std::printf("!! the streaming path found %lld links, the byte scan %lld\n",
                        static_cast<long long>(found.size()),
                        static_cast<long long>(byteScanLinks));
        found = links::LinkBlock();
        QString text;
        decode = std::min(
            decode, seconds([&] { text = text::decodeBody(response.body, response.contentType); }));
        extraction = std::min(extraction, seconds([&] {
                                  text = fetch::fetchText(std::move(text));
                                  links::findLinksOnTwoThreads(text, kStart, kEnd);
                              }));
        text = QString();
        response = HttpResponse();
        fetchScanning =
            std::min(fetchScanning, seconds([&] {
                         links::PipelinedScanner scanner(kStart, kEnd);
                         const BodySink sink{[&](const QByteArray& type, qint64 length) {
                                                 scanner.begin(type, length);
                                             },
                                             [&](QByteArrayView piece) { scanner.take(piece); }};
                         client.get(url, sink);
                         found = scanner.finish();
                     }));
        list = std::min(list, seconds([&] {
                            window.UrlList->addLinks(std::move(found));
                            QCoreApplication::processEvents();
                        }));
    }
    window.UrlList->clear();
    std::printf("  phases, %dk links, %s: fetch %.1f ms, its receiving thread busy %.1f ms of it "
                "(finding the links as it arrives %.1f ms); "
                "scan in 16 KiB pieces: bytes %.1f ms, one streaming path %.1f ms (%+.0f %%); "
                "whole page: decode %.1f ms, extraction %.1f ms; list %.1f ms\n",
                links / 1000, pageName, fetch * 1e3, fetchBusy * 1e3, fetchScanning * 1e3,
                scan * 1e3, streaming * 1e3, (streaming / scan - 1) * 100, decode * 1e3,
                extraction * 1e3, list * 1e3);
}

// Pages the system has handed the process out anew, and how many MiB they
// make since an earlier count: on this machine they cost more than anything
// else an import does.
long minorFaults()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

double freshMiB(long faultsBefore)
{
    return double(minorFaults() - faultsBefore) * double(sysconf(_SC_PAGESIZE)) / (1 << 20);
}

// In a fresh process: the first import of the page, in seconds.
int firstImport(int argc, char** argv)
{
    prepareProcess();
    Application application(argc, argv);
    TFmine window;
    showWindow(window);
    const long faults = minorFaults();
    const double taken = execute(window, QString::fromLocal8Bit(argv[2]), std::atoi(argv[3]));
    std::printf("%.6f %.1f\n", taken, freshMiB(faults));
    return 0;
}

// In a fresh process: the first raw fetch of the page, in seconds.
int firstFetch(const char* url)
{
    curl_global_init(CURL_GLOBAL_DEFAULT);
    RawFetch raw;
    const long faults = minorFaults();
    const double taken = seconds([&] { raw.fetch(QString::fromLocal8Bit(url)); });
    std::printf("%.6f %.1f\n", taken, freshMiB(faults));
    return 0;
}

// In a fresh process: what the window holds over its idle size after one
// import of the 400k page, against the page's bytes, and once the list has
// been emptied (by the import of a page without links). Then ten imports of
// the 400k page, two pictures viewed after each by a double-click on an
// item, the box that names the picture answered; what the process holds at
// the end over what it held after the first import.
int memory(int argc, char** argv)
{
    prepareProcess();
    Application application(argc, argv);
    const double pageBytes = double(galleryPage(400'000).size());
    TFmine window;
    showWindow(window);
    const QString base = QString::fromLocal8Bit(argv[2]);
    PortalBase = base;
    const QString page = base + QStringLiteral("/links/400000");
    const qint64 idle = ProcessMemory::residentBytes();
    execute(window, page, 400'000);
    const qint64 imported = ProcessMemory::residentBytes();
    // Emptied as a user empties it: the import of a page without links.
    execute(window, base + QStringLiteral("/links/0"), 0);
    const qint64 emptied = ProcessMemory::residentBytes();
    std::printf("memory after a 400k import over idle / the page: %.2f (goal <= 1.3)   %.1f MiB "
                "over %.1f MiB idle, the page %.1f MiB\n",
                double(imported - idle) / pageBytes, double(imported - idle) / (1 << 20),
                double(idle) / (1 << 20), pageBytes / (1 << 20));
    std::printf("memory once the list is emptied over idle: %.1f MiB (goal <= 8)\n",
                double(emptied - idle) / (1 << 20));
    LinkList* list = window.UrlList;
    ModalAnswerer answerer;
    int loads = 0;
    QObject::connect(window.pictureView, &PictureDownload::finished, &answerer,
                     [&loads] { ++loads; });
    qint64 afterFirst = 0;
    int views = 0;
    for (int import = 0; import < 10; ++import) {
        execute(window, page, 400'000);
        if (import == 0)
            afterFirst = ProcessMemory::residentBytes();
        for (int view = 0; view < 2; ++view, ++views) {
            const QPoint on = list->visualItemRect(views % 8).center();
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, on);
            QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, on);
            if (!QTest::qWaitFor([&] { return answerer.texts.size() > views && loads > views; },
                                 kWaitMs))
                std::printf("!! picture %d was not viewed\n", views + 1);
        }
    }
    const qint64 atEnd = ProcessMemory::residentBytes();
    std::printf("memory after ten imports and 20 pictures over the first: %lld MiB "
                "(goal <= 30), %lld MiB in all\n",
                static_cast<long long>((atEnd - afterFirst) >> 20),
                static_cast<long long>(atEnd >> 20));
    return 0;
}

struct FreshRun {
    double seconds = 1e9;
    double freshMiB = 0;
};

// Runs this benchmark again in a fresh process and reads the seconds and the
// fresh memory it prints.
FreshRun inFreshProcess(const char* self, const QStringList& arguments)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QString::fromLocal8Bit(self), arguments);
    child.waitForFinished(kWaitMs);
    const QList<QByteArray> lines = child.readAllStandardOutput().trimmed().split('\n');
    for (const QByteArray& line : lines) {
        if (line.startsWith("!!"))
            std::printf("%s\n", line.constData());
    }
    const QList<QByteArray> figures = lines.last().split(' ');
    FreshRun run;
    if (figures.size() == 2) {
        run.seconds = figures[0].toDouble();
        run.freshMiB = figures[1].toDouble();
    }
    return run;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc > 3 && std::strcmp(argv[1], "--first-import") == 0)
        return firstImport(argc, argv);
    if (argc > 2 && std::strcmp(argv[1], "--first-fetch") == 0)
        return firstFetch(argv[2]);
    if (argc > 2 && std::strcmp(argv[1], "--memory") == 0)
        return memory(argc, argv);
    prepareProcess();
    Application application(argc, argv);
    curl_global_init(CURL_GLOBAL_DEFAULT);

    // Every kind of page at the large sizes, the ASCII one at the small
    // ones too.
    const std::vector<int> sizes = {1'000, 10'000, 100'000, 400'000};
    std::map<std::pair<const PageKind*, int>, std::string> pages;
    for (const PageKind& kind : kPageKinds) {
        for (int links : sizes) {
            if (links >= 100'000 || kind.caption == Caption::None)
                pages[{&kind, links}] = galleryPage(links, kind.caption);
        }
    }
    pages[{&kPageKinds[0], 0}] = galleryPage(0);
    // Photos of a few sizes, from a small one to a camera's.
    const std::vector<std::string> photos = {photo(640, 480), photo(1600, 1200), photo(3000, 2000),
                                             photo(4000, 3000)};
    // Each page from a content provider of known length: the server sends
    // it as it is, uncompressed, as a server with compression off does.
    TestServer server;
    for (const PageKind& kind : kPageKinds) {
        const std::string contentType = std::string("text/html; charset=") + kind.charset;
        server.routes().Get(
            kind.route + std::string(R"((\d+))"),
            [&pages, &kind, contentType](const httplib::Request& request,
                                         httplib::Response& response) {
                const std::string& page = pages.at({&kind, std::stoi(request.matches[1])});
                response.set_content_provider(
                    page.size(), contentType,
                    [&page](size_t offset, size_t length, httplib::DataSink& sink) {
                        return sink.write(page.data() + offset,
                                          std::min(length, page.size() - offset));
                    });
            });
    }
    server.routes().Get(R"(/gallery/\d+/photo(\d+)\.jpg)",
                        [&photos](const httplib::Request& request, httplib::Response& response) {
                            const size_t number = std::stoul(request.matches[1]);
                            response.set_content(photos[number % photos.size()], "image/jpeg");
                        });
    server.start();

    TFmine window;
    showWindow(window);
    RawFetch raw;
    for (int links : sizes) {
        for (const PageKind& kind : kPageKinds) {
            const auto page = pages.find({&kind, links});
            if (page == pages.end())
                continue;
            const QString url = server.url(kind.route + std::to_string(links));
            const bool large = links >= 100'000;
            if (large) {
                // The median of three fresh processes for each side, taken
                // in turn.
                std::vector<double> first, firstRaw;
                FreshRun import, fetch;
                for (int run = 0; run < 3; ++run) {
                    import = inFreshProcess(
                        argv[0], {QStringLiteral("--first-import"), url, QString::number(links)});
                    fetch = inFreshProcess(argv[0], {QStringLiteral("--first-fetch"), url});
                    first.push_back(import.seconds);
                    firstRaw.push_back(fetch.seconds);
                }
                std::printf(
                    "execute / raw fetch, %dk links, %s, first import: %.2f (goal <= 1.5)   "
                    "execute %.1f ms, raw fetch %.1f ms; fresh memory %.0f MiB against "
                    "%.0f MiB\n",
                    links / 1000, kind.name, median(first) / median(firstRaw), median(first) * 1e3,
                    median(firstRaw) * 1e3, import.freshMiB, fetch.freshMiB);
            }
            const int rounds = large ? 9 : 21;
            std::vector<double> executes, raws;
            for (int round = 0; round < rounds; ++round) {
                executes.push_back(execute(window, url, links));
                raws.push_back(seconds([&] { raw.fetch(url); }));
            }
            // The goal is for the large pages; a small one is all fixed costs.
            std::printf("execute / raw fetch, %dk links, %s, median: %.2f (%s)   execute %.1f ms, "
                        "raw fetch %.1f ms, page %.1f MB\n",
                        links / 1000, kind.name, median(executes) / median(raws),
                        large ? "goal <= 1.5" : "no goal", median(executes) * 1e3,
                        median(raws) * 1e3, page->second.size() / 1e6);
            phases(window, url, links, kind.name);
            std::fflush(stdout);
        }
    }
    std::fflush(stdout);
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    child.start(QString::fromLocal8Bit(argv[0]),
                {QStringLiteral("--memory"), server.url(std::string())});
    child.waitForFinished(600'000);
    return 0;
}
