/*
 * Drives the announcement commands end to end on the real browser engine and the real clipboard:
 * the clipboard-to-HTML conversion, the Assemble and Preview fills with the windows they open, the
 * memo's exact keeping of line breaks, editor behaviour and the script copy. initTestCase starts a
 * loopback portal that records each path it is asked for, installs an application-wide filter that
 * counts closings of fill windows, and builds the program's windows. Most tests press a button
 * through pressFill and inspect the opened window from a ModalAnswerer callback before closing it.
 * Slot order matters: the first slot is the process's first engine page.
 */
#include "AnnouncementFill.h"
#include "ClipboardConverter.h"
#include "CommandStatus.h"
#include "ErrorReport.h"
#include "HttpFixture.h"
#include "LinkList.h"
#include "Memo.h"
#include "ProgramFolder.h"
#include "ProgramWindows.h"
#include "RichEdit.h"
#include "TestSupport.h"
#include "UKOD.h"
#include "UOpen.h"
#include "Umine.h"
#include "UmineForTests.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QFile>
#include <QLineEdit>
#include <QMimeData>
#include <QPlatformSurfaceEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextEdit>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineView>
#include <QWindow>

#include <map>
#include <mutex>

namespace
{

// Both the HTML and the plain text derived from it are set, so a reader of either format gets the
// same content; the clipboard takes ownership of the QMimeData.
void putHtmlOnClipboard(const QString& html)
{
    auto* data = new QMimeData;
    data->setHtml(html);
    data->setText(QTextDocumentFragment::fromHtml(html).toPlainText());
    QGuiApplication::clipboard()->setMimeData(data);
}

// Compares converted HTML by its visible text only; trimming lets a result that holds only empty
// markup compare equal to an empty string.
QString plainTextOf(const QString& html)
{
    return QTextDocumentFragment::fromHtml(html).toPlainText().trimmed();
}

// What a script of ours finds in a page, waited for.
QVariant evaluate(QWebEnginePage* page, const QString& script)
{
    // The script runs in ApplicationWorld, apart from the page's own scripts. The event loop spins
    // until the callback fires; after 10 s it gives up with an invalid QVariant, so a stuck page
    // fails the caller's check instead of hanging the run.
    QVariant value;
    bool arrived = false;
    page->runJavaScript(script, QWebEngineScript::ApplicationWorld, [&](const QVariant& v) {
        value = v;
        arrived = true;
    });
    if (!QTest::qWaitFor([&] { return arrived; }, 10'000))
        return {};
    return value;
}

// Counts the closings of the windows a fill opens: the HTML code window and
// the previews.
class FillWindows : public QObject
{
public:
    // Only ever grows. Callers take a snapshot of it before pressing a button and then wait until
    // it exceeds that snapshot.
    int closed = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Hide is counted because it arrives however the window is dismissed. The filter sits on
        // qApp, so it sees the events of every object, including windows made by a later start.
        if (event->type() == QEvent::Hide &&
            (qobject_cast<TFKod*>(watched) || qobject_cast<TАOpen*>(watched)))
            ++closed;
        return false;
    }
};

// Created in initTestCase and deleted in cleanupTestCase; it is a file-level pointer because free
// helpers such as pressFill read it.
FillWindows* fillWindows = nullptr;

// Presses the button of a fill and waits until the fill has ended and, when
// it opened a window, until the test has answered and closed it. Returns
// whether all that came in time; the fill's result goes to `result`.
bool pressFill(QAbstractButton* button, AnnouncementFill::Result* result = nullptr)
{
    // The spy exists before the click, so a fill that has already finished by the time the click
    // returns is still caught by the isEmpty check.
    QSignalSpy fills(Fmine->memoFill, &AnnouncementFill::finished);
    // A snapshot, so a window closed during an earlier test cannot satisfy the wait below.
    const int closed = fillWindows->closed;
    QTest::mouseClick(button, Qt::LeftButton);
    if (fills.isEmpty() && !fills.wait(120'000))
        return false;
    const auto ended = fills[0][0].value<AnnouncementFill::Result>();
    if (result)
        *result = ended;
    // A cancelled or failed fill opens no window, so only a Done fill also has to see a new
    // closing. For example, if closed was 4, the fill window's Hide makes it 5 and the wait ends.
    return ended.status != CommandStatus::Done ||
           QTest::qWaitFor([closed] { return fillWindows->closed > closed; }, 120'000);
}

// The conversion of what the clipboard holds, waited for; the page it made
// is gone by then.
ClipboardConverter::Result convert(int readyLimitMs = ClipboardConverter::kReadyLimitMs,
                                   int scriptLimitMs = PageScript::kScriptLimitMs,
                                   int pasteMsPerMi = ClipboardConverter::kPasteMsPerMi)
{
    // The converter lives in this frame. The check below expects it to have no child objects left
    // once it has finished, which is how a leftover page would show.
    ClipboardConverter converter;
    QSignalSpy done(&converter, &ClipboardConverter::finished);
    converter.start(readyLimitMs, scriptLimitMs, pasteMsPerMi);
    // Preset as a failure, so a conversion that never reports comes back as "no answer".
    ClipboardConverter::Result result{CommandStatus::Failed, {}, QStringLiteral("no answer")};
    if (done.isEmpty() && !done.wait(120'000))
        return result;
    result = done[0][0].value<ClipboardConverter::Result>();
    // A converter that reported success but still holds a child object counts as a failure, and
    // that failure replaces the result.
    if (!QTest::qWaitFor([&converter] { return converter.findChildren<QObject*>().isEmpty(); }))
        result = {CommandStatus::Failed, {}, QStringLiteral("the page was left")};
    return result;
}

} // namespace

// Assemble, Preview and the rich-text conversion on the real browser engine
// and the real clipboard; the script copy.
class TestComposition : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void firstBlankPageWaitsForTheEngineToStart();
    void startUpPaintsTheWindowBeforeTheBrowser();
    void firstFillKeepsTheMainWindow_data();
    void firstFillKeepsTheMainWindow();
    void fillWindowOpensOnceTheFillHasEnded_data();
    void fillWindowOpensOnceTheFillHasEnded();
    void conversion_data();
    void conversion();
    void conversionsAreIndependent();
    void conversionGivesUpAfterItsLimit();
    void pasteWaitGrowsWithTheClipboard();
    void longAnnouncementsAssemble();
    void assembleFillsTheMemo();
    void copyKeepsTheMemoTextExactly();
    void commandsWaitForAFill();
    void enterPressesTheFocusedButton_data();
    void enterPressesTheFocusedButton();
    void memoHoldsTheFillExactlyAndUndoStopsThere();
    void memoEditsOfAFillDoNotGrowWithTheList();
    void emptyAnnouncementPastesNothing();
    void memoEditsChangeOnlyWhatTheyTouch_data();
    void memoEditsChangeOnlyWhatTheyTouch();
    void previewShowsTheMemoText();
    void largePreviewShowsInFull();
    void previewHidesEmptyLightboxAnchors();
    void previewLooksUpNoNameOffTheMachine();
    void typedFormattingReachesTheHtml();
    void pastedFormattingIsKept();
    void undoAndRedo();
    void editorContextMenu();
    void escapedErrorsAreReported();
    void scriptCopy_data();
    void scriptCopy();
    void missingScriptIsReported();
    void escEndsAFill_data();
    void escEndsAFill();
    void closingDuringAFillEndsTheProgram_data();
    void closingDuringAFillEndsTheProgram();

private:
    // Presses "Собрать" or "Просмотреть" with a long announcement, and runs
    // `during` once the fill waits for the browser; what opened afterwards.
    QStringList fillWith(bool preview, const std::function<void()>& during, bool runProgram);
    // Makes the program's windows as the program does when it starts.
    void startProgram();

    // Becomes the program folder, so any script.txt that tests write goes there and is removed
    // with the directory.
    QTemporaryDir m_folder;
    // The portal the previews' relative links lead to, on loopback; it
    // notes every path asked for.
    TestServer m_portal;
    // Appended to from the server's thread and read from the test thread; m_portalMutex guards it
    // on both sides.
    QStringList m_portalPaths;
    std::mutex m_portalMutex;
    // Owns the current start's windows; reset() destroys them before a new set is made.
    std::unique_ptr<ProgramWindows> m_windows;
    // The main window of the current start, refreshed by startProgram; it is not owned here.
    TFmine* m_window = nullptr;
};

void TestComposition::initTestCase()
{
    // Every GET is recorded and answered 404: tests only need to know which paths the engine asked
    // for, not the pictures themselves.
    m_portal.routes().Get(".*",
                          [this](const httplib::Request& request, httplib::Response& response) {
                              const std::lock_guard<std::mutex> lock(m_portalMutex);
                              m_portalPaths.append(QString::fromStdString(request.path));
                              response.status = 404;
                          });
    m_portal.start();
    fillWindows = new FillWindows;
    // Installed on qApp rather than on a window, so windows recreated by startProgram are counted
    // too.
    qApp->installEventFilter(fillWindows);
    QVERIFY(m_folder.isValid());
    // Set before startProgram, so ProgramFolder::file resolves into the temporary folder for the
    // windows and for every test.
    ProgramFolder::setPathForTests(m_folder.path());
    startProgram();
}

void TestComposition::cleanupTestCase()
{
    m_windows.reset();
    delete fillWindows;
}

void TestComposition::startProgram()
{
    m_windows.reset(); // the windows of one start at a time: they share the globals
    m_windows = std::make_unique<ProgramWindows>();
    m_window = m_windows->mainWindow();
    PortalBase = m_portal.url("");
    // The tester stays attached for as long as this start's list model lives, so every test's list
    // edits are checked.
    checkModel(m_window->UrlList->model());
    // Replaces the window's date piece with a fixed value, so the assembled output does not depend
    // on the current day.
    TFmineForTests::setDatePiece(*m_window, [] { return QStringLiteral("05.03.2018"); });
}

// Must stay the first slot: QTest runs slots in declaration order, and only the process's first
// engine page includes the engine's start-up.
void TestComposition::firstBlankPageWaitsForTheEngineToStart()
{
    // The first page this process loads: the engine starts with it, which
    // no page's own limit counts, however short.
    putHtmlOnClipboard(QStringLiteral("<b>вставлено</b>"));
    // A ready limit of 1 ms could not be met by a page that had to wait for start-up, so passing
    // shows that start-up is not counted against the limit.
    const ClipboardConverter::Result converted = convert(1);
    QVERIFY2(converted.status == CommandStatus::Done, qPrintable(converted.failure));
    QVERIFY2(converted.html.contains(QStringLiteral("<b>вставлено</b>")),
             qPrintable(converted.html));
}

void TestComposition::startUpPaintsTheWindowBeforeTheBrowser()
{
    // The program starts afresh, and "Собрать" is pressed at once.
    startProgram();
    // Notes only at the window's first Paint whether АOpen already holds a QWebEngineView; later
    // paints are ignored, so the answer reflects start-up order.
    struct FirstPaint : QObject {
        bool painted = false;
        bool browserMade = false;
        bool eventFilter(QObject*, QEvent* event) override
        {
            if (event->type() == QEvent::Paint && !painted) {
                painted = true;
                browserMade = АOpen->findChild<QWebEngineView*>() != nullptr;
            }
            return false;
        }
    } firstPaint;
    m_window->installEventFilter(&firstPaint);
    m_window->RichEdit1->setHtml(QStringLiteral("<b>Открытие</b> выставки"));
    QString shownText;
    ModalAnswerer answerer([&](QWidget* window) {
        shownText = FKod->Memo1->text();
        window->close();
    });
    QVERIFY(pressFill(m_window->Button2));
    m_window->removeEventFilter(&firstPaint);
    QVERIFY(firstPaint.painted);
    // Expected false: the main window painted before any preview browser existed.
    QVERIFY(!firstPaint.browserMade);
    QVERIFY2(shownText.contains(QStringLiteral("Открытие")), qPrintable(shownText));
    // After the paint the preview's browser is made and opens its empty page.
    QTRY_VERIFY_WITH_TIMEOUT(АOpen->WebBrowser1 &&
                                 АOpen->WebBrowser1->url() == QUrl(QStringLiteral("about:blank")) &&
                                 !АOpen->WebBrowser1->page()->isLoading(),
                             20'000);
}

// Reuses the Собрать and Просмотреть rows, so both fills are checked.
void TestComposition::firstFillKeepsTheMainWindow_data()
{
    escEndsAFill_data();
}

void TestComposition::firstFillKeepsTheMainWindow()
{
    // The first fill of a run makes the engine's first page: the main
    // window keeps its native window and its kind of surface throughout.
    QFETCH(bool, preview);
    startProgram();
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
    // Read only after the window is exposed, when its native window already exists; the checks at
    // the end compare these values.
    const WId before = m_window->winId();
    QWindow* const handle = m_window->windowHandle();
    const QSurface::SurfaceType surface = handle->surfaceType();
    // Counts SurfaceAboutToBeDestroyed events on the window handle; any count above zero means the
    // native surface was recreated during the fill.
    struct SurfaceWatch : QObject {
        int destroyed = 0;
        bool eventFilter(QObject*, QEvent* event) override
        {
            if (event->type() == QEvent::PlatformSurface &&
                static_cast<QPlatformSurfaceEvent*>(event)->surfaceEventType() ==
                    QPlatformSurfaceEvent::SurfaceAboutToBeDestroyed)
                ++destroyed;
            return false;
        }
    } watch;
    handle->installEventFilter(&watch);
    m_window->RichEdit1->setPlainText(QStringLiteral("анонс"));
    ModalAnswerer answerer([](QWidget* window) { window->close(); });
    // While the fill waits for the engine, no browser stands in the main
    // window: none would make it change its surface.
    QStringList browsersInTheWindow;
    QTimer look;
    // Polls every 5 ms, and only while the fill runs, to catch a QWebEngineView that is briefly
    // parented into the main window.
    connect(&look, &QTimer::timeout, &look, [&] {
        if (!m_window->memoFill->running())
            return;
        for (const QWidget* widget : m_window->findChildren<QWidget*>()) {
            // The widget is matched by class name, and window() == m_window leaves out views that
            // live in the separate preview window.
            if (widget->window() == m_window && widget->inherits("QWebEngineView"))
                browsersInTheWindow.append(widget->objectName());
        }
    });
    look.start(5);
    AnnouncementFill::Result fill;
    QVERIFY(pressFill(preview ? m_window->Просмотреть : m_window->Button2, &fill));
    QVERIFY(fill.status == CommandStatus::Done);
    QCOMPARE(browsersInTheWindow, QStringList());
    QCOMPARE(watch.destroyed, 0);
    QCOMPARE(m_window->windowHandle(), handle);
    QCOMPARE(m_window->winId(), before);
    QCOMPARE(handle->surfaceType(), surface);
    handle->removeEventFilter(&watch);
}

// Runs before every test: it empties the link list and checks the first layout, so tests that add
// items or pick another layout start from the same state.
void TestComposition::init()
{
    m_window->UrlList->clear();
    m_window->RadioButton1->setChecked(true);
}

void TestComposition::fillWindowOpensOnceTheFillHasEnded_data()
{
    escEndsAFill_data();
}

void TestComposition::fillWindowOpensOnceTheFillHasEnded()
{
    // The press returns while the fill waits; the window opens after the
    // fill's end has been told to everyone, outside that call.
    QFETCH(bool, preview);
    m_window->RichEdit1->setPlainText(QStringLiteral("анонс"));
    bool opened = false;
    ModalAnswerer answerer([&opened](QWidget* window) {
        opened = true;
        window->close();
    });
    // Starts true and is overwritten only by the finished handler, so if the handler never runs,
    // the final check fails.
    bool openedInsideTheEnd = true;
    QObject watch;
    // `watch` is the context object, so the lambda is disconnected when this test returns and
    // later fills do not touch the dead locals.
    connect(m_window->memoFill, &AnnouncementFill::finished, &watch,
            [&] { openedInsideTheEnd = opened || QApplication::activeModalWidget() != nullptr; });
    const int closed = fillWindows->closed;
    QTest::mouseClick(preview ? m_window->Просмотреть : m_window->Button2, Qt::LeftButton);
    // Right after the click the fill is still running and nothing is open: the click does not
    // block on the browser.
    QVERIFY(m_window->memoFill->running());
    QVERIFY(!opened);
    QTRY_VERIFY_WITH_TIMEOUT(fillWindows->closed > closed, 120'000);
    QVERIFY(opened);
    QVERIFY(!openedInsideTheEnd);
}

void TestComposition::conversion_data()
{
    QTest::addColumn<QString>("clipboardHtml");
    QTest::addColumn<QStringList>("expectedPieces");
    QTest::newRow("bold and italic")
        << "<b>Жирный</b> и <i>наклонный</i>"
        << QStringList{QStringLiteral("<b>Жирный</b>"), QStringLiteral("<i>наклонный</i>")};
    QTest::newRow("link and list")
        << "<a href=\"http://portal.example/news\">ссылка</a><ul><li>один</li><li>два</li></ul>"
        << QStringList{QStringLiteral("<a href=\"http://portal.example/news\">ссылка</a>"),
                       QStringLiteral("<li>один</li>"), QStringLiteral("<li>два</li>")};
}

void TestComposition::conversion()
{
    QFETCH(QString, clipboardHtml);
    QFETCH(QStringList, expectedPieces);
    putHtmlOnClipboard(clipboardHtml);
    const ClipboardConverter::Result converted = convert();
    QVERIFY2(converted.status == CommandStatus::Done, qPrintable(converted.failure));
    for (const QString& piece : expectedPieces)
        QVERIFY2(converted.html.contains(piece), qPrintable(converted.html));
}

// Three conversions in a row, with the clipboard changed between them. The cleared clipboard must
// give no visible text, and the third conversion must hold no trace of the first.
void TestComposition::conversionsAreIndependent()
{
    putHtmlOnClipboard(QStringLiteral("<b>first</b>"));
    QVERIFY(convert().html.contains(QStringLiteral("first")));
    QGuiApplication::clipboard()->clear();
    const ClipboardConverter::Result second = convert();
    QVERIFY(second.status == CommandStatus::Done);
    QCOMPARE(plainTextOf(second.html), QString()); // an empty clipboard pastes nothing
    putHtmlOnClipboard(QStringLiteral("<i>third</i>"));
    const QString third = convert().html;
    QVERIFY(third.contains(QStringLiteral("third")));
    QVERIFY(!third.contains(QStringLiteral("first")));
}

void TestComposition::conversionGivesUpAfterItsLimit()
{
    // Once the engine has started, the blank page has its own limit alone.
    QVERIFY(convert().status == CommandStatus::Done);
    putHtmlOnClipboard(QStringLiteral("<b>never pasted</b>"));
    const ClipboardConverter::Result converted = convert(0);
    QVERIFY(converted.status == CommandStatus::Failed);
    QCOMPARE(converted.failure, QStringLiteral("Браузер не открыл страницу для анонса"));
    QCOMPARE(converted.html, QString());
}

namespace
{

// About `bytes` of plain text in numbered lines, as a long announcement.
QString longAnnouncement(qsizetype bytes)
{
    // The loop stops once two bytes per UTF-16 unit reach `bytes`. For 1 MiB that is about 512 Ki
    // characters, going past by at most one line.
    QString text;
    for (int line = 0; text.size() * 2 < bytes; ++line)
        text +=
            QStringLiteral("Фотографии с осенней выставки в городском парке, день %1\n").arg(line);
    return text;
}

} // namespace

void TestComposition::pasteWaitGrowsWithTheClipboard()
{
    // No fixed part at all: the wait for the paste is only the part that
    // grows with the clipboard, here ten times the users' rate, room enough
    // for a loaded machine; without it the wait ends at once.
    QTextEdit editor;
    // Copying from a real QTextEdit gives the clipboard the editor's own HTML and text, about 1
    // MiB of each.
    editor.setPlainText(longAnnouncement(1 << 20));
    editor.selectAll();
    editor.copy();
    const ClipboardConverter::Result converted =
        convert(ClipboardConverter::kReadyLimitMs, 0, 10 * ClipboardConverter::kPasteMsPerMi);
    QVERIFY2(converted.status == CommandStatus::Done, qPrintable(converted.failure));
    // section(-2, -2) picks the last non-empty line, because the text ends with a newline and its
    // final section is empty; finding it shows the whole clipboard was pasted.
    QVERIFY(converted.html.contains(editor.toPlainText().section(u'\n', -2, -2)));
}

void TestComposition::longAnnouncementsAssemble()
{
    const QString text = longAnnouncement(2 << 20);
    m_window->RichEdit1->setPlainText(text);
    QString shown;
    ModalAnswerer answerer([&](QWidget* window) {
        shown = FKod->Memo1->text();
        window->close();
    });
    QVERIFY(pressFill(m_window->Button2));
    QCOMPARE(answerer.texts, QStringList()); // no error box
    // Finding both the first and the last line shows that nothing was cut at either end of a 2 MiB
    // announcement.
    QVERIFY(shown.contains(text.section(u'\n', -2, -2)));
    QVERIFY(shown.contains(text.section(u'\n', 0, 0)));
}

void TestComposition::assembleFillsTheMemo()
{
    m_window->UrlList->addItems({QStringLiteral("photo/01.jpg"), QStringLiteral("photo/02.jpg")});
    // The second layout; the memo's first line is then expected to equal RB2().
    m_window->RadioButton2->setChecked(true);
    m_window->RichEdit1->setHtml(QStringLiteral("<b>Открытие</b> выставки"));
    QString shownText;
    bool shown = false;
    ModalAnswerer answerer([&](QWidget* window) {
        // Records whether the opened window is FKod itself rather than the preview.
        shown = window == FKod;
        shownText = FKod->Memo1->text();
        FKod->close();
    });
    QVERIFY(pressFill(m_window->Button2));

    QVERIFY(shown);
    const QString markup = m_window->RB2();
    // The memo is the markup, CR LF, the fragment, CR LF. For example, a markup of 40 characters
    // in a 100-character memo gives mid(42).chopped(2), a fragment of 56 characters.
    QVERIFY(shownText.startsWith(markup + QStringLiteral("\r\n")));
    QVERIFY(shownText.endsWith(QStringLiteral("\r\n")));
    const QString fragment = shownText.mid(markup.size() + 2).chopped(2);
    QVERIFY2(fragment.contains(QStringLiteral("Открытие")), qPrintable(fragment));
    QVERIFY2(fragment.contains(QStringLiteral("выставки")), qPrintable(fragment));
    // Either a bold tag or a CSS weight counts, because the engine may write bold either way.
    QVERIFY2(QRegularExpression(QStringLiteral("<b>|font-weight: ?(700|bold)"))
                 .match(fragment)
                 .hasMatch(),
             qPrintable(fragment));
    // The announcement stays selected and on the clipboard until "Скопировать".
    QVERIFY(m_window->RichEdit1->textCursor().hasSelection());
    QCOMPARE(m_window->RichEdit1->textCursor().selectedText(), QStringLiteral("Открытие выставки"));
    QVERIFY(QGuiApplication::clipboard()->mimeData()->hasHtml());

    // A second Assemble replaces the whole memo.
    m_window->UrlList->clear();
    QVERIFY(pressFill(m_window->Button2));
    QVERIFY(FKod->Memo1->text().startsWith(QStringLiteral("\r\n")));
    QVERIFY(!FKod->Memo1->text().contains(QStringLiteral("photo/01.jpg")));
}

void TestComposition::copyKeepsTheMemoTextExactly()
{
    // Lone CRs separate the markup lines, so the copy is also checked for breaks that are neither
    // LF nor CR LF.
    const QString markup =
        QStringLiteral("<A href=\"1.jpg\">фото0</A>\r<A href=\"2.jpg\">фото1</A>\r");
    FKod->Memo1->setText(markup + QStringLiteral("\r\n<p>Анонс\nвторая</p>\r\n"));

    // The user adds a word at the end of the announcement line.
    QTextCursor cursor(FKod->Memo1->document());
    // End, then PreviousBlock, then EndOfBlock lands at the end of the last non-empty line, just
    // before the final CR LF.
    cursor.movePosition(QTextCursor::End);
    cursor.movePosition(QTextCursor::PreviousBlock);
    cursor.movePosition(QTextCursor::EndOfBlock);
    FKod->Memo1->setTextCursor(cursor);
    FKod->Memo1->setFocus();
    QTest::keyClicks(FKod->Memo1, QStringLiteral(" more"));
    FKod->Button1->click();
    QCOMPARE(QGuiApplication::clipboard()->text(),
             markup + QStringLiteral("\r\n<p>Анонс\nвторая</p> more\r\n"));
    // Only plain text is placed on the clipboard, with no HTML flavour alongside it.
    QVERIFY(!QGuiApplication::clipboard()->mimeData()->hasHtml());

    // A new line typed inside the markup is a CR LF; every other break stays.
    cursor.movePosition(QTextCursor::Start);
    cursor.movePosition(QTextCursor::EndOfBlock);
    FKod->Memo1->setTextCursor(cursor);
    // Return at the end of the first markup line inserts CR LF before that line's own lone CR,
    // which is kept.
    QTest::keyClick(FKod->Memo1, Qt::Key_Return);
    FKod->Button1->click();
    QCOMPARE(QGuiApplication::clipboard()->text(),
             QStringLiteral("<A href=\"1.jpg\">фото0</A>\r\n\r<A href=\"2.jpg\">фото1</A>\r") +
                 QStringLiteral("\r\n<p>Анонс\nвторая</p> more\r\n"));

    // Ctrl+C copies the selection with its breaks as they stand too: all of
    // it, a selection that ends right after a break, one that is a break.
    FKod->Memo1->setText(QStringLiteral("A\rB\r\nC\nD"));
    FKod->show();
    FKod->Memo1->setFocus();
    QTest::keyClick(FKod->Memo1, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(FKod->Memo1, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("A\rB\r\nC\nD"));
    // Positions count each break as one character. In "A\rB\r\nC\nD", B is at 2, its CR LF at 3, C
    // at 4, the LF at 5 and D at 6. So 2..4 copies "B\r\n", 1..2 the lone CR, and 5..7 "\nD".
    for (const auto& [begin, end, copied] :
         std::vector<std::tuple<int, int, QString>>{{2, 4, QStringLiteral("B\r\n")},
                                                    {1, 2, QStringLiteral("\r")},
                                                    {5, 7, QStringLiteral("\nD")}}) {
        cursor.setPosition(begin);
        cursor.setPosition(end, QTextCursor::KeepAnchor);
        FKod->Memo1->setTextCursor(cursor);
        QTest::keyClick(FKod->Memo1, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QGuiApplication::clipboard()->text(), copied);
    }
    FKod->hide();
}

void TestComposition::commandsWaitForAFill()
{
    // A real file is written, so a script copy that ran during the fill would leave "SCRIPT\r\n"
    // on the clipboard; the guard removes the file on any exit.
    QFile script(ProgramFolder::file(QStringLiteral("script.txt")));
    QVERIFY(script.open(QIODevice::WriteOnly));
    script.write("SCRIPT");
    script.close();
    const auto removeScript = qScopeGuard([&script] { script.remove(); });
    m_window->UrlList->addItems({QStringLiteral("a.jpg")});
    m_window->RichEdit1->setPlainText(QStringLiteral("first"));
    bool tried = false;
    bool waitCursor = false;
    bool clipboardKept = false;
    // Runs inside the first fill's wait for the browser.
    QTimer::singleShot(0, m_window, [&] {
        tried = true;
        // The wait cursor being up confirms that the callback really ran while the fill was
        // waiting.
        waitCursor = waitCursorShown();
        // The list may change during the fill, but the markup comes from what the list held at the
        // press: the checks below expect a.jpg and not b.jpg in the first line.
        m_window->UrlList->addItem(QStringLiteral("b.jpg"));
        QTest::mouseClick(m_window->Button2, Qt::LeftButton);
        QTest::mouseClick(m_window->Просмотреть, Qt::LeftButton);
        QTest::keyClick(m_window->Button2, Qt::Key_Space);
        // Triggered as a menu or a shortcut triggers them. The script copy
        // would replace the announcement before the browser pastes it.
        m_window->N6->trigger();
        m_window->N5->trigger();
        m_window->N2->trigger();
        clipboardKept = QGuiApplication::clipboard()->text() != QStringLiteral("SCRIPT\r\n");
    });
    int windowsShown = 0;
    ModalAnswerer answerer([&](QWidget* window) {
        ++windowsShown;
        window->close();
    });
    QVERIFY(pressFill(m_window->Button2));
    QVERIFY(tried);
    QVERIFY(waitCursor);
    QVERIFY(clipboardKept);
    // Exactly one window: the second Собрать, the Просмотреть and the Space press started nothing.
    QCOMPARE(windowsShown, 1);
    QCOMPARE(m_window->UrlList->count(), 2); // no link was added meanwhile
    const QStringList lines = FKod->Memo1->text().split(QStringLiteral("\r\n"));
    QCOMPARE(lines.size(), 3); // markup, fragment, and the empty text after the last CR LF
    QVERIFY(lines[0].contains(QStringLiteral("a.jpg")) &&
            !lines[0].contains(QStringLiteral("b.jpg")));
    QVERIFY(lines[1].contains(QStringLiteral("first")));
    // The override cursor is gone once the fill has ended.
    QVERIFY(!QApplication::overrideCursor());
}

void TestComposition::enterPressesTheFocusedButton_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("pressed");
    const int enter = Qt::Key_Return;
    const int keypadEnter = Qt::Key_Enter;
    QTest::newRow("Выполнить, Enter") << "Выполнить" << enter << true;
    QTest::newRow("Выполнить, keypad Enter") << "Выполнить" << keypadEnter << true;
    QTest::newRow("Собрать") << "Собрать" << enter << true;
    QTest::newRow("Просмотреть") << "Просмотреть" << keypadEnter << true;
    QTest::newRow("Скопировать") << "Скопировать" << enter << true;
    QTest::newRow("Закрыть") << "Закрыть" << keypadEnter << true;
    // Enter in the address field is expected to press Button1, the same button as the Выполнить
    // row.
    QTest::newRow("the address field") << "address" << enter << true;
    QTest::newRow("the address field, keypad Enter") << "address" << keypadEnter << true;
}

void TestComposition::enterPressesTheFocusedButton()
{
    QFETCH(QString, button);
    QFETCH(int, key);
    QFETCH(bool, pressed);
    m_window->URLEdit->clear();
    const std::map<QString, QAbstractButton*> buttons = {
        {QStringLiteral("Выполнить"), m_window->Button1},
        {QStringLiteral("Собрать"), m_window->Button2},
        {QStringLiteral("Просмотреть"), m_window->Просмотреть},
        {QStringLiteral("Скопировать"), FKod->Button1},
        {QStringLiteral("Закрыть"), АOpen->Button1},
        {QStringLiteral("address"), m_window->Button1},
    };
    QAbstractButton* target = buttons.at(button);
    QWidget* focused =
        button == QStringLiteral("address") ? static_cast<QWidget*>(m_window->URLEdit) : target;
    QWidget* window = focused->window();
    // The button's own window is shown so the widget can take focus; FKod and АOpen are otherwise
    // hidden.
    window->show();
    // The key goes to the widget as it goes to the one with the focus.
    focused->setFocus();
    QSignalSpy clicks(target, &QAbstractButton::clicked);
    QSignalSpy fills(m_window->memoFill, &AnnouncementFill::finished);
    const int closed = fillWindows->closed;
    // The commands' own windows and boxes are closed as they open.
    ModalAnswerer answerer([](QWidget* modal) { modal->close(); });
    // Keypad Enter carries KeypadModifier, as a real keypad key does; Return carries no modifier.
    QTest::keyClick(focused, Qt::Key(key),
                    key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
    QCOMPARE(clicks.size(), pressed ? 1 : 0);
    // A fill the key started has ended, and its window has been closed.
    if (target == m_window->Button2 || target == m_window->Просмотреть) {
        QVERIFY(fills.size() == 1 || fills.wait(120'000));
        QTRY_VERIFY_WITH_TIMEOUT(fillWindows->closed > closed, 120'000);
    }
    // Windows other than the main one are hidden again, so later tests find them closed.
    if (window != m_window)
        window->hide();
}

void TestComposition::memoHoldsTheFillExactlyAndUndoStopsThere()
{
    // Characters a text document takes for its own marks, in the items.
    m_window->UrlList->addItems(
        {QStringLiteral("/e\uFDD0f.jpg"), QStringLiteral("/g\uFDD1h\u2029.jpg")});
    m_window->RichEdit1->setPlainText(QStringLiteral("анонс"));
    QString filled;
    QString copied;
    ModalAnswerer answerer([&](QWidget* window) {
        filled = FKod->Memo1->text();
        FKod->Memo1->setFocus();
        QTest::keyClicks(FKod->Memo1, QStringLiteral("xy"));
        // Thirty undos are far more than the two typed characters need. The extra ones must stop
        // at the filled text instead of emptying the memo, so the copy equals what the fill put
        // in.
        for (int i = 0; i < 30; ++i)
            QTest::keyClick(FKod->Memo1, Qt::Key_Z, Qt::ControlModifier);
        FKod->Button1->click();
        copied = QGuiApplication::clipboard()->text();
        window->close();
    });
    QVERIFY(pressFill(m_window->Button2));
    QCOMPARE(answerer.texts, QStringList()); // no error box
    QVERIFY2(filled.startsWith(m_window->RB1() + QStringLiteral("\r\n")), qPrintable(filled));
    QVERIFY2(filled.contains(QStringLiteral("анонс")), qPrintable(filled));
    QCOMPARE(copied, filled);
}

void TestComposition::memoEditsOfAFillDoNotGrowWithTheList()
{
    // The memo lays its text out again after every change of its document:
    // a fill that went in line by line took time growing with the square of
    // the list.
    const auto editsOfAFill = [this](int links) {
        QStringList items;
        for (int i = 0; i < links; ++i)
            items.append(QStringLiteral("/foto/%1.jpg").arg(i));
        m_window->UrlList->clear();
        m_window->UrlList->addItems(items);
        int edits = 0;
        QObject counter;
        connect(FKod->Memo1->document(), &QTextDocument::contentsChange, &counter,
                [&edits] { ++edits; });
        ModalAnswerer answerer([](QWidget* window) { window->close(); });
        return pressFill(m_window->Button2) ? edits : -1;
    };
    m_window->RichEdit1->setPlainText(QStringLiteral("анонс"));
    const int oneLink = editsOfAFill(1);
    QVERIFY(oneLink > 0);
    // One link and 300 links must cost the same number of document edits, so a fill lands as a
    // fixed number of changes whatever the list's length.
    QCOMPARE(editsOfAFill(300), oneLink);
}

namespace
{

// The memo's second line after an Assemble: the converted announcement.
QString assembledFragment(TFmine* window)
{
    // The CR LF split gives the markup at index 0 and the fragment at index 1; value() gives an
    // empty string when no memo text was captured.
    QString text;
    ModalAnswerer answerer([&](QWidget* shown) {
        text = FKod->Memo1->text();
        shown->close();
    });
    pressFill(window->Button2);
    return text.split(QStringLiteral("\r\n")).value(1);
}

void typeWithControl(QWidget* widget, Qt::Key key)
{
    QTest::keyClick(widget, key, Qt::ControlModifier);
}

} // namespace

namespace
{

// What the preview window shows once its page is written: runs `look` on
// the page of the first preview window shown, then closes it.
struct PreviewLook {
    // A guarded pointer: it becomes null once the preview window object is destroyed, which
    // previewShowsTheMemoText waits for.
    QPointer<TАOpen> window;
    bool kodShown = false;
};

// `seen` is captured by reference, so it must be declared before the ModalAnswerer holding this
// callback, and so outlive it. FKod is noted and closed; the preview is probed through `look` and
// then closed with its Button1.
ModalAnswerer::Answer lookAtPreview(PreviewLook& seen,
                                    const std::function<void(QWebEnginePage*)>& look)
{
    return [&seen, look](QWidget* window) {
        seen.kodShown = seen.kodShown || window == FKod;
        seen.window = qobject_cast<TАOpen*>(window);
        if (seen.window) {
            look(seen.window->WebBrowser1->page());
            seen.window->Button1->click();
        } else {
            window->close();
        }
    };
}

} // namespace

void TestComposition::previewShowsTheMemoText()
{
    m_window->UrlList->addItems({QStringLiteral("/foto/1.jpg")});
    m_window->RichEdit1->setPlainText(QStringLiteral("Превью"));
    // A line with scripts in real script places joins the memo while the
    // fill waits for the browser: the written page must run none of them.
    QTimer::singleShot(0, m_window, [] {
        FKod->Memo1->addLine(QStringLiteral(
            "<script>document.title='ran'</script><img src=\"x\" onerror=\"document.title="
            "'ran too'\"><b onclick=x>bold</b>"));
    });
    QString pageText;
    bool imageSettled = false;
    QVariant title;
    QUrl baseUrl;
    PreviewLook seen;
    ModalAnswerer answerer(lookAtPreview(seen, [&](QWebEnginePage* page) {
        // Read first, before the image wait, while the page still shows exactly what was written.
        pageText = evaluate(page, QStringLiteral("document.body.innerHTML")).toString();
        // The image's error, which would run its handler, has come.
        imageSettled = QTest::qWaitFor(
            [page] {
                return evaluate(page, QStringLiteral("document.images[0].complete")).toBool();
            },
            20'000);
        title = evaluate(page, QStringLiteral("document.title"));
        baseUrl = QUrl(evaluate(page, QStringLiteral("document.baseURI")).toString());
    }));
    QVERIFY(pressFill(m_window->Просмотреть));

    // A preview opens only its own window, never FKod.
    QVERIFY(!seen.kodShown);
    QTRY_VERIFY(seen.window.isNull()); // released once it has closed
    QVERIFY(imageSettled);
    QVERIFY2(pageText.contains(QStringLiteral("Превью")), qPrintable(pageText));
    QVERIFY2(pageText.contains(QStringLiteral("href=\"/foto/1.jpg\"")), qPrintable(pageText));
    // The script tag is present in the markup, yet the title stays empty, so the page holds the
    // scripts without running any of them.
    QVERIFY2(pageText.contains(QStringLiteral("<script>")), qPrintable(pageText));
    QCOMPARE(title.toString(), QString()); // the written page ran no script
    QCOMPARE(baseUrl, QUrl(PortalBase + QStringLiteral("/")));
    QVERIFY(FKod->Memo1->text().startsWith(m_window->RB1() + QStringLiteral("\r\n")));
}

void TestComposition::largePreviewShowsInFull()
{
    // Far more than a page address may carry: 20 000 anchors with long
    // Cyrillic addresses, over 3 million characters.
    QStringList items;
    // Each address is about 80 characters (a prefix, the index, 60 copies of U+0436, .jpg), so the
    // addresses alone come to about 1.6 million characters.
    for (int i = 0; i < 20'000; ++i)
        items.append(QStringLiteral("/фото/осень/%1/").arg(i) + QString(60, QChar(0x0436)) +
                     QStringLiteral(".jpg"));
    m_window->UrlList->addItems(items);
    m_window->RichEdit1->setPlainText(QStringLiteral("Конец анонса"));
    QVariant anchors;
    QString lastAnchor;
    QString text;
    PreviewLook seen;
    ModalAnswerer answerer(lookAtPreview(seen, [&](QWebEnginePage* page) {
        anchors = evaluate(page, QStringLiteral("document.querySelectorAll('a').length"));
        // Index 19999 is the last anchor; matching it with the last item shows that none were
        // dropped or truncated.
        lastAnchor = evaluate(page, QStringLiteral("document.querySelectorAll('a')[19999]."
                                                   "getAttribute('href')"))
                         .toString();
        text = evaluate(page, QStringLiteral("document.body.innerText.slice(-200)")).toString();
    }));
    QVERIFY(pressFill(m_window->Просмотреть));
    QVERIFY(FKod->Memo1->text().size() > 3'000'000);
    QCOMPARE(anchors.toInt(), 20'000);
    QCOMPARE(lastAnchor, items.last());
    QVERIFY2(text.contains(QStringLiteral("Конец анонса")), qPrintable(text));
}

// "Первое изображение" gives every picture after the first an empty anchor:
// the preview hides them, the memo keeps them as they are.
void TestComposition::previewHidesEmptyLightboxAnchors()
{
    m_window->UrlList->addItems({QStringLiteral("/foto/1.jpg"), QStringLiteral("/foto/2.jpg"),
                                 QStringLiteral("/foto/3.jpg")});
    m_window->RichEdit1->setPlainText(QStringLiteral("Три снимка"));
    // Clicked rather than setChecked, and the guard clicks the first layout back on any exit from
    // the test.
    m_window->RadioButton3->click();
    const auto restoreLayout = qScopeGuard([this] { m_window->RadioButton1->click(); });
    QStringList shown;
    QVariant anchors;
    PreviewLook seen;
    ModalAnswerer answerer(lookAtPreview(seen, [&](QWebEnginePage* page) {
        anchors = evaluate(page, QStringLiteral("document.querySelectorAll('a.fancybox').length"));
        shown = evaluate(page, QStringLiteral("Array.from(document.querySelectorAll('a.fancybox'),"
                                              " a => getComputedStyle(a).display)"))
                    .toStringList();
    }));
    QVERIFY(pressFill(m_window->Просмотреть));
    QCOMPARE(anchors.toInt(), 3);
    QCOMPARE(shown, (QStringList{QStringLiteral("inline"), QStringLiteral("none"),
                                 QStringLiteral("none")}));
    const QString memo = FKod->Memo1->text();
    QVERIFY(memo.startsWith(m_window->RB3() + QStringLiteral("\r\n")));
    // The hiding applies in the preview only: the memo must hold no style element.
    QVERIFY2(!memo.contains(QStringLiteral("<style")), qPrintable(memo));
}

// The engine looks up no name but localhost's: a picture on a name the
// engine would take to loopback by itself (any name under "localhost")
// is never asked for, where those on localhost and 127.0.0.1 are.
void TestComposition::previewLooksUpNoNameOffTheMachine()
{
    const QString port = QString::number(m_portal.port());
    // portal.localhost on the portal's port, so a request the engine made by this name would still
    // reach the recording portal.
    PortalBase = QStringLiteral("http://portal.localhost:") + port;
    const auto loopbackPortal = qScopeGuard([this] { PortalBase = m_portal.url(""); });
    // The relative /outside.jpg resolves against portal.localhost, while the other two name
    // loopback directly. All three share one port, so the portal's path log shows which were
    // fetched.
    m_window->UrlList->addItems(
        {QStringLiteral("/outside.jpg"),
         QStringLiteral("http://localhost:") + port + QStringLiteral("/local.jpg"),
         QStringLiteral("http://127.0.0.1:") + port + QStringLiteral("/loopback.jpg")});
    m_window->RichEdit1->setPlainText(QStringLiteral("Снимки"));
    m_window->RadioButton2->click();
    const auto restoreLayout = qScopeGuard([this] { m_window->RadioButton1->click(); });
    // Locks the mutex because the portal's thread may still be appending paths.
    const auto asked = [this](const QString& path) {
        const std::lock_guard<std::mutex> lock(m_portalMutex);
        return m_portalPaths.contains(path);
    };
    bool settled = false;
    PreviewLook seen;
    ModalAnswerer answerer(lookAtPreview(seen, [&](QWebEnginePage* page) {
        // Every picture has loaded or failed.
        settled = QTest::qWaitFor(
            [&] {
                // Waits until all three images exist and are complete, whether loaded or failed,
                // so a missing request cannot just be a late one.
                return evaluate(page, QStringLiteral("document.images.length == 3 && "
                                                     "Array.from(document.images).every("
                                                     "i => i.complete)"))
                    .toBool();
            },
            20'000);
    }));
    QVERIFY(pressFill(m_window->Просмотреть));
    QVERIFY(settled);
    QVERIFY(asked(QStringLiteral("/local.jpg")));
    QVERIFY(asked(QStringLiteral("/loopback.jpg")));
    QVERIFY(!asked(QStringLiteral("/outside.jpg")));
}

void TestComposition::emptyAnnouncementPastesNothing()
{
    m_window->RichEdit1->clear();
    // Foreign text already on the clipboard must not reach the fragment when the editor is empty.
    QGuiApplication::clipboard()->setText(QStringLiteral("FOREIGN SECRET"));
    const QString first = assembledFragment(m_window);
    QVERIFY2(!first.contains(QStringLiteral("FOREIGN")), qPrintable(first));

    // Nor does the memo come back after "Скопировать" put it on the clipboard.
    m_window->UrlList->addItems({QStringLiteral("a.jpg")});
    FKod->Button1->click();
    const QString second = assembledFragment(m_window);
    QVERIFY2(!second.contains(QStringLiteral("fancybox")), qPrintable(second));
}

void TestComposition::memoEditsChangeOnlyWhatTheyTouch_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("anchor");   // where a selection starts, or -1
    QTest::addColumn<int>("position"); // in the document, a line break counting one
    QTest::addColumn<QString>("edit"); // a key, or "paste:" and the clipboard's text
    QTest::addColumn<QString>("edited");
    const QString lines = QStringLiteral("A1\rA2\r\r\nF\r\n"); // A1 0-1, A2 3-4, empty 6, F 7
    // The CR LF of the empty line at 6 goes, and the lone CRs before it stay.
    QTest::newRow("delete at the end of an empty line")
        << lines << -1 << 6 << "Delete" << QStringLiteral("A1\rA2\rF\r\n");
    QTest::newRow("backspace at the start of the next line")
        << lines << -1 << 7 << "Backspace" << QStringLiteral("A1\rA2\rF\r\n");
    QTest::newRow("delete joins lines, the second's break stays")
        << QStringLiteral("X\rY\nZ\r\n") << -1 << 3 << "Delete" << QStringLiteral("X\rYZ\r\n");
    QTest::newRow("backspace joins lines, the second's break stays")
        << QStringLiteral("X\rY\nZ\r\n") << -1 << 4 << "Backspace" << QStringLiteral("X\rYZ\r\n");
    // Selection 1..8 covers from after A up to F, including four breaks; only A and the final CR
    // LF are left.
    QTest::newRow("a selection over several breaks")
        << lines << 1 << 8 << "Delete" << QStringLiteral("A\r\n");
    // In "X\rY\nZ", Y is at 2 and its LF at 3, so 2..4 covers "Y\n", and q replaces it.
    QTest::newRow("typing over a selection that ends on a break")
        << QStringLiteral("X\rY\nZ") << 2 << 4 << "q" << QStringLiteral("X\rqZ");
    QTest::newRow("paste keeps every break as it is")
        << QStringLiteral("X\rY\nZ\r\n") << -1 << 2 << "paste:p\nq\rr\r\n"
        << QStringLiteral("X\rp\nq\rr\r\nY\nZ\r\n");
    // Selection 1..3 covers "\rY", which the pasted LF replaces, leaving "X\n\nZ".
    QTest::newRow("paste over a selection") << QStringLiteral("X\rY\nZ") << 1 << 3 << "paste:\n"
                                            << QStringLiteral("X\n\nZ");
    QTest::newRow("paste keeps the document's frame marks as they are")
        << QStringLiteral("XY") << -1 << 1 << QStringLiteral("paste:a\uFDD0b\uFDD1\u2029c")
        << QStringLiteral("Xa\uFDD0b\uFDD1\u2029cY");
    QTest::newRow("a typed line break is CR LF")
        << QStringLiteral("X\rY\nZ") << -1 << 3 << "Return" << QStringLiteral("X\rY\r\n\nZ");
    // In "X\r\rZ" the empty line at 2 ends with the second CR; Return there puts CR LF in front of
    // that CR.
    QTest::newRow("a typed line break in an empty line after a lone CR")
        << QStringLiteral("X\r\rZ") << -1 << 2 << "Return" << QStringLiteral("X\r\r\n\rZ");
}

void TestComposition::memoEditsChangeOnlyWhatTheyTouch()
{
    QFETCH(QString, text);
    QFETCH(int, anchor);
    QFETCH(int, position);
    QFETCH(QString, edit);
    QFETCH(QString, edited);
    Memo* memo = FKod->Memo1;
    memo->setText(text);
    // The undo history is cleared, so the single Ctrl+Z below undoes exactly this edit and gives
    // back `text`.
    memo->document()->clearUndoRedoStacks();
    FKod->show();
    memo->setFocus();
    QTextCursor cursor(memo->document());
    // An anchor of -1 puts the anchor at the position itself, giving a plain caret with no
    // selection.
    cursor.setPosition(anchor < 0 ? position : anchor);
    cursor.setPosition(position, QTextCursor::KeepAnchor);
    memo->setTextCursor(cursor);
    if (edit.startsWith(QStringLiteral("paste:"))) {
        QGuiApplication::clipboard()->setText(edit.mid(6));
        QTest::keyClick(memo, Qt::Key_V, Qt::ControlModifier);
    } else if (edit.size() == 1) {
        QTest::keyClicks(memo, edit);
    } else {
        // Named keys such as Delete, Backspace and Return go through QKeySequence; single
        // characters are typed as text.
        QTest::keyClick(memo, QKeySequence::fromString(edit)[0].key());
    }
    QCOMPARE(memo->text(), edited);
    FKod->Button1->click();
    QCOMPARE(QGuiApplication::clipboard()->text(), edited);
    // Undo gives back the text as it was, every break included.
    QTest::keyClick(memo, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(memo->text(), text);
    FKod->hide();
}

void TestComposition::typedFormattingReachesTheHtml()
{
    RichEdit* editor = m_window->RichEdit1;
    editor->clear();
    editor->setFocus();
    QTest::keyClicks(editor, QStringLiteral("Plain "));
    typeWithControl(editor, Qt::Key_B);
    QTest::keyClicks(editor, QStringLiteral("bold"));
    typeWithControl(editor, Qt::Key_B);
    QTest::keyClicks(editor, QStringLiteral(" and "));
    typeWithControl(editor, Qt::Key_I);
    QTest::keyClicks(editor, QStringLiteral("italic"));
    typeWithControl(editor, Qt::Key_I);
    QTest::keyClicks(editor, QStringLiteral(" then "));
    typeWithControl(editor, Qt::Key_U);
    QTest::keyClicks(editor, QStringLiteral("underlined"));
    typeWithControl(editor, Qt::Key_U);
    QTest::keyClicks(editor, QStringLiteral(" and a "));
    QTest::keyClicks(editor, QStringLiteral("word"));
    // Ctrl+B on a selection: the last word becomes bold.
    QTest::keyClick(editor, Qt::Key_Left, Qt::ControlModifier | Qt::ShiftModifier);
    typeWithControl(editor, Qt::Key_B);

    // The engine writes formatting as tags or as styles of a span.
    const QString html = assembledFragment(m_window);
    // Builds a pattern of the tag or style, any further attributes, then ">" and the text followed
    // directly by "<", for example `<b>bold<` or `font-weight: 700">word<`.
    const auto styled = [&html](const char* tagOrStyle, const char* text) {
        return QRegularExpression(QStringLiteral("(%1)[^>]*>%2<")
                                      .arg(QString::fromUtf8(tagOrStyle), QString::fromUtf8(text)))
            .match(html)
            .hasMatch();
    };
    QVERIFY2(styled("<b|font-weight: (700|bold)", "bold"), qPrintable(html));
    QVERIFY2(styled("<i|font-style: italic", "italic"), qPrintable(html));
    QVERIFY2(styled("<u|text-decoration(-line)?: underline", "underlined"), qPrintable(html));
    QVERIFY2(styled("<b|font-weight: (700|bold)", "word"), qPrintable(html));
    QVERIFY2(html.contains(QStringLiteral(">bold</")) && html.contains(QStringLiteral(" and ")),
             qPrintable(html));
}

void TestComposition::pastedFormattingIsKept()
{
    RichEdit* editor = m_window->RichEdit1;
    editor->clear();
    editor->setFocus();
    putHtmlOnClipboard(QStringLiteral(
        "<h2>Заголовок</h2><p>Текст со <a href=\"http://portal.example/news\">ссылкой</a></p>"
        "<ul><li>первый</li><li>второй</li></ul>"));
    typeWithControl(editor, Qt::Key_V);
    const QString html = assembledFragment(m_window);
    // A heading, a link with its address, and list items must all survive the paste and the
    // conversion.
    QVERIFY2(html.contains(QStringLiteral("<h2")), qPrintable(html));
    QVERIFY2(html.contains(QStringLiteral("href=\"http://portal.example/news\"")),
             qPrintable(html));
    QVERIFY2(html.contains(QStringLiteral("<li")) && html.contains(QStringLiteral("второй")),
             qPrintable(html));
}

void TestComposition::undoAndRedo()
{
    RichEdit* editor = m_window->RichEdit1;
    editor->clear();
    editor->document()->clearUndoRedoStacks();
    editor->setFocus();
    QTest::keyClicks(editor, QStringLiteral("abc"));
    // One Ctrl+Z is expected to undo all three typed letters at once; Ctrl+Y then restores them.
    typeWithControl(editor, Qt::Key_Z);
    QCOMPARE(editor->toPlainText(), QString());
    typeWithControl(editor, Qt::Key_Y);
    QCOMPARE(editor->toPlainText(), QStringLiteral("abc"));
}

void TestComposition::editorContextMenu()
{
    QStringList entries;
    // The menu runs its own loop inside sendEvent; a timer set beforehand reads its actions after
    // 100 ms and closes it, which lets sendEvent return.
    QTimer::singleShot(100, [&] {
        if (QWidget* popup = QApplication::activePopupWidget()) {
            for (QAction* action : popup->actions()) {
                if (!action->isSeparator())
                    entries.append(action->text());
            }
            popup->close();
        }
    });
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5),
                            m_window->RichEdit1->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(m_window->RichEdit1->viewport(), &event);
    // The expected entries in this order, separators left out.
    QCOMPARE(entries, (QStringList{QStringLiteral("Отменить"), QStringLiteral("Повторить"),
                                   QStringLiteral("Вырезать"), QStringLiteral("Копировать"),
                                   QStringLiteral("Вставить"), QStringLiteral("Выделить всё")}));
}

void TestComposition::escapedErrorsAreReported()
{
    ModalAnswerer answerer;
    // guarded wraps the callable, and calling the result at once throws inside it; the answerer
    // records the box text.
    ErrorReport::guarded([] { throw AppError(QStringLiteral("Файл занят")); })();
    QCOMPARE(answerer.texts, QStringList{QStringLiteral("Файл занят")});

    // An error escaping an event handler reaches the same report through the
    // application object, and the program goes on.
    struct Thrower : QObject {
        bool event(QEvent*) override { throw AppError(QStringLiteral("из обработчика")); }
    } thrower;
    QCoreApplication::postEvent(&thrower, new QEvent(QEvent::User));
    // The posted event is delivered only through the event loop, so QTRY keeps spinning the loop
    // until the second box arrives.
    QTRY_COMPARE(answerer.texts.size(), 2);
    QCOMPARE(answerer.texts.last(), QStringLiteral("из обработчика"));
}

void TestComposition::scriptCopy_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("copied");
    // Lone LFs become CR LF, a missing final break is added, and an empty last line is kept.
    QTest::newRow("lone lf") << QByteArray("<script>\nx();\n</script>\n")
                             << "<script>\r\nx();\r\n</script>\r\n";
    QTest::newRow("no final break") << QByteArray("a\r\nb") << "a\r\nb\r\n";
    QTest::newRow("empty last line") << QByteArray("a\r\n\r\n") << "a\r\n\r\n";
    // An empty file copies as an empty string, with no break added.
    QTest::newRow("empty file") << QByteArray() << "";
    QTest::newRow("utf-8 mark dropped") << QByteArray("\xEF\xBB\xBF\xD0\xAF") << "Я\r\n";
    QTest::newRow("windows-1251 without mark") << QByteArray("\xDF") << "Я\r\n";
}

void TestComposition::scriptCopy()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, copied);
    QFile script(ProgramFolder::file(QStringLiteral("script.txt")));
    QVERIFY(script.open(QIODevice::WriteOnly));
    script.write(file);
    script.close();
    // The clipboard is preset, so a copy that left it untouched would fail the comparison.
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    ModalAnswerer answerer;
    m_window->N6->trigger();
    QCOMPARE(QGuiApplication::clipboard()->text(), copied);
    // Exactly one box was answered, and it holds this text.
    QCOMPARE(answerer.texts,
             QStringList{QStringLiteral("Скрипт удачно скопирован в буфер обмена")});
}

void TestComposition::missingScriptIsReported()
{
    // With the file removed, the clipboard must keep "kept", and the single box must name
    // script.txt.
    QFile::remove(ProgramFolder::file(QStringLiteral("script.txt")));
    QGuiApplication::clipboard()->setText(QStringLiteral("kept"));
    ModalAnswerer answerer;
    m_window->N6->trigger();
    QCOMPARE(answerer.texts.size(), 1);
    QVERIFY2(answerer.texts[0].contains(QStringLiteral("script.txt")),
             qPrintable(answerer.texts[0]));
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("kept"));
}

QStringList TestComposition::fillWith(bool preview, const std::function<void()>& during,
                                      bool runProgram)
{
    // Long enough that the browser's paste takes a while.
    m_window->RichEdit1->setPlainText(QStringLiteral("анонс выставки\n").repeated(100'000));
    QStringList opened;
    ModalAnswerer answerer([&opened](QWidget* window) {
        opened.append(QString::fromLatin1(window->metaObject()->className()));
        window->close();
    });
    // Polls every 10 ms for the wait cursor, the sign that the fill is waiting for the browser,
    // then runs `during` once and stops.
    QTimer poll;
    connect(&poll, &QTimer::timeout, &poll, [&] {
        if (waitCursorShown()) {
            poll.stop();
            during();
        }
    });
    poll.start(10);
    QPushButton* button = preview ? m_window->Просмотреть : m_window->Button2;
    if (runProgram) {
        // A program that goes on after the close is ended here, with another code.
        QTimer::singleShot(30'000, qApp, [] { QCoreApplication::exit(99); });
        // Queued, so the click happens inside the exec below. Closing during the fill must make
        // exec return 0; any other code is added to the result.
        QTimer::singleShot(0, button, [button] { QTest::mouseClick(button, Qt::LeftButton); });
        const int code = QCoreApplication::exec();
        if (code != 0)
            opened.append(QStringLiteral("exit code %1").arg(code));
    } else {
        QTest::mouseClick(button, Qt::LeftButton);
    }
    // Made after the press; a fill that has already ended is caught by running() returning false,
    // not by the spy.
    QSignalSpy fills(m_window->memoFill, &AnnouncementFill::finished);
    // runQueuedCalls lets any window or box the fill queued open and be answered before the lists
    // are read.
    if ((m_window->memoFill->running() && !fills.wait(60'000)) || !runQueuedCalls())
        opened.append(QStringLiteral("no end"));
    // FKod still being visible also counts as an opened window.
    if (FKod->isVisible())
        opened.append(QStringLiteral("TFKod"));
    return opened;
}

void TestComposition::escEndsAFill_data()
{
    QTest::addColumn<bool>("preview");
    QTest::newRow("Собрать") << false;
    QTest::newRow("Просмотреть") << true;
}

void TestComposition::escEndsAFill()
{
    QFETCH(bool, preview);
    QSignalSpy fills(m_window->memoFill, &AnnouncementFill::finished);
    const QStringList opened = fillWith(
        preview, [this] { QTest::keyClick(m_window->RichEdit1, Qt::Key_Escape); }, false);
    QCOMPARE(opened, QStringList());
    QCOMPARE(fills.size(), 1);
    QVERIFY(fills[0][0].value<AnnouncementFill::Result>().status == CommandStatus::Cancelled);
    QVERIFY(!QApplication::overrideCursor());
    // The window takes input again, and the next fill shows its window.
    m_window->RichEdit1->setPlainText(QStringLiteral("анонс"));
    ModalAnswerer answerer([](QWidget* window) { window->close(); });
    // Counts FKod's finished signals, so exactly one window from the next fill is expected.
    QSignalSpy shown(FKod, &QDialog::finished);
    QVERIFY(pressFill(m_window->Button2));
    QCOMPARE(shown.size(), 1);
}

void TestComposition::closingDuringAFillEndsTheProgram_data()
{
    escEndsAFill_data();
}

void TestComposition::closingDuringAFillEndsTheProgram()
{
    QFETCH(bool, preview);
    // A fresh start, because this test closes the main window.
    startProgram();
    QSignalSpy fills(m_window->memoFill, &AnnouncementFill::finished);
    const QStringList opened = fillWith(
        preview, [this] { m_window->close(); }, true);
    QCOMPARE(opened, QStringList());
    QCOMPARE(fills.size(), 1);
    QVERIFY(fills[0][0].value<AnnouncementFill::Result>().status == CommandStatus::Cancelled);
    QVERIFY(!m_window->isVisible());
    // The windows are made afresh after the close, so cleanup finds a live start.
    startProgram();
}

// The macro sets the engine's environment and calls Application::prepare before the Application is
// constructed, then runs the slots in declaration order.
ALBUM_TEST_MAIN(TestComposition)
#include "tst_composition.moc"
