// Editing the list as a user does, in the real main window offscreen, with
// 4k and with 400k links: Del on the last item while the list has the focus
// and the view is at the end, and a link added through the list's menu. Each
// is timed from the key (or the box's OK) until the window has painted what
// changed and its scroll bar takes in every row again; the median of many
// counts. Run where Qt's accessibility bus is on (for instance under Xvfb,
// with a session bus, at-spi-bus-launcher and
// QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1), the same with a screen reader's
// bridge listening instead: there Del is also held down, and last it is
// pressed after the reader has gone through every item of the list. Before
// all that, the paint that shows the rows once a page's 100k links have come
// in, with the list's own delegate and with the standard one.

#include "Application.h"
#include "BenchSupport.h"
#include "LinkExtraction.h"
#include "LinkList.h"
#include "TestSupport.h"
#include "Umine.h"

#include <QAccessible>
#include <QAction>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <functional>

namespace
{

double seconds(const std::function<void()>& pass)
{
    QElapsedTimer clock;
    clock.start();
    pass();
    return clock.nsecsElapsed() / 1e9;
}

double median(QList<double> times)
{
    std::sort(times.begin(), times.end());
    return times.at(times.size() / 2);
}

// Until the window has painted and the scroll bar takes in every row:
// QListView lays its rows out again, a batch at a time, while the window is
// idle.
void settle(const LinkList* list)
{
    QCoreApplication::processEvents();
    const QScrollBar* bar = list->verticalScrollBar();
    QDeadlineTimer deadline(std::chrono::seconds(30));
    while (bar->maximum() + bar->pageStep() + 1 < list->count() && !deadline.hasExpired())
        QCoreApplication::processEvents();
}

// The list after an import of a gallery page of `links` thumbnails, the
// view at its end and the last item current.
void fill(TFmine& window, int links)
{
    QString page;
    for (int i = 0; i < links; ++i)
        page +=
            QStringLiteral("<img Url=\"/gallery/2018/photo%1.jpg\">\n").arg(i, 6, 10, QChar(u'0'));
    LinkList* list = window.UrlList;
    list->clear();
    list->addLinks(links::blockOf(
        page, links::findLinks(page, QStringLiteral("Url=\""), QStringLiteral("\""))));
    window.activateWindow();
    if (!QTest::qWaitForWindowActive(&window))
        std::printf("!! the window is not active\n");
    list->setFocus();
    settle(list);
    QTest::keyClick(list, Qt::Key_End, Qt::ControlModifier);
    settle(list);
}

// A screen reader that has gone through the whole list once, as one does
// that asks for all the children of the list: Qt then keeps an object, and a
// persistent index, for every item.
void readEveryItem(const LinkList* list)
{
    QAccessibleInterface* accessible =
        QAccessible::queryAccessibleInterface(const_cast<LinkList*>(list));
    for (int row = 0; row < accessible->childCount(); ++row)
        accessible->child(row)->text(QAccessible::Name);
}

enum class Reader { Hears, HasReadEveryItem };

// Del on the last item, `presses` times.
double deletion(TFmine& window, int links, int presses, Reader reader = Reader::Hears)
{
    fill(window, links);
    if (reader == Reader::HasReadEveryItem)
        readEveryItem(window.UrlList);
    QList<double> times;
    for (int press = 0; press < presses; ++press) {
        times.append(seconds([&] {
            QTest::keyClick(window.UrlList, Qt::Key_Delete);
            settle(window.UrlList);
        }));
    }
    if (window.UrlList->count() != links - presses)
        std::printf("!! Del removed %d items, not %d\n", links - window.UrlList->count(), presses);
    return median(times);
}

// Del held down: one press after another, as the key repeats.
double heldDeletion(TFmine& window, int links, int presses, Reader reader = Reader::Hears)
{
    fill(window, links);
    if (reader == Reader::HasReadEveryItem)
        readEveryItem(window.UrlList);
    return seconds([&] {
        for (int press = 0; press < presses; ++press) {
            QTest::keyClick(window.UrlList, Qt::Key_Delete);
            QCoreApplication::processEvents();
        }
        settle(window.UrlList);
    });
}

double addition(TFmine& window, int links, int adds)
{
    fill(window, links);
    QElapsedTimer clock;
    ModalAnswerer answerer([&](QWidget* box) {
        auto* field = box->findChild<QLineEdit*>();
        field->setText(QStringLiteral("http://example.ru/added.jpg"));
        clock.start();
        QTest::keyClick(field, Qt::Key_Return);
    });
    QList<double> times;
    for (int add = 0; add < adds; ++add) {
        window.N5->trigger();
        settle(window.UrlList);
        times.append(clock.nsecsElapsed() / 1e9);
    }
    if (window.UrlList->count() != links + adds)
        std::printf("!! %d links were added, not %d\n", window.UrlList->count() - links, adds);
    return median(times);
}

// The standard delegate, its rows as high as the window's.
class StandardRows : public QStyledItemDelegate
{
public:
    StandardRows(int height, QObject* parent) : QStyledItemDelegate(parent), m_height(height) {}
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        return {QStyledItemDelegate::sizeHint(option, index).width(), m_height};
    }

private:
    int m_height;
};

