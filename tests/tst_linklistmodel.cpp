/*
 * Tests the link list's model, view and delegate with Qt Test, each data function feeding table
 * rows to the test slot of the same name through QFETCH. The model tests fill a LinkListModel with
 * pages and typed items and check the texts left after removals, block appends and out-of-range
 * calls. The view tests build a LinkList, show it and pump events so that rows are measured before
 * scroll bars and rects are read. The drawing tests compare AsciiGlyphs' placements with
 * QTextLayout's glyph runs, and the delegate's painted images with QStyledItemDelegate's, pixel
 * for pixel.
 */
#include "AsciiGlyphs.h"
#include "LinkItemDelegate.h"
#include "LinkList.h"
#include "LinkListModel.h"
#include "TestSupport.h"
#include "WindowStyle.h"

#include <QGlyphRun>
#include <QPainter>
#include <QRandomGenerator>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStyleFactory>
#include <QTextLayout>

#include <algorithm>
#include <memory>

// The list's model alone: removals at every edge of the runs of items that
// stand in one text, and rows out of range. Then the list's view at its
// edges: where each scroll hint puts a row, and the size of the items,
// measured again whenever the items change. Last, how its rows are drawn:
// the glyphs of ASCII placed as Qt's text layout places them, and every row
// the same, pixel for pixel, as the standard delegate draws it.
class TestLinkListModel : public QObject
{
    Q_OBJECT
private slots:
    void removal_data();
    void removal();
    void scrollHints_data();
    void scrollHints();
    void itemSizeIsMeasuredAtEveryChange_data();
    void itemSizeIsMeasuredAtEveryChange();
    void blocksOfUtf8AndPagesKeepOnlyTheirLinks();
    void asciiIsPlacedAsTheTextLayoutPlacesIt_data();
    void asciiIsPlacedAsTheTextLayoutPlacesIt();
    void rowsAreDrawnAsTheStandardDelegateDrawsThem_data();
    void rowsAreDrawnAsTheStandardDelegateDrawsThem();
};

namespace
{

// Two pages, a typed item between them and a page of one link:
// a0 a1 a2 | typed | b0 b1 | c0
void fill(LinkListModel& model)
{
    // Spans are an offset and a length into the text: "a0|a1|a2|" gives a0 at 0, a1 at 3 and a2 at
    // 6, each 2 long.
    model.append(QStringLiteral("a0|a1|a2|"), {{0, 2}, {3, 2}, {6, 2}});
    model.append(QStringLiteral("typed"), {{0, 5}});
    // In "<b0><b1>" each link starts just after a '<', at 1 and at 5.
    model.append(QStringLiteral("<b0><b1>"), {{1, 2}, {5, 2}});
    model.append(QStringLiteral("..c0.."), {{2, 2}});
}

} // namespace

