// Execute as a user runs it, against the wire: a loopback server serves
// gallery pages of 1k to 400k links; the real main window, offscreen, gets
// the address typed and "Выполнить" pressed, until its list holds every
// link. In the same run a raw libcurl fetch of the same page into memory
// sets the floor. Both sides are timed in turn, round after round, and the
// fastest pass of each counts. Then the time of each phase of an import, and
// the memory ten imports of the largest page leave behind.

#include "Application.h"
#include "FetchText.h"
#include "HttpClient.h"
#include "HttpFixture.h"
#include "LinkExtraction.h"
#include "LinkList.h"
#include "ProcessMemory.h"
#include "TextDecoding.h"
#include "Umine.h"

#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <string>

namespace
{

const QString kStart = QStringLiteral("Url=\"");
const QString kEnd = QStringLiteral("\"");

// One row of a gallery: a thumbnail link of about 85 bytes, as on the
// portal's album pages.
std::string galleryPage(int links)
{
    std::string page = "<html><head><title>Альбом</title></head><body>\n";
    char row[160];
    for (int i = 0; i < links; ++i) {
        std::snprintf(
            row, sizeof row,
            "<div class=\"cell\"><img Url=\"/gallery/2018/photo%06d.jpg\" alt=\"\"></div>\n", i);
        page += row;
    }
    return page + "</body></html>\n";
}

// The floor: libcurl fetches the page into memory and nothing else.
class RawFetch
{
public:
    RawFetch() : m_curl(curl_easy_init())
    {
        curl_easy_setopt(m_curl, CURLOPT_PROXY, "");
        curl_easy_setopt(m_curl, CURLOPT_WRITEFUNCTION, &RawFetch::onBody);
        curl_easy_setopt(m_curl, CURLOPT_WRITEDATA, &m_body);
    }
    ~RawFetch() { curl_easy_cleanup(m_curl); }
    size_t fetch(const QString& url)
    {
        m_body.clear();
        const QByteArray address = url.toUtf8();
        curl_easy_setopt(m_curl, CURLOPT_URL, address.constData());
        curl_easy_perform(m_curl);
        return m_body.size();
    }

private:
    static size_t onBody(char* data, size_t size, size_t count, void* body)
    {
        static_cast<std::string*>(body)->append(data, size * count);
        return size * count;
    }
    CURL* m_curl;
    std::string m_body;
};

double seconds(const std::function<void()>& pass)
{
    QElapsedTimer clock;
    clock.start();
    pass();
    return clock.nsecsElapsed() / 1e9;
}

// Types the address and presses the button; the click returns when the
// command has ended, and the window then paints what changed, as it does
// when the command has returned to the event loop. The time from the click
// on.
double execute(TFmine& window, const QString& url, int links)
{
    window.URLEdit->clear();
    QTest::keyClicks(window.URLEdit, url);
    QCoreApplication::processEvents();
    const double taken = seconds([&] {
        QTest::mouseClick(window.Button1, Qt::LeftButton);
        QCoreApplication::processEvents();
    });
    if (window.UrlList->count() != links)
        std::printf("!! the list holds %d links, not %d\n", window.UrlList->count(), links);
    return taken;
}

// The phases of one import, each timed on its own with the program's own
// functions, the fastest of a few passes: fetch, decode, fetch text,
// extraction, list.
void phases(TFmine& window, const QString& url, int links)
{
    HttpClient client(TFmine::pageFetchOptions());
    double fetch = 1e9, decode = 1e9, join = 1e9, extraction = 1e9, list = 1e9;
    for (int pass = 0; pass < 5; ++pass) {
        HttpResponse response;
        QString decoded, fetchText;
        QList<links::LinkSpan> found;
        fetch = std::min(fetch, seconds([&] { response = client.request(url); }));
        decode = std::min(decode, seconds([&] {
                              decoded = text::decodeBody(response.body, response.contentType);
                          }));
        join = std::min(join, seconds([&] { fetchText = fetch::fetchText(std::move(decoded)); }));
        extraction = std::min(extraction,
                              seconds([&] { found = links::findLinks(fetchText, kStart, kEnd); }));
        window.UrlList->clear();
        list = std::min(list, seconds([&] {
                            window.UrlList->addLinks(fetchText, found);
                            QCoreApplication::processEvents();
                        }));
    }
    std::printf("  phases, %dk links: fetch %.1f ms, decode %.1f ms, fetch text %.1f ms, "
                "extraction %.1f ms, list %.1f ms\n",
                links / 1000, fetch * 1e3, decode * 1e3, join * 1e3, extraction * 1e3, list * 1e3);
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    Application::prepare();
    Application application(argc, argv);
    curl_global_init(CURL_GLOBAL_DEFAULT);

    const std::vector<int> sizes = {1'000, 10'000, 100'000, 400'000};
    std::map<int, std::string> pages;
    for (int links : sizes)
        pages[links] = galleryPage(links);
    // Each page from a content provider of known length: the server sends
    // it as it is, uncompressed, as a server with compression off does.
    TestServer server;
    server.routes().Get(
        R"(/links/(\d+))", [&pages](const httplib::Request& request, httplib::Response& response) {
            const std::string& page = pages.at(std::stoi(request.matches[1]));
            response.set_content_provider(
                page.size(), "text/html; charset=utf-8",
                [&page](size_t offset, size_t length, httplib::DataSink& sink) {
                    return sink.write(page.data() + offset, std::min(length, page.size() - offset));
                });
        });
    server.start();
    const auto pageUrl = [&server](int links) {
        return server.url("/links/" + std::to_string(links));
    };

    TFmine window;
    window.show();
    RawFetch raw;
    for (int links : sizes) {
        const QString url = pageUrl(links);
        const int rounds = links >= 100'000 ? 7 : 20;
        double bestExecute = 1e9, bestRaw = 1e9;
        for (int round = 0; round < rounds; ++round) {
            bestExecute = std::min(bestExecute, execute(window, url, links));
            bestRaw = std::min(bestRaw, seconds([&] { raw.fetch(url); }));
        }
        // The goal is for the large pages; a small one is all fixed costs.
        std::printf("execute / raw fetch, %dk links: %.2f (%s)   execute %.1f ms, raw fetch "
                    "%.1f ms, page %.1f MB\n",
                    links / 1000, bestExecute / bestRaw, links >= 100'000 ? "goal <= 3" : "no goal",
                    bestExecute * 1e3, bestRaw * 1e3, pages[links].size() / 1e6);
        phases(window, url, links);
    }

    // Ten imports of the largest page, a small page between each: what the
    // process holds after the tenth against what it held after the first.
    const QString largest = pageUrl(400'000);
    const QString small = pageUrl(1'000);
    qint64 afterFirst = 0;
    for (int import = 0; import < 10; ++import) {
        execute(window, largest, 400'000);
        execute(window, small, 1'000);
        if (import == 0)
            afterFirst = ProcessMemory::residentBytes();
    }
    const qint64 afterTenth = ProcessMemory::residentBytes();
    if (afterFirst > 0) {
        std::printf("memory after ten imports of the 400k page: %+lld MiB over the first "
                    "(goal <= 50), %lld MiB in all\n",
                    static_cast<long long>((afterTenth - afterFirst) >> 20),
                    static_cast<long long>(afterTenth >> 20));
    }
    return 0;
}