// The first paint of the rows after an import of a gallery page of `links`
// thumbnails, as the import leaves the window: the focus in the address
// field, the list empty and painted until the links come. The median of
// passes taken in turn with the list's own delegate and with the standard
// one: {own, standard}.
std::pair<double, double> firstPaint(TFmine& window, int links, int passes)
{
    links::LinkBlock block;
    block.utf8 = true;
    for (int i = 0; i < links; ++i)
        block.appendUtf8(
            QStringLiteral("/gallery/2018/photo%1.jpg").arg(i, 6, 10, QChar(u'0')).toUtf8());
    LinkList* list = window.UrlList;
    QAbstractItemDelegate* own = list->itemDelegate();
    list->clear();
    list->addItem(QStringLiteral("/gallery/2018/photo000000.jpg"));
    settle(list);
    StandardRows standard(list->visualItemRect(0).height(), nullptr);
    window.URLEdit->setFocus();
    QList<double> ownTimes, standardTimes;
    for (int pass = 0; pass < 2 * passes; ++pass) {
        const bool standardPass = pass % 2 == 1;
        list->setItemDelegate(standardPass ? static_cast<QAbstractItemDelegate*>(&standard) : own);
        list->clear();
        settle(list);
        list->addLinks(block);
        (standardPass ? standardTimes : ownTimes).append(seconds([&] {
            list->viewport()->repaint();
        }));
        settle(list);
    }
    list->setItemDelegate(own);
    return {median(ownTimes), median(standardTimes)};
}

// The cost at 4k links, then at 400k.
void compare(const char* name, const std::function<double(int)>& cost)
{
    const double small = cost(4'000);
    const double large = cost(400'000);
    std::printf("%s at 400k / at 4k: %.2f (goal <= 3)   %.3f ms against %.3f ms\n", name,
                large / small, large * 1e3, small * 1e3);
}

} // namespace

int main(int argc, char** argv)
{
    prepareBenchEnvironment();
    Application::prepare();
    Application application(argc, argv);
    TFmine window;
    window.show();
    QCoreApplication::processEvents();
    constexpr int kPresses = 200, kAdds = 50;
    const auto del = [&](int links) { return deletion(window, links, kPresses); };
    const auto add = [&](int links) { return addition(window, links, kAdds); };
    const auto [ownPaint, standardPaint] = firstPaint(window, 100'000, 50);
    std::printf("first paint of the rows after 100k links came in, the list's delegate / the "
                "standard one: %.2f (goal <= 0.33)   %.3f ms against %.3f ms\n",
                ownPaint / standardPaint, ownPaint * 1e3, standardPaint * 1e3);
    // Qt's accessibility is on only where its bridge has a bus to talk to,
    // and then from the start.
    if (!QAccessible::isActive()) {
        compare("Del", del);
        compare("added link", add);
        std::printf("no accessibility bus here: the figures with a screen reader are measured "
                    "on one\n");
        return 0;
    }
    std::printf("a screen reader through the accessibility bus:\n");
    compare("Del with a screen reader", del);
    compare("added link with a screen reader", add);
    std::printf("Del held for %d presses with a screen reader, 400k links: %.1f ms\n", kPresses,
                heldDeletion(window, 400'000, kPresses) * 1e3);
    compare("Del, every item read before",
            [&](int links) { return deletion(window, links, 20, Reader::HasReadEveryItem); });
    std::printf("Del held for 20 presses, every item of 400k read before: %.1f ms\n",
                heldDeletion(window, 400'000, 20, Reader::HasReadEveryItem) * 1e3);
    return 0;
}
