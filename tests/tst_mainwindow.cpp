/*
 * Qt Test suite that drives the program's main window TFmine and its About, HTML code and preview
 * windows through clicks, keys and menu actions, then checks geometry, tab order, texts,
 * accessibility, dialogs and imports. initTestCase points the program folder at one temporary
 * directory for the whole run and starts one local HTTP server; cleanup deletes params.ini after
 * every test so settings rows never leak into later windows. Most tests build a fresh, active
 * window through makeWindow and own it for their duration. ModalAnswerer objects sit in the way of
 * modal boxes: tests either compare their recorded texts or pass a callback that receives each
 * modal window and closes it. The server's request counter lets a test prove that a key caused no
 * network traffic.
 */
#include "About.h"
#include "Dialogs.h"
#include "DialogsForTests.h"
#include "HttpFixture.h"
#include "LinkList.h"
#include "Memo.h"
#include "PageImport.h"
#include "PictureDownload.h"
#include "ProgramFolder.h"
#include "ProgramIcon.h"
#include "RichEdit.h"
#include "ScreenPlacement.h"
#include "TestSupport.h"
#include "UKOD.h"
#include "UOpen.h"
#include "Umine.h"
#include "WebImage.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QBuffer>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFontDatabase>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QScreen>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QTextEdit>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <algorithm>
#include <atomic>
#include <map>
#include <numeric>

// QtTest runs initTestCase once, then each private slot as a test, calling cleanup after each one;
// a slot ending in _data supplies the rows of the slot with the same name without it.
class TestMainWindow : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void settings_data();
    void settings();
    void controlsStandWhereTheLayoutPutsThem();
    void anchorsFollowResizing();
    void tabOrder();
    void menus();
    void deleteKeyActsInTheListOnly();
    void exitClosesTheWindow();
    void aboutWindow();
    void otherWindowsAtStartUp();
    void captionsAreNotCut();
    void labelsHaveTheLayoutsSizes();
    void qtsOwnTextsAreRussian();
    void shiftF10OpensTheListMenuAtTheCurrentItem();
    void placement_data();
    void placement();
    void windowsStayOnTheScreen();
    void controlsHaveAccessibleNames();
    void viewerDrawsAtTheScreensResolution();
    void failedImportIsSaidInPlainWords_data();
    void failedImportIsSaidInPlainWords();
    void boxesHaveRoomForTheirCaptions_data();
    void boxesHaveRoomForTheirCaptions();
    void delWalksDown_data();
    void delWalksDown();
    void enterInTheAddressFieldRunsExecute_data();
    void enterInTheAddressFieldRunsExecute();
    void enterElsewhereRunsNothing_data();
    void enterElsewhereRunsNothing();
    void enterWithAModifierPressesNoButton_data();
    void enterWithAModifierPressesNoButton();
    void saveDialogFallsBackToTheHomeFolder_data();
    void saveDialogFallsBackToTheHomeFolder();

private:
    // Returns a shown main window that has become active; the caller owns it, so every test gets a
    // new window that is destroyed when the test returns.
    std::unique_ptr<TFmine> makeWindow();
    // Serves as the program folder for the whole run and is removed together with the test object.
    QTemporaryDir m_folder;
    // Every request the server below has had.
    std::atomic<int> m_requests{0};
    // Shared by all tests and started once in initTestCase, after its routes are set; tests that
    // need other content start a server of their own.
    TestServer m_server;
};

void TestMainWindow::initTestCase()
{
    // Without the temporary folder, nothing below has a place to write, so the whole run stops
    // here.
    QVERIFY(m_folder.isValid());
    // From here on ProgramFolder::file resolves inside the temporary folder, which is where
    // settings() writes params.ini and cleanup deletes it.
    ProgramFolder::setPathForTests(m_folder.path());
    auto& routes = m_server.routes();
    // Runs before route matching on each request; returning Unhandled lets routing go on, so the
    // handler only counts. The counter is atomic because httplib calls handlers on its own worker
    // threads.
    routes.set_pre_routing_handler([this](const httplib::Request&, httplib::Response&) {
        ++m_requests;
        return httplib::Server::HandlerResponse::Unhandled;
    });
    routes.Get("/gallery", [](const httplib::Request&, httplib::Response& response) {
        // Two tags in the default markers (start Url=" and end "), so an import of this page is
        // expected to yield exactly /p/1.jpg and /p/2.jpg, in that order.
        response.set_content("<i Url=\"/p/1.jpg\"> <i Url=\"/p/2.jpg\">", "text/html");
    });
    // Only the status is set, with no body; failedImportIsSaidInPlainWords expects the box to
    // report it as 404 Not Found.
    routes.Get("/missing",
               [](const httplib::Request&, httplib::Response& response) { response.status = 404; });
    m_server.start();
}

void TestMainWindow::cleanup()
{
    // Removing a missing file just returns false, so tests that never wrote params.ini pass
    // through here unharmed.
    QFile::remove(ProgramFolder::file(QStringLiteral("params.ini")));
}

std::unique_ptr<TFmine> TestMainWindow::makeWindow()
{
    auto window = std::make_unique<TFmine>();
    // The list's model is checked before the window is shown and before any test adds items to it.
    checkModel(window->UrlList->model());
    window->show();
    window->activateWindow();
    // Keys and focus need the active window: without it the test has failed,
    // whatever it goes on to check.
    if (!QTest::qWaitForWindowActive(window.get()))
        QTest::qFail("the main window did not become active", __FILE__, __LINE__);
    return window;
}

void TestMainWindow::settings_data()
{
    QTest::addColumn<QByteArray>("file"); // empty: no params.ini at all
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("end");
    QTest::addColumn<QString>("portal");
    // Without a file, the window must fall back to Url=" as start marker, a lone quote as end
    // marker, and the example portal.
    QTest::newRow("no file") << QByteArray() << "Url=\""
                             << "\""
                             << "http://portal.example";
    // CRLF line endings and values equal to the defaults give the same result as no file.
    QTest::newRow("defaults stated")
        << QByteArray("[param]\r\nstart=Url=\"\r\nend=\"\r\n") << "Url=\""
        << "\""
        << "http://portal.example";
    // A file that sets only start leaves end and portal at their defaults.
    QTest::newRow("start only") << QByteArray("[param]\nstart=src=\"\n") << "src=\""
                                << "\""
                                << "http://portal.example";
    // Section and key names are matched regardless of case, an empty START gives an empty start
    // marker, the quotes around '>' are dropped so end becomes >, and portal replaces the default.
    QTest::newRow("empty start, capital names, portal")
        << QByteArray("[PARAM]\nSTART=\nEnd='>'\nportal=http://photo.example\n") << ""
        << ">"
        << "http://photo.example";
}