void TestLinkListModel::removal_data()
{
    // Whether the model is cleared before any row is removed.
    QTest::addColumn<bool>("clear");
    QTest::addColumn<QList<int>>("rows"); // removed one after another
    // The texts expected to remain, in order.
    QTest::addColumn<QStringList>("left");
    const QStringList all = {QStringLiteral("a0"),    QStringLiteral("a1"), QStringLiteral("a2"),
                             QStringLiteral("typed"), QStringLiteral("b0"), QStringLiteral("b1"),
                             QStringLiteral("c0")};
    QTest::newRow("nothing") << false << QList<int>{} << all;
    QTest::newRow("first link of a page")
        << false << QList<int>{0}
        << QStringList{QStringLiteral("a1"), QStringLiteral("a2"), QStringLiteral("typed"),
                       QStringLiteral("b0"), QStringLiteral("b1"), QStringLiteral("c0")};
    QTest::newRow("last link of a page")
        << false << QList<int>{2}
        << QStringList{QStringLiteral("a0"), QStringLiteral("a1"), QStringLiteral("typed"),
                       QStringLiteral("b0"), QStringLiteral("b1"), QStringLiteral("c0")};
    // Rows renumber after each removal: the first 1 drops a1, the next 1 is then a2, and 0 is a0.
    QTest::newRow("link inside a page, then its neighbours")
        << false << QList<int>{1, 1, 0}
        << QStringList{QStringLiteral("typed"), QStringLiteral("b0"), QStringLiteral("b1"),
                       QStringLiteral("c0")};
    // Here 1 drops a1, then 0 drops a0, and the next 0 drops a2, the page's last link.
    QTest::newRow("link inside a page, then the one before it")
        << false << QList<int>{1, 0, 0}
        << QStringList{QStringLiteral("typed"), QStringLiteral("b0"), QStringLiteral("b1"),
                       QStringLiteral("c0")};
    QTest::newRow("a page of one link")
        << false << QList<int>{6}
        << QStringList{QStringLiteral("a0"),    QStringLiteral("a1"), QStringLiteral("a2"),
                       QStringLiteral("typed"), QStringLiteral("b0"), QStringLiteral("b1")};
    QTest::newRow("typed item between pages")
        << false << QList<int>{3}
        << QStringList{QStringLiteral("a0"), QStringLiteral("a1"), QStringLiteral("a2"),
                       QStringLiteral("b0"), QStringLiteral("b1"), QStringLiteral("c0")};
    // Removing the typed item makes a2 and b0 neighbours; row 2 is then a2, and after it goes, row
    // 2 is b0, so the links on both sides of the page boundary are removed.
    QTest::newRow("boundary between two pages")
        << false << QList<int>{3, 2, 2}
        << QStringList{QStringLiteral("a0"), QStringLiteral("a1"), QStringLiteral("b1"),
                       QStringLiteral("c0")};
    // The first three 4s remove b0, b1 and c0; the fourth finds only four rows left, so it is out
    // of range and changes nothing.
    QTest::newRow("a page to its last link")
        << false << QList<int>{4, 4, 4, 4}
        << QStringList{QStringLiteral("a0"), QStringLiteral("a1"), QStringLiteral("a2"),
                       QStringLiteral("typed")};
    // Seven zeros, one for each row that fill adds.
    QTest::newRow("every row from the top") << false << QList<int>(7, 0) << QStringList{};
    QTest::newRow("row before the first") << false << QList<int>{-1} << all;
    QTest::newRow("row after the last") << false << QList<int>{7} << all;
    QTest::newRow("clear") << true << QList<int>{} << QStringList{};
    // Row 0 is out of range in an empty model, so the removal fails.
    QTest::newRow("clear, then a row") << true << QList<int>{0} << QStringList{};
}

void TestLinkListModel::removal()
{
    QFETCH(bool, clear);
    QFETCH(QList<int>, rows);
    QFETCH(QStringList, left);
    LinkListModel model;
    // checkModel gets the model before any row is added.
    checkModel(&model);
    fill(model);
    if (clear)
        model.clear();
    for (int row : rows) {
        const int before = model.rowCount();
        // A fresh spy for each removal, so its count covers that one call only.
        QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
        // A removal succeeds and emits rowsRemoved exactly when the row is in range; otherwise the
        // count stays as it was.
        const bool inRange = row >= 0 && row < before;
        QCOMPARE(model.remove(row), inRange);
        QCOMPARE(removed.size(), inRange ? 1 : 0);
        QCOMPARE(model.rowCount(), inRange ? before - 1 : before);
    }
    QCOMPARE(model.texts(), left);
    QCOMPARE(model.rowCount(), left.size());
    for (int row = 0; row < left.size(); ++row) {
        QCOMPARE(model.text(row), left[row]);
        // The accessible text of a row is its plain text as well.
        QCOMPARE(model.data(model.index(row), Qt::AccessibleTextRole).toString(), left[row]);
    }
    // Rows out of range, on either side, read as a null string.
    QCOMPARE(model.text(-1), QString());
    QCOMPARE(model.text(model.rowCount()), QString());
    // Items still go in after the removals, at the end.
    model.append(QStringLiteral("new"), {{0, 3}});
    QCOMPARE(model.text(model.rowCount() - 1), QStringLiteral("new"));
    QCOMPARE(model.texts(), left + QStringList{QStringLiteral("new")});
}

