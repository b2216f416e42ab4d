// Link extraction against a plain search for the start marker over the same
// text, on pages of 2 and 20 MB, and on a hostile page where every character
// opens a candidate that runs to one far end marker.

#include "LinkExtraction.h"

#include <QElapsedTimer>
#include <QString>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <sys/resource.h>
#include <vector>

namespace
{

const QString kStart = QStringLiteral("Url=\"");
const QString kEnd = QStringLiteral("\"");

// A gallery page of about `bytes` characters holding `links` picture links,
// either on one line or cut into short lines.
QString galleryPage(qsizetype bytes, int links, bool shortLines)
{
    const qsizetype chunk = bytes / links;
    QString page;
    page.reserve(bytes + 64);
    const QString filler = QStringLiteral("<div class=\"photo-cell\"><span class=\"caption\">"
                                          "Осенний парк, вид на пруд</span></div> ");
    for (int i = 0; i < links; ++i) {
        const qsizetype begin = page.size();
        page += QStringLiteral("<a class=\"thumb\" Url=\"/gallery/2018/photo%1.jpg\">")
                    .arg(i, 6, 10, QChar(u'0'));
        while (page.size() - begin < chunk) {
            page += filler;
            if (shortLines)
                page += QStringLiteral("\r\n");
        }
    }
    return page;
}

qsizetype plainSearch(QStringView text)
{
    qsizetype hits = 0;
    for (qsizetype at = text.indexOf(kStart); at >= 0; at = text.indexOf(kStart, at + 1))
        ++hits;
    return hits;
}

// The 20 MB pages are far larger than the processor's caches, so every pass
// over them reads memory. Ten separate copies of the 2 MB page, taken in
// turn, make its passes read memory too: the comparison is between equals.
struct Pages {
    QString oneLine20 = galleryPage(20 << 20, 100'000, false);
    QString shortLines20 = galleryPage(20 << 20, 100'000, true);
    std::vector<QString> oneLine2;
    Pages()
    {
        for (int copy = 0; copy < 10; ++copy)
            oneLine2.push_back(galleryPage(2 << 20, 10'000, false));
    }
};

const Pages& pages()
{
    static const Pages all;
    return all;
}

void extraction(benchmark::State& state, const std::vector<const QString*>& copies, int expected)
{
    size_t next = 0;
    for (auto _ : state) {
        const QString& page = *copies[next++ % copies.size()];
        const QStringList found = links::extractLinks(page, kStart, kEnd);
        if (found.size() != expected)
            state.SkipWithError("wrong number of links");
        benchmark::DoNotOptimize(found.size());
    }
    state.SetBytesProcessed(state.iterations() * copies.front()->size() * 2);
}

void baseline(benchmark::State& state, const QString& page)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(plainSearch(page));
    state.SetBytesProcessed(state.iterations() * page.size() * 2);
}

// Keeps the median time of every benchmark by its name, for the ratios printed last.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    RatioReporter() : ConsoleReporter(OO_Tabular) {}
    std::map<std::string, double> seconds;
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            if (run.aggregate_name == "median")
                seconds[run.run_name.function_name] = run.GetAdjustedRealTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

long peakKiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

void hostilePage()
{
    const long before = peakKiB();
    const QString page = QString(1'000'000, u'<') + QStringLiteral("a.jpg>");
    QElapsedTimer clock;
    clock.start();
    const QStringList found = links::extractLinks(page, u"<", u">");
    const qint64 ms = clock.elapsed();
    std::printf("hostile 1 MB page: %lld ms, %lld links, peak memory +%ld MiB\n",
                static_cast<long long>(ms), static_cast<long long>(found.size()),
                (peakKiB() - before) / 1024);
}

} // namespace

int main(int argc, char** argv)
{
    hostilePage(); // first, so that the peak memory is its own

    benchmark::RegisterBenchmark(
        "extract/one_line_20MB",
        [](benchmark::State& s) { extraction(s, {&pages().oneLine20}, 100'000); })
        ->Unit(benchmark::kMillisecond)
        ->Repetitions(5)
        ->ReportAggregatesOnly(true);
    benchmark::RegisterBenchmark("baseline/one_line_20MB",
                                 [](benchmark::State& s) { baseline(s, pages().oneLine20); })
        ->Unit(benchmark::kMillisecond)
        ->Repetitions(5)
        ->ReportAggregatesOnly(true);
    benchmark::RegisterBenchmark(
        "extract/short_lines_20MB",
        [](benchmark::State& s) { extraction(s, {&pages().shortLines20}, 100'000); })
        ->Unit(benchmark::kMillisecond)
        ->Repetitions(5)
        ->ReportAggregatesOnly(true);
    benchmark::RegisterBenchmark("baseline/short_lines_20MB",
                                 [](benchmark::State& s) { baseline(s, pages().shortLines20); })
        ->Unit(benchmark::kMillisecond)
        ->Repetitions(5)
        ->ReportAggregatesOnly(true);
    benchmark::RegisterBenchmark("extract/one_line_2MB",
                                 [](benchmark::State& s) {
                                     std::vector<const QString*> copies;
                                     for (const QString& page : pages().oneLine2)
                                         copies.push_back(&page);
                                     extraction(s, copies, 10'000);
                                 })
        ->Unit(benchmark::kMillisecond)
        ->Repetitions(5)
        ->ReportAggregatesOnly(true);

    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    auto& t = reporter.seconds;
    const auto ratio = [&](const char* a, const char* b) {
        return t.count(a) && t.count(b) ? t[a] / t[b] : 0.0;
    };
    const double oneLine = ratio("extract/one_line_20MB", "baseline/one_line_20MB");
    const double shortLines = ratio("extract/short_lines_20MB", "baseline/short_lines_20MB");
    const double growth = ratio("extract/one_line_20MB", "extract/one_line_2MB");
    std::printf("extraction / plain search, one line:    %.2f (goal <= 1.5)\n", oneLine);
    std::printf("extraction / plain search, short lines: %.2f (goal <= 1.5)\n", shortLines);
    std::printf("20 MB / 2 MB page:                      %.2f (goal <= 11)\n", growth);
    return 0;
}