void TestMainWindow::settings()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, start);
    QFETCH(QString, end);
    QFETCH(QString, portal);
    // An empty byte array writes nothing; since cleanup removed the previous row's file, the
    // window then sees no params.ini at all.
    if (!file.isEmpty()) {
        QFile ini(ProgramFolder::file(QStringLiteral("params.ini")));
        QVERIFY(ini.open(QIODevice::WriteOnly));
        ini.write(file);
    }
    // Created before the window so that any box shown while the window is being constructed would
    // be recorded, and the final compare demands there was none.
    ModalAnswerer answerer;
    // Never shown: its construction alone must read params.ini into the globals searchStart,
    // searchEnd and PortalBase compared below.
    TFmine window;
    QCOMPARE(searchStart, start);
    QCOMPARE(searchEnd, end);
    QCOMPARE(PortalBase, portal);
    QCOMPARE(answerer.texts, QStringList()); // start-up is silent
}

void TestMainWindow::controlsStandWhereTheLayoutPutsThem()
{
    auto w = makeWindow();
    QCOMPARE(w->windowTitle(), QStringLiteral("Генератор альбомов KESTRAVO"));
    // All the positions below are in the central widget's coordinates, so its size is checked
    // first.
    QCOMPARE(w->centralWidget()->size(), QSize(614, 527));
    const QList<std::pair<QWidget*, QRect>> places = {
        {w->wi, {415, 49, 191, 215}},           {w->Button1, {533, 18, 75, 25}},
        {w->URLEdit, {8, 22, 519, 21}},         {w->UrlList, {8, 49, 384, 196}},
        {w->RadioButton1, {8, 251, 128, 17}},   {w->RadioButton2, {140, 251, 113, 17}},
        {w->RadioButton3, {251, 251, 147, 17}}, {w->RichEdit1, {0, 293, 598, 195}},
        {w->Button2, {531, 494, 75, 25}},       {w->Просмотреть, {450, 494, 75, 25}},
    };
    // Each control's exact pixel rectangle, not just its order or alignment.
    for (const auto& [widget, rect] : places)
        QCOMPARE(widget->geometry(), rect);
    QCOMPARE(w->Label1->pos(), QPoint(8, 274));
    QCOMPARE(w->Label2->pos(), QPoint(17, 3));
    QCOMPARE(w->Label1->text(), QStringLiteral("Текст анонса"));
    QCOMPARE(w->Label2->text(), QStringLiteral("Изображения"));
    QCOMPARE(w->Button1->text(), QStringLiteral("Выполнить"));
    QCOMPARE(w->Button2->text(), QStringLiteral("Собрать"));
    QCOMPARE(w->Просмотреть->text(), QStringLiteral("Просмотреть"));
    QCOMPARE(w->RadioButton1->text(), QStringLiteral("Текстовые ссылки"));
    QCOMPARE(w->RadioButton2->text(), QStringLiteral("Изображения"));
    QCOMPARE(w->RadioButton3->text(), QStringLiteral("Первое изображение"));
    QVERIFY(w->RadioButton1->isChecked());
    QVERIFY(!w->RadioButton2->isChecked() && !w->RadioButton3->isChecked());
    QCOMPARE(w->RichEdit1->toPlainText(), QStringLiteral("RichEdit1"));
    QCOMPARE(w->URLEdit->text(), QString());
    QCOMPARE(w->UrlList->count(), 0);
    QCOMPARE(w->UrlList->selectionMode(), QAbstractItemView::ExtendedSelection);
    // Adding b before a and finding b still in row 0 shows the list keeps insertion order.
    w->UrlList->addItem(QStringLiteral("b"));
    w->UrlList->addItem(QStringLiteral("a"));
    QCOMPARE(w->UrlList->text(0), QStringLiteral("b")); // unsorted
    // Rows are 13 pixels high, the size the layout was made for.
    QCOMPARE(w->UrlList->visualItemRect(0).height(), 13);

    // Clicked rather than set programmatically, so the group's exclusivity is exercised the way a
    // user reaches it.
    w->RadioButton3->click();
    QVERIFY(!w->RadioButton1->isChecked() && w->RadioButton3->isChecked());
}

void TestMainWindow::anchorsFollowResizing()
{
    auto w = makeWindow();
    const QList<QWidget*> controls = {w->wi,        w->Button1,     w->URLEdit,     w->UrlList,
                                      w->RichEdit1, w->Button2,     w->Просмотреть, w->Label1,
                                      w->Label2,    w->RadioButton1};
    QList<QRect> before;
    for (QWidget* control : controls)
        before.append(control->geometry());
    // A shown window is resized through the window system, so the new size arrives later;
    // QTRY_COMPARE below polls until the central widget has grown by the same 100 pixels each way.
    w->resize(w->width() + 100, w->height() + 100);
    QTRY_COMPARE(w->centralWidget()->size(), QSize(714, 627));
    // Each expected rectangle is derived from the one recorded before: right-anchored controls
    // shift by 100, stretching ones grow by 100, and bottom-right buttons shift by 100 in both
    // directions.
    const QList<QRect> after = {
        before[0].translated(100, 0),       // wi moves right
        before[1].translated(100, 0),       // Button1 moves right
        before[2].adjusted(0, 0, 100, 0),   // URLEdit widens
        before[3].adjusted(0, 0, 100, 0),   // UrlList widens
        before[4].adjusted(0, 0, 100, 100), // RichEdit1 widens and grows
        before[5].translated(100, 100),     // Button2 moves right and down
        before[6].translated(100, 100),     // Просмотреть moves right and down
        before[7],
        before[8],
        before[9], // left-top controls stay
    };
    for (int i = 0; i < controls.size(); ++i)
        QCOMPARE(controls[i]->geometry(), after[i]);
}

void TestMainWindow::tabOrder()
{
    auto w = makeWindow();
    w->Button1->setFocus();
    // Starting from Button1, Tab must visit these in turn and come back to Button1; among the
    // radio buttons only RadioButton1 is a stop, being the checked one.
    const QList<QWidget*> order = {w->URLEdit, w->UrlList,     w->RadioButton1, w->RichEdit1,
                                   w->Button2, w->Просмотреть, w->Button1};
    for (QWidget* expected : order) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), expected);
    }
    // Only the selected radio button is a stop of the Tab key.
    w->RadioButton2->setChecked(true);
    w->UrlList->setFocus();
    QTest::keyClick(w->UrlList, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), w->RadioButton2);
    // The picture viewer and the label must never take focus, so Tab cannot land on them.
    for (QWidget* control : {static_cast<QWidget*>(w->wi), static_cast<QWidget*>(w->Label1)})
        QCOMPARE(control->focusPolicy(), Qt::NoFocus);
}