namespace
{

// A list of 100 items whose viewport shows seven and a half rows, so that a
// row may stand partly in sight.
constexpr int kRows = 100;

void fillView(LinkList& list, QAbstractItemView::ScrollMode mode)
{
    checkModel(list.model());
    list.setVerticalScrollMode(mode);
    QStringList items;
    for (int i = 0; i < kRows; ++i)
        items.append(QStringLiteral("item %1").arg(i));
    list.addItems(items);
    // Shown first at a provisional size so that the rows get their measured height.
    list.resize(200, 100);
    list.show();
    QCoreApplication::processEvents();
    const int height = list.visualItemRect(0).height();
    // The frame is what the widget adds around its viewport, so the next resize sets the
    // viewport's own height.
    const int frame = list.height() - list.viewport()->height();
    // Example: rows 20 px high give a 150 px viewport, rows 0 to 6 whole and row 7 half in sight;
    // integer division rounds odd products down, so 17 px rows give 127 px.
    list.resize(200, frame + height * 15 / 2);
    QCoreApplication::processEvents();
}

} // namespace

void TestLinkListModel::scrollHints_data()
{
    // Mode and hint are stored as ints and cast back to ScrollMode and ScrollHint in the test.
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("hint");
    QTest::addColumn<int>("top"); // the row at the top of the view before
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("placed"); // "top", "bottom", "centre" or "unchanged"
    const int ensure = QAbstractItemView::EnsureVisible;
    const int atTop = QAbstractItemView::PositionAtTop;
    const int atBottom = QAbstractItemView::PositionAtBottom;
    const int atCentre = QAbstractItemView::PositionAtCenter;
    for (const auto& [mode, name] :
         {std::pair{int(QAbstractItemView::ScrollPerItem), QStringLiteral("per item")},
          std::pair{int(QAbstractItemView::ScrollPerPixel), QStringLiteral("per pixel")}}) {
        // Prefixes each row's name with the scroll mode, so both modes run every case.
        const auto row = [&name](const char* what) -> QTestData& {
            return QTest::newRow(
                qPrintable(QStringLiteral("%1, %2").arg(name, QLatin1String(what))));
        };
        row("EnsureVisible, below the view") << mode << ensure << 0 << 50 << "bottom";
        // With row 10 at the top, rows 10 to 16 are whole and row 17 is the half row at the bottom
        // edge.
        row("EnsureVisible, half in sight at the bottom") << mode << ensure << 10 << 17 << "bottom";
        row("EnsureVisible, above the view") << mode << ensure << 60 << 20 << "top";
        row("EnsureVisible, in sight") << mode << ensure << 10 << 12 << "unchanged";
        row("EnsureVisible, the last row") << mode << ensure << 0 << kRows - 1 << "bottom";
        row("PositionAtTop") << mode << atTop << 0 << 40 << "top";
        row("PositionAtTop, a row in sight") << mode << atTop << 38 << 40 << "top";
        // The last row cannot rise to the top, as the list ends below it, so it lands at the
        // bottom.
        row("PositionAtTop, the last row") << mode << atTop << 0 << kRows - 1 << "bottom";
        row("PositionAtBottom") << mode << atBottom << 0 << 40 << "bottom";
        row("PositionAtBottom, a row in sight") << mode << atBottom << 38 << 40 << "bottom";
        // Row 0 cannot sit lower than the top of the view.
        row("PositionAtBottom, the first row") << mode << atBottom << 50 << 0 << "top";
        row("PositionAtCenter") << mode << atCentre << 0 << 40 << "centre";
        row("PositionAtCenter, the first row") << mode << atCentre << 50 << 0 << "top";
        row("PositionAtCenter, the last row") << mode << atCentre << 0 << kRows - 1 << "bottom";
    }
}

void TestLinkListModel::scrollHints()
{
    QFETCH(int, mode);
    QFETCH(int, hint);
    QFETCH(int, top);
    QFETCH(int, row);
    QFETCH(QString, placed);
    LinkList list;
    fillView(list, QAbstractItemView::ScrollMode(mode));
    // Sets the starting position, then checks it by the row under the viewport's top left corner.
    list.scrollTo(list.rowIndex(top), QAbstractItemView::PositionAtTop);
    QCOMPARE(list.indexAt(QPoint(5, 0)).row(), top);
    // Kept for the unchanged case, which compares the scroll bar value.
    const int before = list.verticalScrollBar()->value();

    list.scrollTo(list.rowIndex(row), QAbstractItemView::ScrollHint(hint));
    const QRect item = list.visualItemRect(row);
    const QRect area = list.viewport()->rect();
    const QString where = QStringLiteral("item at %1 to %2 in a view %3 px high, rows %4 px")
                              .arg(item.top())
                              .arg(item.bottom())
                              .arg(area.height())
                              .arg(item.height());
    // Whatever the hint, the row ends wholly in sight.
    QVERIFY2(item.top() >= 0 && item.bottom() <= area.bottom(), qPrintable(where));
    if (placed == QStringLiteral("top")) {
        QVERIFY2(item.top() == 0, qPrintable(where));
    } else if (placed == QStringLiteral("bottom")) {
        // The last row wholly in sight; scrolled per pixel, at the very edge.
        const int room = mode == QAbstractItemView::ScrollPerItem ? item.height() : 1;
        QVERIFY2(area.bottom() - item.bottom() < room, qPrintable(where));
    } else if (placed == QStringLiteral("centre")) {
        // Scrolled per item, the nearest whole row; per pixel, to the pixel.
        const int off = qAbs(item.center().y() - area.center().y());
        // Scrolling per item can centre a row only to within half a row; QRect centres are whole
        // pixels, so per pixel one pixel of slack remains.
        const int room = mode == QAbstractItemView::ScrollPerItem ? item.height() / 2 : 1;
        QVERIFY2(off <= room, qPrintable(where));
    } else {
        QCOMPARE(list.verticalScrollBar()->value(), before);
    }
    // The view draws and hits the row where it says it stands.
    QCOMPARE(list.indexAt(item.center()).row(), row);
}

void TestLinkListModel::itemSizeIsMeasuredAtEveryChange_data()
{
    QTest::addColumn<QStringList>("before");
    QTest::addColumn<QString>("change");
    QTest::addColumn<QStringList>("after");
    const QString longItem =
        QStringLiteral("/gallery/") + QString(120, u'x') + QStringLiteral(".jpg");
    const QStringList shortItems = {QStringLiteral("a.jpg"), QStringLiteral("b.jpg")};
    QTest::newRow("a long item added")
        << shortItems << "add item"
        << QStringList{QStringLiteral("a.jpg"), QStringLiteral("b.jpg"), longItem};
    QTest::newRow("items ending in a long one")
        << shortItems << "add items"
        << QStringList{QStringLiteral("a.jpg"), QStringLiteral("b.jpg"), QStringLiteral("c.jpg"),
                       longItem};
    QTest::newRow("a page's links ending in a long one")
        << shortItems << "add links"
        << QStringList{QStringLiteral("a.jpg"), QStringLiteral("b.jpg"), QStringLiteral("c.jpg"),
                       longItem};
    QTest::newRow("the long last item removed")
        << QStringList{QStringLiteral("a.jpg"), QStringLiteral("b.jpg"), longItem}
        << "remove the last" << shortItems;
    QTest::newRow("the long last item deleted as Del does")
        << QStringList{QStringLiteral("a.jpg"), QStringLiteral("b.jpg"), longItem}
        << "delete the last" << shortItems;
    QTest::newRow("a short item after a long one")
        << QStringList{QStringLiteral("a.jpg"), longItem} << "add item"
        << QStringList{QStringLiteral("a.jpg"), longItem, QStringLiteral("c.jpg")};
    QTest::newRow("cleared, then a short item")
        << QStringList{QStringLiteral("a.jpg"), longItem} << "clear, add item"
        << QStringList{QStringLiteral("c.jpg")};
    // Not the items: the font they are drawn in.
    QTest::newRow("a larger font")
        << QStringList{QStringLiteral("a.jpg"), longItem} << "larger font"
        << QStringList{QStringLiteral("a.jpg"), longItem};
}