void TestMainWindow::menus()
{
    auto w = makeWindow();
    const QList<QAction*> bar = w->MainMenu1->actions();
    // Exactly two entries on the bar: the submenu N1 and the plain action N2.
    QCOMPARE(bar.size(), 2);
    QCOMPARE(bar[0]->menu(), w->N1);
    QCOMPARE(w->N1->title(), QStringLiteral("Меню"));
    QCOMPARE(bar[1], w->N2);
    QCOMPARE(w->N2->text(), QStringLiteral("О программе"));
    QCOMPARE(w->N1->actions(), (QList<QAction*>{w->N6, w->N7}));
    QCOMPARE(w->N6->text(), QStringLiteral("Код скрипта(Скупировать в буфер обмена)"));
    QCOMPARE(w->N7->text(), QStringLiteral("Выход"));
    // The list's context menu, in this order.
    QCOMPARE(w->PopupMenu1->actions(), (QList<QAction*>{w->N4, w->N8, w->N5}));
    QCOMPARE(w->N4->text(), QStringLiteral("Удалить строку"));
    // The Delete shortcut on N4 is what deleteKeyActsInTheListOnly checks does not take the key
    // away from the address field.
    QCOMPARE(w->N4->shortcut(), QKeySequence(Qt::Key_Delete));
    QCOMPARE(w->N8->text(), QStringLiteral("Скачать все изображения"));
    QCOMPARE(w->N5->text(), QStringLiteral("Добавить ссылку на изображение"));
}

void TestMainWindow::deleteKeyActsInTheListOnly()
{
    auto w = makeWindow();
    w->UrlList->addItems(
        {QStringLiteral("a.jpg"), QStringLiteral("b.jpg"), QStringLiteral("c.jpg")});
    w->UrlList->setCurrentRow(1);
    w->URLEdit->setText(QStringLiteral("http://x"));
    w->URLEdit->setFocus();
    w->URLEdit->setCursorPosition(0);
    QTest::keyClick(w->URLEdit, Qt::Key_Delete);
    QCOMPARE(w->URLEdit->text(), QStringLiteral("ttp://x"));
    QCOMPARE(w->UrlList->count(), 3);

    w->UrlList->setFocus();
    // The same key in the list removes the current row 1, b.jpg, leaving a.jpg and c.jpg.
    QTest::keyClick(w->UrlList, Qt::Key_Delete);
    QCOMPARE(w->UrlList->count(), 2);
    QCOMPARE(w->UrlList->text(0), QStringLiteral("a.jpg"));
    QCOMPARE(w->UrlList->text(1), QStringLiteral("c.jpg"));
}

void TestMainWindow::exitClosesTheWindow()
{
    auto w = makeWindow();
    QVERIFY(w->isVisible());
    // The window object itself stays alive, owned by the unique_ptr; only its visibility is
    // checked.
    w->N7->trigger();
    QVERIFY(!w->isVisible());
}

void TestMainWindow::aboutWindow()
{
    auto w = makeWindow();
    TAboutBox about(w.get());
    // The test reads this very object's result and visibility after triggering N2, so the global
    // must point at it; it is cleared again before about is destroyed.
    AboutBox = &about;
    QCOMPARE(about.windowTitle(), QStringLiteral("О программе"));
    QCOMPARE(about.size(), QSize(298, 213));
    // Equal minimum and maximum sizes mean the window cannot be resized.
    QCOMPARE(about.minimumSize(), about.maximumSize());
    QCOMPARE(about.ProductName->text(),
             QStringLiteral("Программа генерации слайдшоу из галереи сайтов KESTRAVO"));
    QCOMPARE(about.Version->text(), QStringLiteral("Version 1.00"));
    QVERIFY(about.Comments->text().startsWith(QStringLiteral("Автор: ")));
    QCOMPARE(about.OKButton->geometry(), QRect(111, 180, 75, 25));
    QCOMPARE(about.ProgramIcon->geometry(), QRect(8, 8, 65, 57));
    QCOMPARE(about.Panel1->geometry(), QRect(8, 8, 281, 161));
    // The panel's frame: a lowered outer bevel around a raised inner one.
    const QImage panel = about.Panel1->grab().toImage();
    // The grab is in device pixels, so at() scales each logical point by the ratio and the checks
    // hold at any screen scale.
    const qreal ratio = panel.devicePixelRatio();
    const auto at = [&](int x, int y) { return panel.pixelColor(QPoint(x, y) * ratio).rgb(); };
    const QRgb shadow = about.palette().color(QPalette::Dark).rgb();
    const QRgb light = about.palette().color(QPalette::Light).rgb();
    const int right = about.Panel1->width() - 1;
    const int bottom = about.Panel1->height() - 1;
    // Samples at 20 pixels from a corner stay clear of where the edges meet: the outer ring is
    // dark at top and left and light at right and bottom, the ring one pixel in the other way
    // round.
    QCOMPARE(at(0, 20), shadow);
    QCOMPARE(at(20, 0), shadow);
    QCOMPARE(at(right, 20), light);
    QCOMPARE(at(20, bottom), light);
    QCOMPARE(at(1, 20), light);
    QCOMPARE(at(20, 1), light);
    QCOMPARE(at(right - 1, 20), shadow);
    QCOMPARE(at(20, bottom - 1), shadow);
    QVERIFY(about.OKButton->isDefault());
    const QImage picture = ProgramIcon::smallPicture();
    QCOMPARE(picture.size(), QSize(32, 32));
    // A 32 by 32 picture with more than one and at most 16 colours.
    QVERIFY(picture.colorCount() > 1 && picture.colorCount() <= 16);
    // The application icon must offer every one of these four sizes.
    for (int size : {16, 32, 48, 256})
        QVERIFY(QApplication::windowIcon().availableSizes().contains(QSize(size, size)));

    // Esc leaves it open; Enter closes it with OK. It stands in the middle
    // of the screen.
    int result = -1;
    QStringList seen;
    QPoint centre;
    w->move(0, 0); // away from the middle, where it starts
    // N2 does not return until the box closes, so this timer fires inside the box's own event
    // loop; the 50 ms give the box time to appear.
    QTimer::singleShot(50, &about, [&] {
        centre = about.frameGeometry().center();
        // Esc would normally reject a QDialog; here the box must stay open, as the recorded "open
        // after Esc" shows.
        QTest::keyClick(&about, Qt::Key_Escape);
        seen.append(about.isVisible() ? QStringLiteral("open after Esc")
                                      : QStringLiteral("closed by Esc"));
        // Return presses the default OKButton, which closes the box as Accepted and lets the
        // trigger below return.
        QTest::keyClick(&about, Qt::Key_Return);
    });
    w->N2->trigger();
    result = about.result();
    QCOMPARE(seen, QStringList{QStringLiteral("open after Esc")});
    // Up to 8 pixels of Manhattan distance from the centre of the available area, enough for
    // rounding of odd sizes and the frame.
    QVERIFY((centre - w->screen()->availableGeometry().center()).manhattanLength() <= 8);
    QCOMPARE(result, int(QDialog::Accepted));
    QVERIFY(!about.isVisible());

    // The same instance again, closed by its close box this time.
    QTimer::singleShot(50, &about, [&] { about.close(); });
    w->N2->trigger();
    QVERIFY(!about.isVisible());
    AboutBox = nullptr;
}