void TestLinkListModel::itemSizeIsMeasuredAtEveryChange()
{
    QFETCH(QStringList, before);
    QFETCH(QString, change);
    QFETCH(QStringList, after);
    // Every item has the size of the last one: the scroll ranges a list of
    // the final items has from the start are the ones to reach.
    const bool largerFont = change == QStringLiteral("larger font");
    QFont font = QApplication::font();
    // Twice the application's point size, used only by the larger font case.
    font.setPointSize(font.pointSize() * 2);
    // The reference gets the final items in one go; its scroll ranges are what the changed list
    // must match.
    LinkList reference;
    if (largerFont)
        reference.setFont(font);
    reference.addItems(after);
    reference.resize(200, 100);
    reference.show();
    QCoreApplication::processEvents();
    const int range = reference.horizontalScrollBar()->maximum();
    const int rows = reference.verticalScrollBar()->maximum();
    // A check on the reference itself: it has a horizontal range exactly when the last item is
    // wider than the 200 px list.
    const bool wide = reference.fontMetrics().horizontalAdvance(after.last()) > 200;
    QCOMPARE(range > 0, wide);

    LinkList list;
    checkModel(list.model());
    list.addItems(before);
    list.resize(200, 100);
    list.show();
    QCoreApplication::processEvents(); // the items of before have been measured
    // The last row of before, taken before the change alters the count.
    const int last = list.count() - 1;
    if (change == QStringLiteral("add item")) {
        list.addItem(after.last());
    } else if (change == QStringLiteral("add items")) {
        list.addItems(after.mid(before.size()));
    } else if (change == QStringLiteral("add links")) {
        QString page;
        QList<links::LinkSpan> spans;
        // Each link becomes <i Url="link"> on its own line, its span starting after the 8
        // characters of the opening; for c.jpg then the 133-character long item, the spans are {8,
        // 5} and {24, 133}.
        for (const QString& link : after.mid(before.size())) {
            page += QStringLiteral("<i Url=\"");
            spans.append({page.size(), link.size()});
            page += link + QStringLiteral("\">\n");
        }
        list.addLinks(links::blockOf(page, spans));
    } else if (change == QStringLiteral("remove the last")) {
        list.removeRow(last);
    } else if (change == QStringLiteral("delete the last")) {
        // Removes the row as the Del key does, selecting the next one.
        list.removeRowAndSelectNext(last);
    } else if (largerFont) {
        list.setFont(font);
    } else {
        // The clear case: the list is emptied, then only the last item of after is added.
        list.clear();
        list.addItem(after.last());
    }
    // The change must leave exactly the expected items before the sizes are compared.
    QCOMPARE(list.items(), after);
    // At once, before the view has had any event (a font reaches it as one),
    // and later.
    for (int pass = largerFont ? 1 : 0; pass < 2; ++pass) {
        if (pass == 1)
            QCoreApplication::processEvents();
        // Both ranges must equal the reference's, which holds only if the item size was measured
        // again after the change.
        QCOMPARE(list.horizontalScrollBar()->maximum(), range);
        QCOMPARE(list.verticalScrollBar()->maximum(), rows);
    }
}

// A page's links are copied out: the model shares nothing with the page. A
// block of UTF-8 links shows every script as it came, among other items.
void TestLinkListModel::blocksOfUtf8AndPagesKeepOnlyTheirLinks()
{
    LinkListModel model;
    checkModel(&model);
    // Spans count UTF-16 units: the first link starts after the 10 characters of <img Url=" and is
    // 11 long; the second starts at 34 and is 8 long.
    QString page = QStringLiteral("<img Url=\"/фото/1.jpg\"> <img Url=\"/p/2.JPG\">");
    // Detached means the page's data has a single owner; still detached after append shows the
    // model kept no shared reference to it.
    page.detach();
    QVERIFY(page.isDetached());
    model.append(page, {{10, 11}, {34, 8}});
    QVERIFY(page.isDetached());

    links::LinkBlock block;
    // The block is marked as UTF-8 and each link is appended as its bytes.
    block.utf8 = true;
    for (const char* link : {"/альбом/а.jpg", "/写真/😀.jpeg", "/p/3.jpg"})
        block.appendUtf8(link);
    model.append(block);
    model.append(QStringLiteral("typed"), {{0, 5}});
    const QStringList all{QStringLiteral("/фото/1.jpg"),   QStringLiteral("/p/2.JPG"),
                          QStringLiteral("/альбом/а.jpg"), QStringLiteral("/写真/😀.jpeg"),
                          QStringLiteral("/p/3.jpg"),      QStringLiteral("typed")};
    // Links of the page, of the block and the typed item come back in the order they went in; the
    // emoji is a surrogate pair in UTF-16 and must arrive whole.
    QCOMPARE(model.texts(), all);
    // Removing the emoji link from inside the block moves the block's next link up to row 3.
    QVERIFY(model.remove(3));
    QCOMPARE(model.text(3), QStringLiteral("/p/3.jpg"));
    QCOMPARE(model.data(model.index(2), Qt::DisplayRole).toString(),
             QStringLiteral("/альбом/а.jpg"));
    QCOMPARE(model.texts(), QStringList(all).mid(0, 3) + all.mid(4));
}