void TestMainWindow::otherWindowsAtStartUp()
{
    auto w = makeWindow();
    TFKod kod(w.get());
    QCOMPARE(kod.windowTitle(), QStringLiteral("HTML код"));
    QCOMPARE(kod.size(), QSize(620, 428));
    QCOMPARE(kod.Memo1->geometry(), QRect(8, 8, 602, 377));
    QCOMPARE(kod.Button1->geometry(), QRect(535, 391, 75, 25));
    QCOMPARE(kod.Button1->text(), QStringLiteral("Скопировать"));
    // Built but not shown: both windows must start hidden.
    QVERIFY(!kod.isVisible());

    TАOpen preview(w.get());
    QCOMPARE(preview.windowTitle(), QStringLiteral("Просмотр"));
    QCOMPARE(preview.size(), QSize(549, 448));
    QCOMPARE(preview.Button1->text(), QStringLiteral("Закрыть"));
    QCOMPARE(preview.Button1->geometry(), QRect(461, 415, 75, 25));
    QCOMPARE(preview.WebBrowser1->geometry(), QRect(8, 8, 533, 399));
    // The web engine loads about:blank asynchronously and can be slow to start, hence the polling
    // with a 20 second limit.
    QTRY_COMPARE_WITH_TIMEOUT(preview.WebBrowser1->url(), QUrl(QStringLiteral("about:blank")),
                              20'000);
    QVERIFY(!preview.isVisible());
}

void TestMainWindow::captionsAreNotCut()
{
    auto w = makeWindow();
    TAboutBox about(w.get());
    TFKod kod(w.get());
    TАOpen preview(w.get());
    for (QWidget* window : {static_cast<QWidget*>(w.get()), static_cast<QWidget*>(&about),
                            static_cast<QWidget*>(&kod), static_cast<QWidget*>(&preview)}) {
        // Each window is shown so isVisible filters out only controls that are really hidden, and
        // it is hidden again before the next window is checked.
        window->show();
        for (QAbstractButton* button : window->findChildren<QAbstractButton*>()) {
            if (!button->isVisible())
                continue;
            // The option is built as the button paints itself, so subElementRect returns the room
            // the style leaves for its text; for a radio button that is the area beside the
            // indicator.
            QStyleOptionButton option;
            option.initFrom(button);
            option.text = button->text();
            const bool radio = qobject_cast<QRadioButton*>(button);
            const QRect room = button->style()->subElementRect(
                radio ? QStyle::SE_RadioButtonContents : QStyle::SE_PushButtonContents, &option,
                button);
            // The caption's width in the button's own font must fit in that room, or the style
            // would cut it.
            QVERIFY2(button->fontMetrics().horizontalAdvance(button->text()) <= room.width(),
                     qPrintable(button->text()));
        }
        for (QLabel* label : window->findChildren<QLabel*>()) {
            if (label->text().isEmpty() || !label->isVisible())
                continue;
            // A word-wrapped label needs the height its text takes at the current width; any other
            // label needs its whole sizeHint in both directions.
            const QSize needed = label->wordWrap()
                                     ? QSize(label->width(), label->heightForWidth(label->width()))
                                     : label->sizeHint();
            QVERIFY2(needed.width() <= label->width() && needed.height() <= label->height(),
                     qPrintable(label->text()));
        }
        window->hide();
    }
}

void TestMainWindow::labelsHaveTheLayoutsSizes()
{
    // Drawn in the fonts the layout was made for, or in their metric twins.
    auto w = makeWindow();
    TAboutBox about(w.get());
#ifdef Q_OS_WIN
    // Windows keeps MS Sans Serif as a bitmap font (sserife.fon), which the
    // font database of Qt's offscreen platform does not read: the About
    // window takes Tahoma, as wherever MS Sans Serif is missing, and its
    // version is two pixels wider in it.
    const QString aboutFamily = QStringLiteral("Tahoma");
    const int versionWidth = 61;
#else
    const QString aboutFamily = QStringLiteral("MS Sans Serif");
    const int versionWidth = 59;
#endif
    // The main window uses Tahoma on every platform; only the About window's family depends on the
    // system.
    QCOMPARE(w->font().family(), QStringLiteral("Tahoma"));
    QCOMPARE(about.font().family(), aboutFamily);
    const QList<std::pair<QLabel*, QSize>> sizes = {
        {w->Label1, {67, 13}},
        {w->Label2, {68, 13}},
        {about.Version, {versionWidth, 13}},
        {about.Comments, {107, 13}},
    };
    // On a mismatch the message shows the label's text and actual size.
    for (const auto& [label, size] : sizes)
        QVERIFY2(label->size() == size, qPrintable(QStringLiteral("%1: %2 x %3")
                                                       .arg(label->text())
                                                       .arg(label->width())
                                                       .arg(label->height())));
}

namespace
{

// Any unaccented Latin letter; a visible text containing one counts as untranslated.
const QRegularExpression kLatin(QStringLiteral("[A-Za-z]"));

// A window's title and the texts of its labels and buttons that hold a Latin
// letter.
QStringList latinTexts(const QWidget* window)
{
    // The title is always taken, visible or not, while labels and buttons count only when visible;
    // filter keeps only the texts in which kLatin matches, so an empty result means every text is
    // Russian.
    QStringList texts{window->windowTitle()};
    for (const QLabel* label : window->findChildren<QLabel*>()) {
        if (label->isVisible())
            texts.append(label->text());
    }
    for (const QAbstractButton* button : window->findChildren<QAbstractButton*>()) {
        if (button->isVisible())
            texts.append(button->text());
    }
    return texts.filter(kLatin);
}

} // namespace

void TestMainWindow::qtsOwnTextsAreRussian()
{
    auto w = makeWindow();
    QStringList latin;
    bool answered = false;
    // Every modal window that appears adds its Latin texts, and a dialog is rejected so the
    // triggered command returns.
    ModalAnswerer answerer([&](QWidget* window) {
        answered = true;
        latin += latinTexts(window);
        if (auto* dialog = qobject_cast<QDialog*>(window))
            dialog->reject();
    });
    // The input box of "Добавить ссылку на изображение", then the save dialog.
    w->N5->trigger();
    // The flag is reset between commands, so each of them must show a window of its own.
    QVERIFY(answered);
    answered = false;
    w->N8->trigger();
    QVERIFY(answered);
    QVERIFY2(latin.isEmpty(), qPrintable(latin.join(QStringLiteral(" | "))));
    // The editors' context menus.
    for (QWidget* editor :
         {static_cast<QWidget*>(w->URLEdit), static_cast<QWidget*>(w->RichEdit1)}) {
        // createStandardContextMenu returns a new menu that the caller owns; the unique_ptr
        // deletes it at the end of each pass.
        std::unique_ptr<QMenu> menu;
        if (auto* line = qobject_cast<QLineEdit*>(editor))
            menu.reset(line->createStandardContextMenu());
        else
            menu.reset(static_cast<QTextEdit*>(editor)->createStandardContextMenu());
        // The key after the tab is "Ctrl+Z" in every language.
        for (const QAction* action : menu->actions()) {
            // Only the part before the tab is checked, so shortcut text is not counted as
            // untranslated.
            const QString caption = action->text().section(u'\t', 0, 0);
            QVERIFY2(!caption.contains(kLatin), qPrintable(caption));
        }
    }
    // The browser engine's own: the preview's actions and context menu.
    TАOpen preview(w.get());
    QWebEnginePage* page = preview.WebBrowser1->page();
    // Three exact translations first, then the sweep over every action from 0 up to
    // WebActionCount.
    QCOMPARE(page->action(QWebEnginePage::Back)->text(), QStringLiteral("Назад"));
    QCOMPARE(page->action(QWebEnginePage::Forward)->text(), QStringLiteral("Вперёд"));
    QCOMPARE(page->action(QWebEnginePage::Copy)->text(), QStringLiteral("Копировать"));
    for (int action = 0; action < QWebEnginePage::WebActionCount; ++action) {
        const QString text = page->action(QWebEnginePage::WebAction(action))->text();
        QVERIFY2(!text.contains(kLatin), qPrintable(text));
    }
}

void TestMainWindow::shiftF10OpensTheListMenuAtTheCurrentItem()
{
    auto w = makeWindow();
    w->UrlList->addItems({QStringLiteral("a.jpg"), QStringLiteral("b.jpg"), QStringLiteral("c.jpg"),
                          QStringLiteral("d.jpg")});
    w->UrlList->setCurrentRow(2);
    w->UrlList->setFocus();
    QWidget* shown = nullptr;
    QPoint shownAt;
    // The menu's own loop blocks the key click below, so a timer polling every 10 ms records the
    // popup and its position and closes it, which lets the key click return.
    QTimer poll;
    connect(&poll, &QTimer::timeout, &poll, [&] {
        if (QWidget* popup = QApplication::activePopupWidget()) {
            shown = popup;
            shownAt = popup->pos();
            popup->close();
        }
    });
    poll.start(10);
    QTest::keyClick(w->UrlList, Qt::Key_F10, Qt::ShiftModifier);
    // shown stays null until the timer has seen a popup; up to 5 seconds are allowed.
    QTRY_VERIFY_WITH_TIMEOUT(shown, 5000);
    QCOMPARE(shown, w->PopupMenu1);
    const QRect item = w->UrlList->visualItemRect(2);
    // The popup's position is global, so the item's rectangle is mapped from the viewport to the
    // screen before comparing.
    const QRect itemOnScreen(w->UrlList->viewport()->mapToGlobal(item.topLeft()), item.size());
    // The menu must open within 4 pixels of the current item, row 2, not at the mouse pointer.
    QVERIFY2(itemOnScreen.adjusted(-4, -4, 4, 4).contains(shownAt),
             qPrintable(QStringLiteral("%1,%2").arg(shownAt.x()).arg(shownAt.y())));
}

void TestMainWindow::placement_data()
{
    QTest::addColumn<QSize>("frame");
    QTest::addColumn<QRect>("area");
    QTest::addColumn<QPoint>("topLeft");
    const QRect screen(0, 30, 1280, 994); // a panel at the top
    // Fits in both directions: x = (1280 - 600) / 2 = 340 and y = 30 + (994 - 400) / 2 = 327.
    QTest::newRow("fits: centred") << QSize(600, 400) << screen << QPoint(340, 327);
    // Height 1100 exceeds 994, so the top edge goes to the area's top, 30, while the width still
    // fits and is centred: (1280 - 1228) / 2 = 26.
    QTest::newRow("too tall: top first") << QSize(1228, 1100) << screen << QPoint(26, 30);
    // Too wide, so x is the area's left edge, 0, while the height is centred at 327 as in the
    // first row.
    QTest::newRow("too wide: left first") << QSize(1400, 400) << screen << QPoint(0, 327);
    QTest::newRow("too large: top-left corner") << QSize(1400, 1100) << screen << QPoint(0, 30);
    // An exact fit leaves no margin: the area's own top-left corner.
    QTest::newRow("exactly the area") << QSize(1280, 994) << screen << QPoint(0, 30);
    // Offsets count from the screen's own origin: 1280 + (800 - 200) / 2 = 1580 and (600 - 100) /
    // 2 = 250.
    QTest::newRow("second screen")
        << QSize(200, 100) << QRect(1280, 0, 800, 600) << QPoint(1580, 250);
}

void TestMainWindow::placement()
{
    QFETCH(QSize, frame);
    QFETCH(QRect, area);
    QFETCH(QPoint, topLeft);
    // A pure calculation on sizes; no window is needed.
    QCOMPARE(placement::centredIn(frame, area), topLeft);
}

void TestMainWindow::windowsStayOnTheScreen()
{
    // At twice the scale the main window is larger than the test screen.
    const auto onScreen = [](const QWidget* window) {
        // In each direction a frame that fits must lie wholly inside the area; one that does not
        // must start exactly at the area's left or top edge, the same rule centredIn keeps.
        const QRect area = window->screen()->availableGeometry();
        const QRect frame = window->frameGeometry();
        const bool fitsAcross = frame.width() <= area.width();
        const bool fitsDown = frame.height() <= area.height();
        const bool across = fitsAcross
                                ? frame.left() >= area.left() && frame.right() <= area.right()
                                : frame.left() == area.left();
        const bool down = fitsDown ? frame.top() >= area.top() && frame.bottom() <= area.bottom()
                                   : frame.top() == area.top();
        return across && down;
    };
    auto w = makeWindow();
    QVERIFY2(onScreen(w.get()), qPrintable(QStringLiteral("%1,%2 %3x%4")
                                               .arg(w->frameGeometry().x())
                                               .arg(w->frameGeometry().y())
                                               .arg(w->frameGeometry().width())
                                               .arg(w->frameGeometry().height())));
    TAboutBox about(w.get());
    AboutBox = &about;
    bool aboutOnScreen = false;
    // Records whether the modal window was this About box and lay on the screen, then closes it so
    // N2 returns.
    ModalAnswerer answerer([&](QWidget* window) {
        aboutOnScreen = window == &about && onScreen(window);
        window->close();
    });
    w->N2->trigger();
    // Cleared before the check, since a failing QVERIFY returns at once and would leave the global
    // pointing at an object about to be destroyed.
    AboutBox = nullptr;
    QVERIFY(aboutOnScreen);
}

void TestMainWindow::controlsHaveAccessibleNames()
{
    auto w = makeWindow();
    const QList<std::pair<QWidget*, QString>> names = {
        {w->URLEdit, QStringLiteral("Адрес страницы")},
        {w->UrlList, QStringLiteral("Изображения")},
        {w->RichEdit1, QStringLiteral("Текст анонса")},
    };
    for (const auto& [control, name] : names) {
        // queryAccessibleInterface can return null, which QVERIFY catches before it is used.
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(control);
        QVERIFY(accessible);
        QCOMPARE(accessible->text(QAccessible::Name), name);
    }
    // The buddies tie each label to its control, so the labels can name them without changing what
    // is shown.
    QCOMPARE(w->Label2->buddy(), w->UrlList);
    QCOMPARE(w->Label1->buddy(), w->RichEdit1);
    // Nothing on the screen changes.
    QCOMPARE(w->Label2->text(), QStringLiteral("Изображения"));
    QCOMPARE(w->Label1->text(), QStringLiteral("Текст анонса"));
}

void TestMainWindow::viewerDrawsAtTheScreensResolution()
{
    auto w = makeWindow();
    const qreal ratio = w->wi->devicePixelRatioF();
    // Black and white columns one device pixel wide, as wide as the viewer.
    QImage columns(int(w->wi->width() * ratio), 95 * int(ratio), QImage::Format_RGB32);
    for (int x = 0; x < columns.width(); ++x) {
        QPainter(&columns).fillRect(x, 0, 1, columns.height(), x % 2 ? Qt::white : Qt::black);
    }
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    columns.save(&buffer, "PNG");
    // A server of its own serving the PNG bytes by reference; png was declared earlier, so it
    // outlives the server.
    TestServer server;
    server.routes().Get("/columns.png", [&](const httplib::Request&, httplib::Response& response) {
        response.set_content(png.toStdString(), "image/png");
    });
    server.start();
    // The spy exists before start, so a quick finished signal cannot be missed.
    QSignalSpy loads(w->pictureView, &PictureDownload::finished);
    const QString address = server.url("/columns.png");
    w->pictureView->start(address, w->wi->displaySize());
    QTRY_COMPARE_WITH_TIMEOUT(loads.size(), 1, 20'000);
    // Once loaded, the viewer's accessible name is the picture's address.
    QCOMPARE(w->wi->accessibleName(), address);
    const QImage drawn = w->wi->grab().toImage();
    // The grab comes at the widget's pixel ratio, so drawn.pixel below reads device pixels.
    QCOMPARE(drawn.devicePixelRatio(), ratio);
    // The first 40 device pixels of row 10 must alternate exactly; on failure the grey level shows
    // how far they were blurred.
    for (int x = 0; x < 40; ++x) {
        const QRgb pixel = drawn.pixel(x, 10);
        QVERIFY2(pixel == (x % 2 ? qRgb(255, 255, 255) : qRgb(0, 0, 0)),
                 qPrintable(QStringLiteral("x %1: %2").arg(x).arg(qGray(pixel))));
    }
}

void TestMainWindow::failedImportIsSaidInPlainWords_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("said"); // the box's first line, or how it starts
    QTest::addColumn<bool>("whole");
    // A server answer: the status and its reason phrase must appear in the first line.
    QTest::newRow("404") << m_server.url("/missing")
                         << "Страница не загружена: сервер ответил 404 Not Found." << true;
    // Port 1 on the loopback address is where the connection is expected to be refused, with no
    // server answer at all.
    QTest::newRow("refused connection")
        << "http://127.0.0.1:1/gallery"
        << "Страница не загружена: сервер отказал в соединении." << true;
}

void TestMainWindow::failedImportIsSaidInPlainWords()
{
    QFETCH(QString, address);
    QFETCH(QString, said);
    QFETCH(bool, whole);
    auto w = makeWindow();
    w->URLEdit->setText(address);
    ModalAnswerer answerer;
    QSignalSpy imported(w->pageImport, &PageImport::finished);
    QTest::mouseClick(w->Button1, Qt::LeftButton);
    // Waits up to 20 seconds for the import to end, failing if it never does.
    QVERIFY(imported.wait(20'000));
    QCOMPARE(w->UrlList->count(), 0);
    QCOMPARE(answerer.texts.size(), 1);
    const QStringList lines = answerer.texts[0].split(u'\n');
    // Exactly two lines: the reason, then the address that was tried.
    QCOMPARE(lines.size(), 2);
    if (whole)
        QCOMPARE(lines[0], said);
    else
        QVERIFY2(lines[0].startsWith(said), qPrintable(lines[0]));
    QCOMPARE(lines[1], QStringLiteral("Адрес: ") + address);
    // The lines the extraction reads stay out of the user's sight.
    QVERIFY2(!answerer.texts[0].contains(QStringLiteral("Ошибка")), qPrintable(answerer.texts[0]));
    QVERIFY(!answerer.texts[0].contains(QStringLiteral("HTTP/1.1")));
}

void TestMainWindow::boxesHaveRoomForTheirCaptions_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("text"); // or how it starts
    // The text and the controls need less room than the caption.
    QTest::addColumn<bool>("captionDecides");
    const QString program = QStringLiteral("Генератор альбомов KESTRAVO");
    QTest::newRow("a short text under the program's caption")
        << "Выполнить" << program << "Введите URL страницы" << true;
    // N6 with no script.txt in the program folder gives an error box under the program's caption.
    QTest::newRow("an error box") << "script copy" << program << "Не удалось открыть файл" << false;
    QTest::newRow("the link input box")
        << "add a link"
        << "Ссылка на изображение"
        << "Введите, пожалуйста, ссылку на изображение в интернете:" << false;
    // The program's captions are short; the boxes' own layer takes any.
    const QString longCaption = QStringLiteral("Заголовок окна, которому нужно много места");
    QTest::newRow("a message box with a long caption")
        << "message" << longCaption << "Готово" << true;
    // A box well narrower than the screen, also at twice the size.
    QTest::newRow("a message box with a short caption")
        << "message" << QStringLiteral("Изображения") << "Готово" << true;
    QTest::newRow("an input box with a long caption")
        << "input" << longCaption << "Ссылка:" << true;
}

void TestMainWindow::boxesHaveRoomForTheirCaptions()
{
    QFETCH(QString, command);
    QFETCH(QString, caption);
    QFETCH(QString, text);
    QFETCH(bool, captionDecides);
    auto w = makeWindow();
    int width = 0;
    QString shownCaption;
    QString shownText;
    // Reads the width, title and first label of the box and rejects it, so the command that opened
    // it returns.
    ModalAnswerer answerer([&](QWidget* box) {
        width = box->width();
        shownCaption = box->windowTitle();
        shownText = box->findChild<QLabel*>()->text();
        static_cast<QDialog*>(box)->reject();
    });
    // The same three values for a box handed over as a QMessageBox, where text() gives the message
    // itself rather than a label found by search.
    answerer.beforeClosing = [&](QMessageBox* box) {
        width = box->width();
        shownCaption = box->windowTitle();
        shownText = box->text();
        return true;
    };
    if (command == QStringLiteral("Выполнить")) {
        w->URLEdit->setText(QStringLiteral("http://a.b"));
        QTest::mouseClick(w->Button1, Qt::LeftButton);
    } else if (command == QStringLiteral("script copy")) {
        // The script file is missing here, so the box reports that the file could not be opened.
        w->N6->trigger(); // the program's folder holds no script.txt
    } else if (command == QStringLiteral("add a link")) {
        w->N5->trigger();
    } else if (command == QStringLiteral("message")) {
        Dialogs::message(w.get(), text, caption);
    } else {
        // An input box with the given caption as title and the text as prompt.
        Dialogs::inputText(w.get(), caption, text, 255);
    }
    QCOMPARE(shownCaption, caption);
    QVERIFY2(shownText.startsWith(text), qPrintable(shownText));
    // The caption in the title font and three caption buttons as wide as
    // Windows draws them; on a screen narrower than that, the screen's width.
    const int screen = w->screen()->availableGeometry().width();
    const QFontMetrics title(QFontDatabase::systemFont(QFontDatabase::TitleFont));
    // For example, with caption width C the box must be at least C + 138 pixels wide, or as wide
    // as the screen if that is less.
    const int needed = std::min(title.horizontalAdvance(caption) + 3 * 46, screen);
    QVERIFY2(width >= needed, qPrintable(QStringLiteral("%1 < %2").arg(width).arg(needed)));
    // Boxes under the default caption are also never narrower than 340 pixels, or the screen's
    // width where that is less.
    if (caption == Dialogs::kDefaultCaption)
        QVERIFY2(width >= std::min(340, screen), qPrintable(QString::number(width)));
    // Where the caption decides, the box is no wider than the caption needs:
    // in the bold title font many window managers draw, with room for the
    // window's icon, its edges and three caption buttons (32 pixels and three
    // times 46), and a few pixels more for rounding.
    if (captionDecides) {
        QFont bold = QFontDatabase::systemFont(QFontDatabase::TitleFont);
        bold.setBold(true);
        // The upper bound is the bold caption's width plus 138 plus 32, capped at the screen's
        // width; the box may exceed it by at most 4 pixels.
        const int room =
            std::min(QFontMetrics(bold).horizontalAdvance(caption) + 3 * 46 + 32, screen);
        QVERIFY2(width <= room + 4, qPrintable(QStringLiteral("%1 > %2").arg(width).arg(room)));
    }
}

void TestMainWindow::delWalksDown_data()
{
    QTest::addColumn<int>("count");         // items "0", "1", ...
    QTest::addColumn<int>("top");           // the row the view shows first
    QTest::addColumn<QList<int>>("clicks"); // the first plain, the others with Ctrl
    QTest::addColumn<int>("dels");
    QTest::addColumn<QList<int>>("left"); // the items left, by their first rows
    QTest::addColumn<int>("current");     // and the row then current and selected
    // Deleting row 1 of 0 to 4 leaves 0, 2, 3, 4, and the current row stays 1, which now holds
    // item 2: Delete walks down to the next item.
    QTest::newRow("2nd of 5") << 5 << 0 << QList<int>{1} << 1 << QList<int>{0, 2, 3, 4} << 1;
    QTest::newRow("2nd of 5, twice") << 5 << 0 << QList<int>{1} << 2 << QList<int>{0, 3, 4} << 1;
    // With no item after the last one, the current row moves back to the new last row, 3.
    QTest::newRow("last of 5") << 5 << 0 << QList<int>{4} << 1 << QList<int>{0, 1, 2, 3} << 3;
    QTest::newRow("last of 5, twice") << 5 << 0 << QList<int>{4} << 2 << QList<int>{0, 1, 2} << 2;
    // Three Deletes from row 0 remove items 0, 1 and 2; row 0 then holds item 3.
    QTest::newRow("first of 5, three times")
        << 5 << 0 << QList<int>{0} << 3 << QList<int>{3, 4} << 0;
    // Deleting the only item leaves an empty list with no current row, -1, and nothing selected.
    QTest::newRow("the only item") << 1 << 0 << QList<int>{0} << 1 << QList<int>{} << -1;
    // Clicks select items 0, 2 and 3 with 3 current; one Delete removes only the current item 3,
    // and row 3 then holds item 4 and is the only one selected.
    QTest::newRow("current among selected items")
        << 5 << 0 << QList<int>{0, 2, 3} << 1 << QList<int>{0, 1, 2, 4} << 3;
    // With 50 items and row 10 at the top of the view, deleting it must keep row 10 current and
    // leave the scroll position where it was.
    QList<int> all(50);
    std::iota(all.begin(), all.end(), 0);
    QList<int> withoutTen = all;
    withoutTen.removeAt(10);
    QTest::newRow("the view's top row") << 50 << 10 << QList<int>{10} << 1 << withoutTen << 10;
}

void TestMainWindow::delWalksDown()
{
    QFETCH(int, count);
    QFETCH(int, top);
    QFETCH(QList<int>, clicks);
    QFETCH(int, dels);
    QFETCH(QList<int>, left);
    QFETCH(int, current);
    auto w = makeWindow();
    LinkList* list = w->UrlList;
    QStringList items;
    for (int i = 0; i < count; ++i)
        items.append(QString::number(i));
    list->addItems(items);
    list->setFocus();
    // Scrolls so row top is the first one drawn; the point 5,1 of the viewport must then hit it.
    list->scrollTo(list->rowIndex(top), QAbstractItemView::PositionAtTop);
    QCOMPARE(list->indexAt(QPoint(5, 1)).row(), top);
    // Remembered here so the checks below can show that Delete never scrolls the view.
    const int scrolled = list->verticalScrollBar()->value();
    for (qsizetype i = 0; i < clicks.size(); ++i) {
        // Clicks at x 10 on the vertical centre of each row's rectangle: the first click sets a
        // single selection, the Ctrl clicks add to it.
        QTest::mouseClick(list->viewport(), Qt::LeftButton,
                          i == 0 ? Qt::NoModifier : Qt::ControlModifier,
                          QPoint(10, list->visualItemRect(clicks[i]).center().y()));
    }
    QCOMPARE(list->currentRow(), clicks.last());
    for (int i = 0; i < dels; ++i)
        QTest::keyClick(list, Qt::Key_Delete);
    QStringList expected;
    for (int row : left)
        expected.append(QString::number(row));
    // Right after the keys, and once the window has had its events.
    for (int pass = 0; pass < 2; ++pass) {
        QCOMPARE(list->items(), expected);
        QCOMPARE(list->currentRow(), current);
        QList<int> selected;
        for (const QModelIndex& index : list->selectionModel()->selectedRows())
            selected.append(index.row());
        // Exactly the current row is selected afterwards, even when several were before.
        QCOMPARE(selected, current < 0 ? QList<int>{} : QList<int>{current});
        QCOMPARE(list->verticalScrollBar()->value(), scrolled);
        QCoreApplication::processEvents();
    }
}

void TestMainWindow::enterInTheAddressFieldRunsExecute_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::newRow("Enter") << int(Qt::Key_Return) << int(Qt::NoModifier);
    // Keypad Enter carries KeypadModifier, which counts as no modifier, so both rows are plain
    // Enter.
    QTest::newRow("keypad Enter") << int(Qt::Key_Enter) << int(Qt::KeypadModifier);
}

void TestMainWindow::enterInTheAddressFieldRunsExecute()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    auto w = makeWindow();
    // A leftover item, which the import must replace, so the list then holds only the two links
    // from /gallery.
    w->UrlList->addItem(QStringLiteral("left from before"));
    w->URLEdit->setText(m_server.url("/gallery"));
    w->URLEdit->setFocus();
    // Enter is expected to act by clicking Button1 itself, which the spy counts.
    QSignalSpy clicks(w->Button1, &QAbstractButton::clicked);
    ModalAnswerer answerer;
    QSignalSpy imported(w->pageImport, &PageImport::finished);
    QTest::keyClick(w->URLEdit, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QCOMPARE(clicks.size(), 1); // "Выполнить" itself is pressed
    QVERIFY(imported.wait(20'000));
    QCOMPARE(w->UrlList->items(),
             (QStringList{QStringLiteral("/p/1.jpg"), QStringLiteral("/p/2.jpg")}));
    QCOMPARE(answerer.texts, QStringList());
    // The address field keeps its text after the import.
    QCOMPARE(w->URLEdit->text(), m_server.url("/gallery"));
}

void TestMainWindow::enterElsewhereRunsNothing_data()
{
    QTest::addColumn<QString>("focus");
    QTest::newRow("the list") << "list";
    QTest::newRow("a radio button") << "radio button";
    QTest::newRow("the announcement") << "announcement";
}

void TestMainWindow::enterElsewhereRunsNothing()
{
    QFETCH(QString, focus);
    auto w = makeWindow();
    w->UrlList->addItem(QStringLiteral("kept.jpg"));
    w->URLEdit->setText(m_server.url("/gallery"));
    // Cleared so the editor starts with one block; the two Enters below make three.
    w->RichEdit1->clear();
    const std::map<QString, QWidget*> widgets = {
        {QStringLiteral("list"), w->UrlList},
        {QStringLiteral("radio button"), w->RadioButton1},
        {QStringLiteral("announcement"), w->RichEdit1},
    };
    QWidget* focused = widgets.at(focus);
    focused->setFocus();
    // Reset after the window was built, so only requests caused by the keys below are counted.
    m_requests = 0;
    QSignalSpy clicks(w->Button1, &QAbstractButton::clicked);
    // Any modal window is closed at once, and none may have shown a text.
    ModalAnswerer answerer([](QWidget* modal) { modal->close(); });
    // Both forms of Enter, Return and keypad Enter, go to the focused control.
    QTest::keyClick(focused, Qt::Key_Return);
    QTest::keyClick(focused, Qt::Key_Enter, Qt::KeypadModifier);
    QCOMPARE(clicks.size(), 0);
    // The server must have had no request at all.
    QCOMPARE(m_requests.load(), 0);
    QCOMPARE(w->UrlList->items(), QStringList{QStringLiteral("kept.jpg")});
    QCOMPARE(answerer.texts, QStringList());
    // The editor takes Enter as it always has: a new paragraph.
    QCOMPARE(w->RichEdit1->document()->blockCount(),
             focus == QStringLiteral("announcement") ? 3 : 1);
}

void TestMainWindow::enterWithAModifierPressesNoButton_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<bool>("pressed");
    const int enter = Qt::Key_Return;
    const int keypadEnter = Qt::Key_Enter;
    const int keypad = Qt::KeypadModifier;
    // Only plain Enter and keypad Enter press the button; Shift, Ctrl or Alt, alone or combined
    // and on either key, must press nothing.
    QTest::newRow("Enter") << enter << int(Qt::NoModifier) << true;
    QTest::newRow("keypad Enter") << keypadEnter << keypad << true;
    QTest::newRow("Shift+Enter") << enter << int(Qt::ShiftModifier) << false;
    QTest::newRow("Ctrl+Enter") << enter << int(Qt::ControlModifier) << false;
    QTest::newRow("Alt+Enter") << enter << int(Qt::AltModifier) << false;
    QTest::newRow("Ctrl+Shift+Enter")
        << enter << int(Qt::ControlModifier | Qt::ShiftModifier) << false;
    QTest::newRow("Shift+keypad Enter") << keypadEnter << int(keypad | Qt::ShiftModifier) << false;
    QTest::newRow("Ctrl+keypad Enter") << keypadEnter << int(keypad | Qt::ControlModifier) << false;
    QTest::newRow("Alt+keypad Enter") << keypadEnter << int(keypad | Qt::AltModifier) << false;
}

void TestMainWindow::enterWithAModifierPressesNoButton()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(bool, pressed);
    auto w = makeWindow();
    // Pressed with an empty address, "Выполнить" says so in a box.
    w->Button1->setFocus();
    QSignalSpy clicks(w->Button1, &QAbstractButton::clicked);
    ModalAnswerer answerer;
    // An empty address makes a press show "Введите URL страницы", so the recorded texts confirm
    // the click count.
    QTest::keyClick(w->Button1, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QCOMPARE(clicks.size(), pressed ? 1 : 0);
    QCOMPARE(answerer.texts,
             pressed ? QStringList{QStringLiteral("Введите URL страницы")} : QStringList());
}

void TestMainWindow::saveDialogFallsBackToTheHomeFolder_data()
{
    QTest::addColumn<QString>("pictures"); // what stands where the Pictures folder would be
    QTest::addColumn<bool>("inHome");
    // What stands at the Pictures path: a folder, nothing, or a plain file.
    QTest::newRow("a Pictures folder") << "folder" << false;
    QTest::newRow("no Pictures folder") << "nothing" << true;
    QTest::newRow("a file in its place") << "file" << true;
}

void TestMainWindow::saveDialogFallsBackToTheHomeFolder()
{
    QFETCH(QString, pictures);
    QFETCH(bool, inHome);
    // A fresh temporary tree for each row, holding the home folder and a separate Pictures
    // location.
    QTemporaryDir folders;
    QVERIFY(folders.isValid());
    // The Pictures folder stands beside the home folder, not in it: a dialog
    // that went up from a missing folder would not find home by chance.
    const QString home = folders.filePath(QStringLiteral("home"));
    const QString picturesFolder = folders.filePath(QStringLiteral("elsewhere/Pictures"));
    QVERIFY(QDir().mkpath(home));
    QVERIFY(QDir().mkpath(folders.filePath(QStringLiteral("elsewhere"))));
    if (pictures == QStringLiteral("folder")) {
        QVERIFY(QDir().mkpath(picturesFolder));
    } else if (pictures == QStringLiteral("file")) {
        QFile file(picturesFolder);
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    // Points the save dialog's start folders here; the scope guard resets both to empty when the
    // test leaves, by any path, so later tests do not see this row's folders.
    Dialogs::setSaveStartFolders(picturesFolder, home);
    const auto systemFolders = qScopeGuard([] { Dialogs::setSaveStartFolders({}, {}); });
    auto w = makeWindow();
    w->UrlList->addItem(QStringLiteral("/a.jpg"));
    QString openedIn;
    // Records where a file dialog opened and closes every modal window so N8 returns.
    ModalAnswerer answerer([&](QWidget* window) {
        auto* dialog = qobject_cast<QFileDialog*>(window);
        if (dialog)
            openedIn = dialog->directory().absolutePath();
        window->close();
    });
    w->N8->trigger(); // cancelled: the next time opens where this one did
    // Home only when Pictures is missing or not a folder; otherwise the Pictures folder itself.
    QCOMPARE(openedIn, inHome ? home : picturesFolder);
}

ALBUM_TEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