namespace
{

// The program's window font, and the platform's.
void addListFonts()
{
    QTest::addColumn<QFont>("font");
    // The program's window font at 8 points, built by the window style's helper.
    QTest::newRow("the window's font") << windowFont(QStringLiteral("Tahoma"), 8);
    QTest::newRow("the platform's font") << QApplication::font();
}

// Laid out as an item view lays out an item's text.
void layOutAsAnItem(QTextLayout& layout)
{
    QTextOption option;
    // ManualWrap keeps the whole text on one line however long it is, and a fixed left-to-right
    // direction stops the direction being taken from the text.
    option.setWrapMode(QTextOption::ManualWrap);
    option.setTextDirection(Qt::LeftToRight);
    layout.setTextOption(option);
    layout.beginLayout();
    // A single line with no width set; its glyph runs are what the placements are compared with.
    layout.createLine();
    layout.endLayout();
}

} // namespace

void TestLinkListModel::asciiIsPlacedAsTheTextLayoutPlacesIt_data()
{
    addListFonts();
    // A bold, larger font and an italic one widen the fonts tried beyond the two list fonts.
    QFont large = windowFont(QStringLiteral("Tahoma"), 14);
    large.setBold(true);
    QTest::newRow("the window's font, bold and larger") << large;
    QFont italic = QApplication::font();
    italic.setItalic(true);
    QTest::newRow("the platform's font, italic") << italic;
}

void TestLinkListModel::asciiIsPlacedAsTheTextLayoutPlacesIt()
{
    QFETCH(QFont, font);
    // The glyph table is built once for the font and used for every text.
    const AsciiGlyphs glyphs(font);
    // Links as pages hold them, pairs that kern and ligatures, what is no
    // printable ASCII, and printable ASCII at random.
    QStringList texts = {QStringLiteral("/gallery/2018/photo000123.jpg"),
                         QStringLiteral("http://AVATAR.To/Wy.jpg"),
                         QStringLiteral("/profile/file_final.jpg"),
                         QStringLiteral(" spaces  inside and around "),
                         QStringLiteral("/фото/1.jpg"),
                         QStringLiteral("tab\there"),
                         QStringLiteral("x")};
    // A fixed seed gives the same texts on every run.
    QRandomGenerator random(2018);
    for (int i = 0; i < 2000; ++i) {
        QString text;
        // 1 to 40 characters, each from 0x20 to 0x7e, since bounded excludes its upper bound.
        for (int length = 1 + random.bounded(40); length > 0; --length)
            text += QChar(char16_t(0x20 + random.bounded(0x7f - 0x20)));
        texts.append(text);
    }
    // The font's raw font maps each character to a glyph of its own, without shaping, for the
    // check on refused texts.
    const QRawFont own = QRawFont::fromFont(font);
    qsizetype placed = 0;
    for (const QString& text : texts) {
        QTextLayout layout(text, font);
        layOutAsAnItem(layout);
        const QList<QGlyphRun> runs = layout.glyphRuns();
        AsciiGlyphs::Glyphs indexes;
        AsciiGlyphs::Positions positions;
        // A width far beyond any of these texts, so a refusal here is down to the text and not its
        // width.
        if (!glyphs.place(text, 1'000'000, &indexes, &positions)) {
            // Left to the layout only where it draws no glyph of the font's
            // own for each character.
            const bool ascii = std::all_of(text.cbegin(), text.cend(), [](QChar c) {
                return c.unicode() >= 0x20 && c.unicode() < 0x7f;
            });
            // Passes if the text has a character outside printable ASCII, the layout made more
            // than one run, or its glyphs differ from the plain one-per-character lookup, as with
            // a ligature.
            QVERIFY2(!ascii || runs.size() != 1 ||
                         runs.first().glyphIndexes() != own.glyphIndexesForString(text),
                     qPrintable(text));
            continue;
        }
        ++placed;
        QCOMPARE(runs.size(), 1);
        // The same raw font as the layout's run, so the glyph indexes refer to the same font.
        QCOMPARE(runs.first().rawFont(), glyphs.rawFont());
        QCOMPARE(QList<quint32>(indexes.cbegin(), indexes.cend()), runs.first().glyphIndexes());
        const QTextLine line = layout.lineAt(0);
        QList<QPointF> onTheLine;
        // place gives positions from the top of the line; adding the ascent moves them to the
        // baseline, where glyph runs put them.
        for (const QPointF& position : positions)
            onTheLine.append(position + QPointF(0, glyphs.ascent()));
        QCOMPARE(onTheLine, runs.first().positions());
        QCOMPARE(glyphs.ascent(), line.ascent());
        // The line height equals the laid-out line's bounding height, rounded to whole pixels.
        QCOMPARE(glyphs.lineHeight(), layout.boundingRect().size().toSize().height());
        // Never said to fit where the item would elide it.
        const int narrower = qCeil(line.naturalTextWidth()) - 1;
        QVERIFY2(!glyphs.place(text, narrower, &indexes, &positions), qPrintable(text));
    }
    // More than nine in ten of the 2007 texts must be placed, so placed must exceed 1806.
    QVERIFY2(placed > texts.size() * 9 / 10, qPrintable(QString::number(placed)));
}

namespace
{

// Exposes the protected initViewItemOption so the test builds the same option the list gives its
// delegate.
class ShownList : public LinkList
{
public:
    using LinkList::initViewItemOption;
};

// Exposes paintAsciiRow so the quick path can be called on its own and its result read.
class QuickRows : public LinkItemDelegate
{
public:
    using LinkItemDelegate::paintAsciiRow;
};

} // namespace

void TestLinkListModel::rowsAreDrawnAsTheStandardDelegateDrawsThem_data()
{
    QTest::addColumn<QFont>("font");
    // Flags added to the option's state after the list has set it.
    QTest::addColumn<int>("added");   // state flags
    // Flags cleared from that state afterwards.
    QTest::addColumn<int>("removed"); // state flags
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<bool>("quick"); // whether the rows of plain links are drawn the quick way
    const QFont fonts[] = {windowFont(QStringLiteral("Tahoma"), 8), QApplication::font()};
    const char* names[] = {"window's font", "platform's font"};
    const int selected = QStyle::State_Selected;
    const int active = QStyle::State_Active;
    for (int i = 0; i < 2; ++i) {
        const QFont& font = fonts[i];
        const auto row = [&](const char* state) -> QTestData& {
            return QTest::newRow(qPrintable(
                QStringLiteral("%1, %2").arg(QLatin1String(state), QLatin1String(names[i]))));
        };
        row("plain") << font << active << 0 << true << true;
        row("selected") << font << (selected | active) << 0 << true << true;
        // An inactive window is modelled by clearing State_Active from the list's state.
        row("the window inactive") << font << 0 << active << true << true;
        row("selected, the window inactive") << font << selected << active << true << true;
        // The disabled window is set on the list itself, not through the flags.
        row("the window disabled") << font << active << 0 << false << true;
        row("selected, the window disabled") << font << (selected | active) << 0 << false << true;
        row("under the mouse") << font << int(QStyle::State_MouseOver | active) << 0 << true
                               << true;
        // The focused current item is never expected to take the quick way, whatever its text.
        row("the current item, focused")
            << font << int(QStyle::State_HasFocus | selected | active) << 0 << true << false;
    }
}

// Each row drawn by the list's delegate and by the standard one into an
// image of its own, at two pixel ratios and three heights: the delegate's
// own, the main window's 13 pixels, and lower than the line, so that the
// glyphs are cut at the row's edges.
void TestLinkListModel::rowsAreDrawnAsTheStandardDelegateDrawsThem()
{
    QFETCH(QFont, font);
    QFETCH(int, added);
    QFETCH(int, removed);
    QFETCH(bool, enabled);
    QFETCH(bool, quick);
    // Quick rows must take the quick path, Standard rows must not, and Either rows are checked
    // only for their pixels.
    enum Way { Quick, Standard, Either };
    const QList<std::pair<QString, Way>> items = {
        {QStringLiteral("/gallery/2018/photo000123.jpg"), Quick},
        {QStringLiteral("http://AVATAR.To/Wy.jpg"), Quick},
        {QStringLiteral("{|}~ !\"#$%&'()*+,-./:;<=>?@[\\]^_`"), Quick},
        {QStringLiteral("/profile/file.jpg"), Either}, // a ligature in many fonts
        {QStringLiteral("/фото/1.jpg"), Standard},
        {QStringLiteral("/gallery/") + QString(80, u'x') + QStringLiteral(".jpg"), Standard},
    };
    // Both delegates draw through the same style on every platform; declared before the list, the
    // style outlives it.
    const std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
    ShownList list;
    list.setStyle(fusion.get());
    list.setFont(font);
    // Each group of colours its own text colours, so that a row drawn in
    // another group's shows.
    QPalette palette = list.palette();
    palette.setColor(QPalette::Inactive, QPalette::Text, Qt::darkGreen);
    palette.setColor(QPalette::Inactive, QPalette::HighlightedText, Qt::yellow);
    palette.setColor(QPalette::Disabled, QPalette::HighlightedText, Qt::cyan);
    list.setPalette(palette);
    for (const auto& item : items)
        list.addItem(item.first);
    list.resize(320, 200);
    list.show();
    QVERIFY(QTest::qWaitForWindowExposed(&list));
    QCoreApplication::processEvents(); // the glyphs' table is made after the first paint
    // Disabling the list switches the options it makes to the disabled state and colour group.
    list.setEnabled(enabled);
    QuickRows delegate;
    QStyledItemDelegate standard;
    constexpr int kWidth = 280; // the long link does not fit
    for (qsizetype row = 0; row < items.size(); ++row) {
        const QModelIndex index = list.rowIndex(int(row));
        // 0 stands for the standard delegate's size hint; 8 px is lower than a line of text.
        for (int height : {0, 13, 8}) {
            for (qreal ratio : {1.0, 2.0}) {
                QStyleOptionViewItem option;
                list.initViewItemOption(&option);
                // Adds the row's flags and then clears the removed ones, so a flag in both ends up
                // cleared.
                option.state = (option.state | QStyle::State(added)) & ~QStyle::State(removed);
                const int rowHeight =
                    height > 0 ? height : standard.sizeHint(option, index).height();
                // The row sits in the middle third of an image three rows high, with 10 px spare
                // at the right, so anything drawn outside its rect shows as a difference.
                option.rect = QRect(0, rowHeight, kWidth, rowHeight);
                QImage blank(QSize(kWidth + 10, rowHeight * 3) * ratio,
                             QImage::Format_ARGB32_Premultiplied);
                blank.setDevicePixelRatio(ratio);
                blank.fill(Qt::white);
                // The copies share the blank data until painted, when QImage detaches them, so
                // blank stays white for the last check.
                QImage drawn = blank;
                QImage expected = blank;
                QImage tried = blank;
                bool quickly = false;
                {
                    QPainter painter(&drawn);
                    delegate.paint(&painter, option, index);
                    QPainter standardPainter(&expected);
                    standard.paint(&standardPainter, option, index);
                    QPainter quickPainter(&tried);
                    quickly = delegate.paintAsciiRow(&quickPainter, option, index);
                }
                const QString where = QStringLiteral("%1, %2 px high, pixel ratio %3")
                                          .arg(items[row].first)
                                          .arg(rowHeight)
                                          .arg(ratio);
                // The list's delegate, by whichever path it takes, draws exactly what the standard
                // delegate draws.
                QVERIFY2(drawn == expected, qPrintable(where));
                // Rows that may or may not form a ligature are left out of the path check.
                if (items[row].second != Either)
                    QVERIFY2(quickly == (quick && items[row].second == Quick), qPrintable(where));
                // A quick path that declines the row must have drawn nothing at all.
                if (!quickly)
                    QVERIFY2(tried == blank, qPrintable(where));
            }
        }
    }
}

ALBUM_TEST_MAIN(TestLinkListModel)
#include "tst_linklistmodel.moc"
