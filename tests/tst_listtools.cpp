#include "CommandStatus.h"
#include "Dialogs.h"
#include "DialogsForTests.h"
#include "HttpFixture.h"
#include "LinkList.h"
#include "PageImport.h"
#include "PictureBatch.h"
#include "PictureDownload.h"
#include "PictureFiles.h"
#include "ProgramFolder.h"
#include "TestSupport.h"
#include "Umine.h"
#include "WebImage.h"

#include <QAccessible>
#include <QBuffer>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPainter>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <atomic>
#include <map>
#include <thread>

namespace
{

QByteArray jpeg(int width, int height, QColor color)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(color);
    QPainter(&image).fillRect(0, 0, width / 2, height / 2, Qt::white);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG");
    return bytes;
}

// A JPEG whose frame header claims 30000 x 30000 pixels.
QByteArray hugeJpeg()
{
    QByteArray bytes = jpeg(16, 16, Qt::red);
    const qsizetype frame = bytes.indexOf("\xFF\xC0");
    for (qsizetype at : {frame + 5, frame + 7}) {
        bytes[at] = char(30000 >> 8);
        bytes[at + 1] = char(30000 & 0xFF);
    }
    return bytes;
}

struct Reply {
    int status;
    std::string type;
    QByteArray body;
};

// The bytes of a file, or an empty array when it cannot be read.
QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Answers the save dialog with a path, or cancels it.
ModalAnswerer::Answer saveAs(const QString& path)
{
    return [path](QWidget* window) {
        auto* dialog = qobject_cast<QFileDialog*>(window);
        QVERIFY(dialog);
        if (path.isEmpty()) {
            dialog->reject();
            return;
        }
        // The name is typed as a person would, into the dialog's name field.
        auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        QVERIFY(name);
        name->setText(path);
        QMetaObject::invokeMethod(dialog, "accept");
    };
}

// The links of a gallery page, put in the list as an import does.
void importLinks(LinkList* list, int count)
{
    QString page;
    for (int i = 0; i < count; ++i)
        page += QStringLiteral("<img Url=\"/g/%1.jpg\">\n").arg(i);
    list->addLinks(links::blockOf(page, links::findLinks(page, u"Url=\"", u"\"")));
}

// Double-clicks a row as a person does: the first click makes it current.
void doubleClickRow(LinkList* list, int row, Qt::MouseButton button = Qt::LeftButton)
{
    const QPoint on = list->visualItemRect(row).center();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, on);
    QTest::mouseDClick(list->viewport(), button, {}, on);
}

// The current item is on the screen, top to bottom.
bool currentInView(const LinkList* list)
{
    const QRect item = list->visualItemRect(list->currentRow());
    return item.isValid() && item.top() >= 0 && item.bottom() <= list->viewport()->rect().bottom();
}

// Opens the list's menu with the right button on the current item, as the
// window does for a right click, and chooses `entry` in it with the mouse.
void chooseFromListMenu(LinkList* list, QAction* entry)
{
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &poll, [&] {
        if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
            poll.stop();
            QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(entry).center());
        }
    });
    poll.start(10);
    QWidget* viewport = list->viewport();
    const QPoint item(10, list->visualItemRect(list->currentRow()).center().y());
    QTest::mouseClick(viewport, Qt::RightButton, {}, item);
    QContextMenuEvent event(QContextMenuEvent::Mouse, item, viewport->mapToGlobal(item));
    QApplication::sendEvent(viewport, &event);
}

} // namespace

// Editing the list, the picture viewer and the batch download against a
// real server serving real JPEG bytes.
class TestListTools : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void deleteRemovesTheFocusedItemOnly();
    void listKeepsItsItemsThroughEdits();
    void addLink_data();
    void addLink();
    void viewKeepsItsPlace_data();
    void viewKeepsItsPlace();
    void ctrlEndRightAfterAnImportReachesTheLastRow();
    void previewShowsThePictureWhileTheBoxIsOpen();
    void secondPreviewWhileBusyIsIgnored();
    void httpsPicture();
    void addressesAreFetchedAsTyped();
    void cameraPhotoShowsAndStaysWhole();
    void badPictures_data();
    void badPictures();
    void saveDialogOpensInPicturesThenWhereChosenLast();
    void batchWritesTheWorkedExample();
    void batchReportsFailedItemsAndGoesOn();
    void batchEndsAtAFileThatCannotBeCreated();
    void cancelledBatchDoesNothing();
    void batchOfAnEmptyListDoesNothing();
    void secondBatchOfAWindowWritesItsFiles();
    void secondBatchWhileOneRunsIsIgnored();
    void batchWaitsForAnEarlierDownloadAndSavesItsOwn();
    void batchTakesOnlyItsOwnResult();
    void batchGoesOnAtTheBoxesAnswer();
    void escWithABatchWaitingForAViewSendsNothing();
    void commandsWaitForABatch();
    void escEndsABatch();
    void escEndsAPictureView();
    void cancelledDownloadHoldsUpNoOther_data();
    void cancelledDownloadHoldsUpNoOther();
    void escInABoxAnswersTheBoxAlone_data();
    void escInABoxAnswersTheBoxAlone();
    void inputIsHeldWhileABatchWaits_data();
    void inputIsHeldWhileABatchWaits();
    void closingEndsABatch_data();
    void closingEndsABatch();

private:
    QString itemText(int row) const { return m_window->UrlList->text(row); }
    WebPicture* picture() const { return m_window->wi->webPicture(); }
    PictureDownload* view() const { return m_window->pictureView; }
    // Waits until a download's result has been taken over.
    static void waitForLoad(QSignalSpy& loads, int count = 1)
    {
        QTRY_COMPARE_WITH_TIMEOUT(loads.size(), count, 20'000);
    }
    static bool succeeded(const QList<QVariant>& load)
    {
        return load.at(0).value<PictureDownload::Result>().status == CommandStatus::Done;
    }
    // Chooses "Скачать все изображения" and waits for the run to end.
    void runBatch()
    {
        m_window->N8->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(!m_window->pictureBatch->running(), 20'000);
    }

    // Declared first, so destroyed last: the server's handlers read them
    // until the server has stopped.
    std::map<std::string, Reply> m_replies;
    std::atomic<int> m_requests{0};
    std::atomic<int> m_gatedRequests{0};
    std::atomic<bool> m_gateOpen{false};
    TestServer m_server;
    QTemporaryDir m_folder;
    std::unique_ptr<TFmine> m_window;
};

void TestListTools::initTestCase()
{
    m_replies = {
        {"/foto/a1.jpg", {200, "image/jpeg", jpeg(40, 30, Qt::red)}},
        {"/foto/b2.JPG", {200, "image/jpeg", jpeg(30, 40, Qt::green)}},
        {"/foto/c3.jpeg", {200, "IMAGE/JPEG", jpeg(20, 20, Qt::blue)}},
        {"/wide.jpg", {200, "image/jpeg", jpeg(400, 200, Qt::darkBlue)}},
        {"/page.jpg", {200, "text/html", "<html>not a picture</html>"}},
        {"/missing.jpg", {404, "image/jpeg", "gone"}},
        {"/truncated.jpg", {200, "image/jpeg", jpeg(300, 300, Qt::cyan).first(900)}},
        {"/huge.jpg", {200, "image/jpeg", hugeJpeg()}},
        {"/foto/my photo.jpg", {200, "image/jpeg", jpeg(30, 30, Qt::yellow)}},
        {"/go", {200, "image/jpeg", jpeg(25, 25, Qt::magenta)}},
    };
    m_server.routes().Get(".*", [this](const httplib::Request& request,
                                       httplib::Response& response) {
        ++m_requests;
        if (request.path == "/endless.jpg") {
            response.set_chunked_content_provider("image/jpeg",
                                                  [](size_t, httplib::DataSink& sink) {
                                                      const std::string block(64 * 1024, '\xFF');
                                                      return sink.write(block.data(), block.size());
                                                  });
            return;
        }
        if (request.path == "/drip.jpg" || request.path == "/stream.jpg") {
            // A byte every 100 ms; or 4 KiB every 100 ms, for ever.
            const size_t chunk = request.path == "/drip.jpg" ? 1 : 4096;
            response.set_chunked_content_provider(
                "image/jpeg", [this, chunk](size_t, httplib::DataSink& sink) {
                    m_server.stall(std::chrono::milliseconds(100));
                    const std::string block(chunk, '\xFF');
                    return sink.write(block.data(), block.size());
                });
            return;
        }
        if (request.path == "/slow.jpg" || request.path == "/silent.jpg")
            m_server.stall(std::chrono::milliseconds(request.path == "/slow.jpg" ? 700 : 30'000));
        if (request.path == "/gated.jpg" || request.path == "/held.jpg") {
            // Holds the reply until the test opens the gate; the held
            // picture for longer than any test waits.
            ++m_gatedRequests;
            m_server.stall(std::chrono::seconds(request.path == "/held.jpg" ? 60 : 20),
                           [this] { return m_gateOpen.load(); });
        }
        const auto reply = m_replies.find(request.path);
        if (reply == m_replies.end()) {
            response.status = 404;
            return;
        }
        response.status = reply->second.status;
        response.set_content(reply->second.body.toStdString(), reply->second.type.c_str());
    });
    m_replies["/slow.jpg"] = m_replies["/wide.jpg"];
    m_replies["/gated.jpg"] = m_replies["/foto/c3.jpeg"];
    m_replies["/held.jpg"] = m_replies["/foto/c3.jpeg"];
    m_server.start();
    QVERIFY(m_folder.isValid());
    ProgramFolder::setPathForTests(m_folder.path());
}

void TestListTools::cleanupTestCase()
{
    m_server.stop();
}

void TestListTools::init()
{
    m_gateOpen = false;
    m_gatedRequests = 0;
    m_requests = 0;
    m_window = std::make_unique<TFmine>();
    checkModel(m_window->UrlList->model());
    PortalBase = m_server.url("");
    HttpOptions options = PictureDownload::defaultOptions();
    options.stallTimeoutMs = 1500;
    options.slowWindowMs = 1000;
    options.totalTimeoutMs = 3000;
    options.maxBodyBytes = 1 << 20;
    m_window->setPictureOptions(options);
    m_window->show();
}

void TestListTools::cleanup()
{
    m_window.reset();
}

void TestListTools::deleteRemovesTheFocusedItemOnly()
{
    LinkList* list = m_window->UrlList;
    m_window->N4Click(); // an empty list: nothing happens
    list->addItems({QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("2"),
                    QStringLiteral("3"), QStringLiteral("4")});
    for (int row : {0, 1, 2})
        list->selectionModel()->select(list->rowIndex(row), QItemSelectionModel::Select);
    list->setCurrentRow(3, QItemSelectionModel::NoUpdate);
    m_window->N4->trigger();
    QCOMPARE(list->count(), 4);
    QCOMPARE(itemText(3), QStringLiteral("4"));
    QCOMPARE(itemText(2), QStringLiteral("2"));

    list->setCurrentRow(-1);
    m_window->N4Click(); // no current item: nothing happens
    QCOMPARE(list->count(), 4);
}

void TestListTools::listKeepsItsItemsThroughEdits()
{
    // A page made mostly of links is kept whole, a page with few links gives
    // them a text of their own; items typed in come after them, and removals
    // at the edges of each keep every other item in its place.
    LinkList* list = m_window->UrlList;
    const QString dense = QStringLiteral("a.jpg|bb.jpg|");
    const QString sparse = QString(200, u'x') + QStringLiteral("c.jpg") + QString(200, u'y');
    list->addLinks(links::blockOf(dense, {{0, 5}, {6, 6}}));
    list->addLinks(links::blockOf(sparse, {{200, 5}}));
    QVERIFY(!dense.isDetached()); // the list shares the page
    QVERIFY(sparse.isDetached()); // and keeps only the link of this one
    list->addItems({QStringLiteral("d.jpg"), QStringLiteral(""), QStringLiteral("e.jpg")});
    list->addLinks(links::blockOf(sparse, {}));
    QCOMPARE(list->items(), (QStringList{QStringLiteral("a.jpg"), QStringLiteral("bb.jpg"),
                                         QStringLiteral("c.jpg"), QStringLiteral("d.jpg"),
                                         QStringLiteral(""), QStringLiteral("e.jpg")}));
    for (const auto& [row, left] : std::vector<std::pair<int, QStringList>>{
             {2,
              {QStringLiteral("a.jpg"), QStringLiteral("bb.jpg"), QStringLiteral("d.jpg"),
               QStringLiteral(""), QStringLiteral("e.jpg")}},
             {0,
              {QStringLiteral("bb.jpg"), QStringLiteral("d.jpg"), QStringLiteral(""),
               QStringLiteral("e.jpg")}},
             {3, {QStringLiteral("bb.jpg"), QStringLiteral("d.jpg"), QStringLiteral("")}},
             {0, {QStringLiteral("d.jpg"), QStringLiteral("")}},
         }) {
        list->removeRow(row);
        QCOMPARE(list->items(), left);
        for (int i = 0; i < left.size(); ++i)
            QCOMPARE(list->text(i), left[i]);
    }
    list->addItem(QStringLiteral("f.jpg"));
    QCOMPARE(list->items(),
             (QStringList{QStringLiteral("d.jpg"), QStringLiteral(""), QStringLiteral("f.jpg")}));
    // A screen reader reads each item by its text.
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(list);
    QVERIFY(accessible && accessible->childCount() > 0);
    QCOMPARE(accessible->child(0)->text(QAccessible::Name), QStringLiteral("d.jpg"));
    list->clear();
    QCOMPARE(list->count(), 0);
}

void TestListTools::addLink_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("added");
    QTest::newRow("blanks kept") << "  http://x.example/a.jpg " << true
                                 << "  http://x.example/a.jpg ";
    QTest::newRow("cancel adds an empty item") << "/typed.jpg" << false << "";
    QTest::newRow("ok on an empty field") << "" << true << "";
    QTest::newRow("at most 255 characters") << QString(300, u'x') << true << QString(255, u'x');
    QTest::newRow("a duplicate is added") << "dup.jpg" << true << "dup.jpg";
    QTest::newRow("pasted line breaks dropped") << "/a/\nb.jpg\r\n" << true << "/a/b.jpg";
}

void TestListTools::addLink()
{
    QFETCH(QString, typed);
    QFETCH(bool, ok);
    QFETCH(QString, added);
    m_window->UrlList->addItems({QStringLiteral("first.jpg"), QStringLiteral("dup.jpg")});
    QString caption, prompt;
    QPoint centre;
    m_window->move(0, 0); // away from the middle, where it starts
    ModalAnswerer answerer([&](QWidget* window) {
        auto* box = qobject_cast<QDialog*>(window);
        caption = box->windowTitle();
        prompt = box->findChild<QLabel*>()->text();
        centre = box->frameGeometry().center();
        auto* field = box->findChild<QLineEdit*>();
        QCOMPARE(field->text(), QString());
        if (typed.contains(u'\n')) {
            QGuiApplication::clipboard()->setText(typed);
            QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
        } else {
            QTest::keyClicks(field, typed);
        }
        if (ok)
            QTest::keyClick(field, Qt::Key_Return); // OK is the default button
        else
            QTest::keyClick(field, Qt::Key_Escape);
    });
    m_window->N5->trigger();
    QCOMPARE(caption, QStringLiteral("Ссылка на изображение"));
    QCOMPARE(prompt, QStringLiteral("Введите, пожалуйста, ссылку на изображение в интернете:"));
    QVERIFY((centre - m_window->screen()->availableGeometry().center()).manhattanLength() <= 8);
    QCOMPARE(m_window->UrlList->count(), 3);
    QCOMPARE(itemText(2), added);
}

void TestListTools::viewKeepsItsPlace_data()
{
    QTest::addColumn<bool>("atEnd"); // else in the middle of the list
    QTest::addColumn<bool>("del");   // else a link is added
    QTest::newRow("Del on the last item, the view at the end") << true << true;
    QTest::newRow("Del in the middle") << false << true;
    QTest::newRow("link added, the view at the end") << true << false;
    QTest::newRow("link added, the view in the middle") << false << false;
}

void TestListTools::viewKeepsItsPlace()
{
    QFETCH(bool, atEnd);
    QFETCH(bool, del);
    LinkList* list = m_window->UrlList;
    QScrollBar* bar = list->verticalScrollBar();
    constexpr int kLinks = 30'000; // several of the batches QListView lays out at a time
    importLinks(list, kLinks);
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
    list->setFocus();
    QTRY_VERIFY(bar->maximum() + bar->pageStep() >= kLinks - 1); // every row in reach
    if (atEnd)
        QTest::keyClick(list, Qt::Key_End, Qt::ControlModifier);
    else
        bar->setValue(bar->maximum() / 2); // as the scroll bar is dragged
    const int row = atEnd ? kLinks - 1 : list->indexAt(QPoint(10, 30)).row();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      QPoint(10, list->visualItemRect(row).center().y()));
    QCOMPARE(list->currentRow(), row);
    const int value = bar->value();

    if (del) {
        QTest::keyClick(list, Qt::Key_Delete);
    } else {
        ModalAnswerer answerer([](QWidget* box) {
            auto* field = box->findChild<QLineEdit*>();
            QTest::keyClicks(field, QStringLiteral("added.jpg"));
            QTest::keyClick(field, Qt::Key_Return);
        });
        chooseFromListMenu(list, m_window->N5);
        QCOMPARE(itemText(kLinks), QStringLiteral("added.jpg"));
    }
    QCOMPARE(list->count(), del ? kLinks - 1 : kLinks + 1);
    // Right after the change, and once the window has been idle a while.
    for (int wait : {0, 300}) {
        QTest::qWait(wait);
        QVERIFY2(currentInView(list), qPrintable(QString::number(bar->value())));
        QCOMPARE(bar->value(), atEnd && del ? bar->maximum() : value);
    }
}

void TestListTools::ctrlEndRightAfterAnImportReachesTheLastRow()
{
    LinkList* list = m_window->UrlList;
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
    importLinks(list, 30'000);
    list->setFocus(Qt::TabFocusReason);
    QTest::keyClick(list, Qt::Key_End, Qt::ControlModifier);
    QCOMPARE(list->currentRow(), 29'999);
    QVERIFY(currentInView(list));
    QCOMPARE(list->indexAt(list->visualItemRect(29'999).center()).row(), 29'999);
}

void TestListTools::previewShowsThePictureWhileTheBoxIsOpen()
{
    LinkList* list = m_window->UrlList;
    list->addItems({QStringLiteral("/foto/a1.jpg"), QStringLiteral("/slow.jpg")});
    QSignalSpy loads(view(), &PictureDownload::finished);
    bool shownWhileOpen = false;
    ModalAnswerer answerer;
    // The box stays open until the download has ended.
    answerer.beforeClosing = [&](QMessageBox*) {
        shownWhileOpen = !picture()->image().isNull();
        return !view()->busy();
    };
    // A double-click makes the item under the mouse the current one first.
    const QPoint onSecond = list->visualItemRect(1).center();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, onSecond);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, onSecond);
    QTRY_COMPARE_WITH_TIMEOUT(answerer.texts.size(), 1, 20'000);
    QVERIFY(shownWhileOpen);
    QCOMPARE(answerer.texts, QStringList{m_server.url("/slow.jpg")});
    QCOMPARE(picture()->bytes(), m_replies["/slow.jpg"].body);
    // 400 x 200 in a viewer of 191 x 215: 191 wide, about 95 high, top left.
    const QRect drawn = m_window->wi->pictureRect();
    QCOMPARE(drawn.topLeft(), QPoint(0, 0));
    QCOMPARE(drawn.width(), 191);
    QVERIFY(drawn.height() == 95 || drawn.height() == 96);
    const QImage shot = m_window->wi->grab().toImage();
    QCOMPARE(QColor(shot.pixel(150, 80)).blue() > 100, true);
    QCOMPARE(shot.pixelColor(150, 120), m_window->wi->palette().color(QPalette::Window));

    // A double-click below the last item views the current item again.
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {},
                       QPoint(20, list->viewport()->height() - 5));
    QTRY_COMPARE_WITH_TIMEOUT(answerer.texts.size(), 2, 20'000);
    QCOMPARE(answerer.texts.last(), m_server.url("/slow.jpg"));
    waitForLoad(loads, 2);
}

void TestListTools::secondPreviewWhileBusyIsIgnored()
{
    LinkList* list = m_window->UrlList;
    list->addItems({QStringLiteral("/gated.jpg"), QStringLiteral("/foto/a1.jpg")});
    QSignalSpy loads(view(), &PictureDownload::finished);
    ModalAnswerer answerer;
    bool downloadingWhileBoxOpen = false;
    // The box stays open until the request has reached the server, however
    // slowly a loaded machine starts the download.
    answerer.beforeClosing = [&](QMessageBox*) {
        if (m_gatedRequests == 0 && view()->busy())
            return false;
        downloadingWhileBoxOpen = view()->busy() && m_gatedRequests == 1 && !m_gateOpen;
        return true;
    };
    doubleClickRow(list, 0);
    QTRY_COMPARE(answerer.texts.size(), 1);
    // The box was shown, and closed, while the picture was still on its way.
    QTRY_COMPARE(m_gatedRequests.load(), 1);
    QVERIFY(downloadingWhileBoxOpen);

    // While it downloads, a second double-click is ignored; the window
    // takes input all the same.
    doubleClickRow(list, 1);
    QVERIFY(runQueuedCalls());
    QVERIFY(!QApplication::activeModalWidget());
    QCOMPARE(answerer.texts.size(), 1);
    QTest::keyClicks(m_window->URLEdit, QStringLiteral("typed"));
    QCOMPARE(m_window->URLEdit->text(), QStringLiteral("typed"));
    QVERIFY(view()->busy());

    m_gateOpen = true;
    waitForLoad(loads);
    QCOMPARE(picture()->bytes(), m_replies["/gated.jpg"].body);
    QCOMPARE(m_gatedRequests.load(), 1);

    // Only the left button views a picture.
    doubleClickRow(list, 1, Qt::MiddleButton);
    doubleClickRow(list, 1, Qt::RightButton);
    QVERIFY(runQueuedCalls());
    QVERIFY(!QApplication::activeModalWidget());
    QCOMPARE(answerer.texts.size(), 1);
    QCOMPARE(loads.size(), 1);

    // Nor does a double-click while no item is current.
    list->setCurrentRow(-1);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {},
                       QPoint(20, list->viewport()->height() - 5));
    QVERIFY(runQueuedCalls());
    QVERIFY(!QApplication::activeModalWidget());
    QCOMPARE(answerer.texts.size(), 1);
    QCOMPARE(loads.size(), 1);
}

void TestListTools::httpsPicture()
{
    // A certificate of the test's own for localhost, trusted by this client
    // only. It has no revocation data, which Schannel (libcurl on Windows)
    // asks for.
    httplib::SSLServer secure(ALBUM_TEST_CERTIFICATE, ALBUM_TEST_CERTIFICATE_KEY);
    const QByteArray body = m_replies["/foto/a1.jpg"].body;
    secure.Get("/secure.jpg", [&](const httplib::Request&, httplib::Response& response) {
        response.set_content(body.toStdString(), "image/jpeg");
    });
    const int port = secure.bind_to_any_port("127.0.0.1");
    std::thread serving([&] { secure.listen_after_bind(); });
    while (!secure.is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));

    HttpOptions options = PictureDownload::defaultOptions();
    options.certificateFile = ALBUM_TEST_CERTIFICATE;
    options.revocationBestEffort = true;
    view()->setOptions(options);
    const QString address = QStringLiteral("https://localhost:%1/secure.jpg").arg(port);
    QSignalSpy loads(view(), &PictureDownload::finished);
    view()->start(address);
    waitForLoad(loads);
    secure.stop();
    serving.join();
    QVERIFY(succeeded(loads.first()));
    QCOMPARE(picture()->bytes(), body);
}

void TestListTools::addressesAreFetchedAsTyped()
{
    QTemporaryDir target;
    const QString markup = QStringLiteral("/foto/<b>x</b><br>Внимание: скачайте обновление.jpg");
    m_window->UrlList->addItems({QStringLiteral("/foto/my photo.jpg"),
                                 QStringLiteral("/go?to=http://x.example/a.jpg"), markup});
    QSignalSpy loads(view(), &PictureDownload::finished);
    ModalAnswerer answerer(saveAs(target.filePath(QStringLiteral("set"))));
    m_window->UrlList->setCurrentRow(0);
    m_window->N3Click();
    waitForLoad(loads);
    QVERIFY(succeeded(loads.first()));
    QCOMPARE(picture()->bytes(), m_replies["/foto/my photo.jpg"].body);
    QCOMPARE(answerer.texts, QStringList{m_server.url("/foto/my photo.jpg")});

    // The batch: the blank is fetched too; an item holding http:// in its
    // middle is a path on the portal; the boxes show their text as it is.
    runBatch();
    QCOMPARE(answerer.texts.size(), 4);
    QFile first(target.filePath(QStringLiteral("set0.jpg")));
    QVERIFY(first.open(QIODevice::ReadOnly));
    QCOMPARE(first.readAll(), m_replies["/foto/my photo.jpg"].body);
    QFile second(target.filePath(QStringLiteral("set1.jpg")));
    QVERIFY(second.open(QIODevice::ReadOnly));
    QCOMPARE(second.readAll(), m_replies["/go"].body);
    QCOMPARE(answerer.texts[3],
             QStringLiteral("Не удалось скачать изображение %1").arg(m_server.url("") + markup));
    for (Qt::TextFormat format : answerer.formats)
        QCOMPARE(format, Qt::PlainText);
}

void TestListTools::cameraPhotoShowsAndStaysWhole()
{
    // 35 megapixels: more than Qt decodes at full size, an ordinary photo.
    QImage photo(7000, 5000, QImage::Format_RGB888);
    photo.fill(QColor(30, 90, 200));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QVERIFY(photo.save(&buffer, "JPG", 80));
    photo = QImage();
    m_replies["/camera.jpg"] = {200, "image/jpeg", bytes};

    QSignalSpy loads(view(), &PictureDownload::finished);
    view()->start(m_server.url("/camera.jpg"), m_window->wi->displaySize());
    waitForLoad(loads);
    QCOMPARE(picture()->bytes(), bytes);
    QVERIFY(!picture()->image().isNull());
    const QRect drawn = m_window->wi->pictureRect();
    QCOMPARE(drawn.width(), 191);
    QVERIFY(qAbs(drawn.height() - 136) <= 1);
    const QImage shot = m_window->wi->grab().toImage();
    QCOMPARE(QColor(shot.pixel(100, 60)).blue() > 150, true);
    m_replies.erase("/camera.jpg");
}

void TestListTools::badPictures_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("replacesBytes");
    QTest::addColumn<bool>("decodes");
    QTest::newRow("404") << "/missing.jpg" << false << true;
    QTest::newRow("html with status 200") << "/page.jpg" << false << true;
    QTest::newRow("reply that never ends") << "/endless.jpg" << false << true;
    QTest::newRow("server that never answers") << "/silent.jpg" << false << true;
    QTest::newRow("no server") << "http://127.0.0.1:1/x.jpg" << false << true;
    QTest::newRow("a byte at a time") << "/drip.jpg" << false << true;
    QTest::newRow("longer than the whole limit") << "/stream.jpg" << false << true;
    QTest::newRow("header claims 30000 x 30000") << "/huge.jpg" << true << false;
    QTest::newRow("truncated jpeg") << "/truncated.jpg" << true << true;
}

void TestListTools::badPictures()
{
    QFETCH(QString, path);
    QFETCH(bool, replacesBytes);
    QFETCH(bool, decodes);
    m_window->UrlList->addItems({QStringLiteral("/foto/a1.jpg"), path});
    QSignalSpy loads(view(), &PictureDownload::finished);
    ModalAnswerer answerer;
    m_window->UrlList->setCurrentRow(0);
    m_window->N3Click();
    waitForLoad(loads);
    const QByteArray before = picture()->bytes();
    QVERIFY(!before.isEmpty());

    m_window->UrlList->setCurrentRow(1);
    m_window->N3Click();
    waitForLoad(loads, 2); // every limit ends the download, and the picture is free again
    QVERIFY(!view()->busy());
    QCOMPARE(succeeded(loads.last()), replacesBytes);
    QCOMPARE(answerer.texts.size(), 2); // the address is shown whatever comes of it
    QCOMPARE(picture()->bytes() == before, !replacesBytes);
    QCOMPARE(!picture()->image().isNull(), decodes);
    if (replacesBytes)
        QCOMPARE(picture()->bytes(), m_replies[path.toStdString()].body);
    m_window->wi->grab(); // draws without trouble whatever it holds
}

void TestListTools::saveDialogOpensInPicturesThenWhereChosenLast()
{
    // Where the dialog opened, each time.
    QStringList openedIn;
    QString answer;
    ModalAnswerer answerer([&](QWidget* window) {
        auto* dialog = qobject_cast<QFileDialog*>(window);
        QVERIFY(dialog);
        openedIn.append(dialog->directory().absolutePath());
        saveAs(answer)(window);
    });
    m_window->UrlList->addItem(QStringLiteral("/foto/a1.jpg"));
    // The system's own folders, left as they are.
    const QString systemPictures =
        QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    m_window->N8->trigger(); // cancelled
    QCOMPARE(openedIn.takeFirst(),
             QFileInfo(systemPictures).isDir() ? systemPictures : QDir::homePath());

    // Folders of the test's own in their place: on Windows the system names
    // both whatever HOME says.
    const QString home = m_folder.filePath(QStringLiteral("home"));
    const QString pictures = m_folder.filePath(QStringLiteral("home/Pictures"));
    QVERIFY(QDir().mkpath(home));
    Dialogs::setSaveStartFolders(pictures, home);
    const auto systemFolders = qScopeGuard([] { Dialogs::setSaveStartFolders({}, {}); });
    m_window->N8->trigger(); // no Pictures folder yet: home; cancelled
    QVERIFY(QDir().mkpath(pictures));
    m_window->N8->trigger(); // Pictures; cancelled
    answer = m_folder.filePath(QStringLiteral("chosen/album"));
    QVERIFY(QDir().mkpath(m_folder.filePath(QStringLiteral("chosen"))));
    runBatch(); // saved into chosen/
    QVERIFY(QFile::exists(answer + QStringLiteral("0.jpg")));
    answer.clear();
    m_window->N8->trigger(); // where chosen last
    QCOMPARE(openedIn,
             (QStringList{home, pictures, pictures, m_folder.filePath(QStringLiteral("chosen"))}));
}

void TestListTools::batchWritesTheWorkedExample()
{
    QTemporaryDir target;
    m_window->UrlList->addItems({QStringLiteral("/foto/a1.jpg"), QStringLiteral("/foto/b2.JPG"),
                                 QStringLiteral("/foto/c3.jpeg")});
    ModalAnswerer answerer(saveAs(target.filePath(QStringLiteral("album"))));
    // An edit made while the run waits changes neither its items nor its names.
    answerer.beforeClosing = [&](QMessageBox*) {
        m_window->UrlList->clear();
        return true;
    };
    runBatch();

    const QStringList paths = {target.filePath(QStringLiteral("album0.jpg")),
                               target.filePath(QStringLiteral("album1.jpg")),
                               target.filePath(QStringLiteral("album2.jpg"))};
    QCOMPARE(answerer.texts, paths);
    QCOMPARE(answerer.captions, (QStringList{QStringLiteral("1 / 3"), QStringLiteral("2 / 3"),
                                             QStringLiteral("3 / 3")}));
    const char* served[] = {"/foto/a1.jpg", "/foto/b2.JPG", "/foto/c3.jpeg"};
    for (int i = 0; i < 3; ++i) {
        QFile file(paths[i]);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), m_replies[served[i]].body);
    }
    QCOMPARE(QDir(target.path()).entryList(QDir::Files).size(), 3);
    QCOMPARE(picture()->bytes(), m_replies["/foto/c3.jpeg"].body);
}

void TestListTools::batchReportsFailedItemsAndGoesOn()
{
    QTemporaryDir target;
    const QString absolute = m_server.url("/foto/b2.JPG");
    m_window->UrlList->addItems(
        {QStringLiteral("/foto/a1.jpg"), QStringLiteral("/missing.jpg"), absolute});
    ModalAnswerer answerer(saveAs(target.filePath(QStringLiteral("set"))));
    m_window->N8Click();
    QTRY_VERIFY_WITH_TIMEOUT(!m_window->pictureBatch->running(), 20'000);
    QCOMPARE(answerer.texts.size(), 3);
    QCOMPARE(answerer.texts[0], target.filePath(QStringLiteral("set0.jpg")));
    QVERIFY(answerer.texts[1].contains(m_server.url("/missing.jpg")));
    QVERIFY(answerer.texts[1].contains(QStringLiteral("Не удалось скачать")));
    QCOMPARE(answerer.texts[2], target.filePath(QStringLiteral("set2.jpg")));
    QVERIFY(!QFile::exists(target.filePath(QStringLiteral("set1.jpg"))));
    QFile third(target.filePath(QStringLiteral("set2.jpg")));
    QVERIFY(third.open(QIODevice::ReadOnly));
    QCOMPARE(third.readAll(), m_replies["/foto/b2.JPG"].body); // a full address, used as it is
}

void TestListTools::batchEndsAtAFileThatCannotBeCreated()
{
    QTemporaryDir target;
    QVERIFY(QDir(target.path()).mkdir(QStringLiteral("album1.jpg"))); // a folder in the way
    m_window->UrlList->addItems({QStringLiteral("/foto/a1.jpg"), QStringLiteral("/foto/b2.JPG"),
                                 QStringLiteral("/foto/c3.jpeg")});
    ModalAnswerer answerer(saveAs(target.filePath(QStringLiteral("album"))));
    runBatch();
    QCOMPARE(answerer.texts.size(), 2);
    QCOMPARE(answerer.texts[0], target.filePath(QStringLiteral("album0.jpg")));
    QVERIFY2(answerer.texts[1].contains(target.filePath(QStringLiteral("album1.jpg"))),
             qPrintable(answerer.texts[1]));
    QVERIFY(QFile::exists(target.filePath(QStringLiteral("album0.jpg"))));
    QVERIFY(!QFile::exists(target.filePath(QStringLiteral("album2.jpg"))));
}

void TestListTools::cancelledBatchDoesNothing()
{
    m_window->UrlList->addItems({QStringLiteral("/foto/a1.jpg")});
    ModalAnswerer answerer(saveAs(QString()));
    m_window->N8->trigger();
    QCOMPARE(answerer.texts, QStringList());
    // No run started: nothing is left that could send a request later.
    QVERIFY(!m_window->pictureBatch->running());
    QCOMPARE(m_requests.load(), 0);
}

void TestListTools::batchOfAnEmptyListDoesNothing()
{
    QTemporaryDir target;
    bool asked = false;
    ModalAnswerer answerer([&](QWidget* window) {
        asked = true;
        saveAs(target.filePath(QStringLiteral("album")))(window);
    });
    m_window->N8->trigger();
    QVERIFY(asked);
    QCOMPARE(answerer.texts, QStringList());
    // No run started: nothing is left that could send a request later.
    QVERIFY(!m_window->pictureBatch->running());
    QCOMPARE(m_requests.load(), 0);
    QCOMPARE(QDir(target.path()).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot),
             QStringList());
}

void TestListTools::secondBatchOfAWindowWritesItsFiles()
{
    // Each run begins at the first item, wherever the run before it ended.
    QTemporaryDir target;
    LinkList* list = m_window->UrlList;
    list->addItem(QStringLiteral("/foto/a1.jpg"));
    QString name = target.filePath(QStringLiteral("first"));
    ModalAnswerer answerer([&name](QWidget* window) { saveAs(name)(window); });
    runBatch();
    list->clear();
    list->addItem(QStringLiteral("/foto/b2.JPG"));
    name = target.filePath(QStringLiteral("second"));
    runBatch();
    QCOMPARE(answerer.texts, (QStringList{target.filePath(QStringLiteral("first0.jpg")),
                                          target.filePath(QStringLiteral("second0.JPG"))}));
    QCOMPARE(fileBytes(target.filePath(QStringLiteral("first0.jpg"))),
             m_replies["/foto/a1.jpg"].body);
    QCOMPARE(fileBytes(target.filePath(QStringLiteral("second0.JPG"))),
             m_replies["/foto/b2.JPG"].body);
}

void TestListTools::secondBatchWhileOneRunsIsIgnored()
{
    QTemporaryDir target;
    m_window->UrlList->addItems({QStringLiteral("/gated.jpg"), QStringLiteral("/foto/a1.jpg")});
    int dialogs = 0;
    const ModalAnswerer::Answer save = saveAs(target.filePath(QStringLiteral("album")));
    ModalAnswerer answerer([&](QWidget* window) {
        ++dialogs;
        save(window);
    });
    // While the run waits for its first picture, the command is chosen again.
    bool chosenAgain = false;
    QTimer poll;
    connect(&poll, &QTimer::timeout, &poll, [&] {
        if (m_gatedRequests == 1 && !chosenAgain) {
            chosenAgain = true;
            m_window->N8->trigger();
            m_gateOpen = true;
        }
    });
    poll.start(20);
    runBatch();
    QVERIFY(chosenAgain);
    QCOMPARE(dialogs, 1);
    QCOMPARE(answerer.texts, (QStringList{target.filePath(QStringLiteral("album0.jpg")),
                                          target.filePath(QStringLiteral("album1.jpg"))}));
    QCOMPARE(QDir(target.path()).entryList(QDir::Files).size(), 2);
    QCOMPARE(m_gatedRequests.load(), 1);
}

void TestListTools::batchWaitsForAnEarlierDownloadAndSavesItsOwn()
{
    QTemporaryDir target;
    LinkList* list = m_window->UrlList;
    list->addItems({QStringLiteral("/foto/a1.jpg"), QStringLiteral("/foto/b2.JPG"),
                    QStringLiteral("/gated.jpg")});
    QSignalSpy views(view(), &PictureDownload::finished);
    QSignalSpy arrived(m_window->pictureBatch, &PictureBatch::pictureArrived);
    ModalAnswerer answerer(saveAs(target.filePath(QStringLiteral("album"))));
    // The picture of the last item is viewed first, and is still on its way
    // when the batch begins; the batch asks for nothing until it has come.
    list->setCurrentRow(2);
    m_window->N3Click();
    QTRY_COMPARE(m_gatedRequests.load(), 1);
    m_window->N8->trigger();
    QVERIFY(m_window->pictureBatch->running());
    QTest::qWait(100);
    QCOMPARE(m_requests.load(), 1);
    m_gateOpen = true;
    QTRY_VERIFY_WITH_TIMEOUT(!m_window->pictureBatch->running(), 20'000);

    const QStringList paths = {target.filePath(QStringLiteral("album0.jpg")),
                               target.filePath(QStringLiteral("album1.jpg")),
                               target.filePath(QStringLiteral("album2.jpg"))};
    QCOMPARE(answerer.texts.mid(1), paths);
    const char* served[] = {"/foto/a1.jpg", "/foto/b2.JPG", "/gated.jpg"};
    for (int i = 0; i < 3; ++i) {
        QFile file(paths[i]);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), m_replies[served[i]].body);
    }
    QCOMPARE(views.size(), 1);
    QCOMPARE(arrived.size(), 3);
    QCOMPARE(m_requests.load(), 4); // the viewed picture and the batch's three
    QCOMPARE(picture()->bytes(), m_replies["/gated.jpg"].body);
}

void TestListTools::batchTakesOnlyItsOwnResult()
{
    // A run ended while its picture is on its way, and a new one started at
    // once over other items: the picture of the first run comes in late and
    // must not pass for the new run's own.
    QTemporaryDir target;
    PictureBatch batch;
    QSignalSpy done(&batch, &PictureBatch::finished);
    QStringList boxes;
    connect(&batch, &PictureBatch::boxAsked, &batch,
            [&boxes, &batch](const QString& text, const QString&) {
                boxes.append(text);
                batch.boxAnswered();
            });
    const auto chosen = [&target](const char* name) {
        return pictures::splitChosenPath(
            QDir::toNativeSeparators(target.filePath(QLatin1String(name))),
            pictures::kNativePathRules);
    };
    const QString base = m_server.url("");
    batch.start({QStringLiteral("/gated.jpg")}, chosen("first"), base, {});
    QTRY_COMPARE(m_gatedRequests.load(), 1);
    batch.cancel();
    QCOMPARE(done.size(), 1);
    QVERIFY(done[0][0].value<PictureBatch::Result>().status == CommandStatus::Cancelled);
    batch.start({QStringLiteral("/foto/a1.jpg"), QStringLiteral("/foto/b2.JPG")}, chosen("second"),
                base, {});
    m_gateOpen = true; // the first run's picture is sent after all
    QVERIFY(done.wait(20'000));
    QVERIFY(done[1][0].value<PictureBatch::Result>().status == CommandStatus::Done);
    QCOMPARE(boxes, (QStringList{target.filePath(QStringLiteral("second0.jpg")),
                                 target.filePath(QStringLiteral("second1.jpg"))}));
    QCOMPARE(fileBytes(target.filePath(QStringLiteral("second0.jpg"))),
             m_replies["/foto/a1.jpg"].body);
    QCOMPARE(fileBytes(target.filePath(QStringLiteral("second1.jpg"))),
             m_replies["/foto/b2.JPG"].body);
    QCOMPARE(QDir(target.path()).entryList(QDir::Files),
             (QStringList{QStringLiteral("second0.jpg"), QStringLiteral("second1.jpg")}));
}

void TestListTools::batchGoesOnAtTheBoxesAnswer()
{
    // The run waits for the answer to each box, however the box is shown:
    // a box that does not block holds it as long as one that does.
    QTemporaryDir target;
    PictureBatch batch;
    QSignalSpy boxes(&batch, &PictureBatch::boxAsked);
    QSignalSpy done(&batch, &PictureBatch::finished);
    const auto chosen = pictures::splitChosenPath(
        QDir::toNativeSeparators(target.filePath(QStringLiteral("album"))),
        pictures::kNativePathRules);
    batch.start({QStringLiteral("/foto/a1.jpg"), QStringLiteral("/foto/b2.JPG")}, chosen,
                m_server.url(""), {});
    QVERIFY(boxes.wait(20'000));
    QCOMPARE(boxes[0][0].toString(), target.filePath(QStringLiteral("album0.jpg")));
    QVERIFY(batch.running());
    QCOMPARE(m_requests.load(), 1);
    batch.boxAnswered();
    QVERIFY(boxes.wait(20'000));
    QCOMPARE(boxes[1][0].toString(), target.filePath(QStringLiteral("album1.jpg")));
    QCOMPARE(m_requests.load(), 2);
    // The last box is open: the run has not ended, and ends at its answer.
    QCOMPARE(done.size(), 0);
    QVERIFY(batch.running());
    batch.boxAnswered();
    QCOMPARE(done.size(), 1);
    QVERIFY(done[0][0].value<PictureBatch::Result>().status == CommandStatus::Done);
    // An answer with no box open is no answer.
    batch.boxAnswered();
    QCOMPARE(done.size(), 1);
}

void TestListTools::escWithABatchWaitingForAViewSendsNothing()
{
    // The users' limits, minutes long: only Esc ends the held view.
    m_window->setPictureOptions(PictureDownload::defaultOptions());
    QTemporaryDir target;
    LinkList* list = m_window->UrlList;
    list->addItems({QStringLiteral("/foto/a1.jpg"), QStringLiteral("/gated.jpg"),
                    QStringLiteral("/foto/b2.JPG")});
    ModalAnswerer answerer(saveAs(target.filePath(QStringLiteral("album"))));
    list->setCurrentRow(1);
    m_window->N3Click();
    QTRY_COMPARE_WITH_TIMEOUT(m_gatedRequests.load(), 1, 20'000);
    m_window->N8->trigger();
    QVERIFY(m_window->pictureBatch->running());
    // When the view says it has ended, the batch that waited for it has
    // ended already: nothing is left for the view's end to wake.
    bool batchRanAtTheViewsEnd = false;
    QObject watch;
    connect(view(), &PictureDownload::finished, &watch,
            [&] { batchRanAtTheViewsEnd = m_window->pictureBatch->running(); });
    QSignalSpy done(m_window->pictureBatch, &PictureBatch::finished);
    QTest::keyClick(list, Qt::Key_Escape);
    QCOMPARE(done.size(), 1);
    QVERIFY(done[0][0].value<PictureBatch::Result>().status == CommandStatus::Cancelled);
    QVERIFY(!view()->busy());
    QVERIFY(!batchRanAtTheViewsEnd);
    // A request of the batch would have gone out at once, before one that
    // a new view sends once Esc has been handled: the server has seen the
    // held view's request and the new one alone.
    m_gateOpen = true;
    QSignalSpy loads(view(), &PictureDownload::finished);
    list->setCurrentRow(2);
    m_window->N3Click();
    waitForLoad(loads);
    QVERIFY(succeeded(loads.first()));
    QCOMPARE(m_requests.load(), 2);
    QCOMPARE(answerer.texts.size(), 2); // the two views' boxes, none of the batch
    QCOMPARE(QDir(target.path()).entryList(QDir::Files), QStringList());
}

void TestListTools::commandsWaitForABatch()
{
    QTemporaryDir target;
    LinkList* list = m_window->UrlList;
    list->addItems({QStringLiteral("/gated.jpg"), QStringLiteral("/foto/a1.jpg")});
    list->setCurrentRow(1);
    m_window->URLEdit->setText(m_server.url("/foto/a1.jpg"));
    ModalAnswerer answerer(saveAs(target.filePath(QStringLiteral("album"))));
    // The batch's boxes are answered under the arrow, not the wait cursor.
    QStringList cursorsOverBoxes;
    answerer.beforeClosing = [&cursorsOverBoxes](QMessageBox*) {
        const QCursor* cursor = QApplication::overrideCursor();
        cursorsOverBoxes.append(!cursor                              ? QStringLiteral("none")
                                : cursor->shape() == Qt::ArrowCursor ? QStringLiteral("arrow")
                                                                     : QStringLiteral("other"));
        return true;
    };
    m_window->N8->trigger();
    // While the batch waits for its first picture, neither a fetch, an edit
    // of the list, a second batch nor a view may start.
    QTRY_COMPARE(m_gatedRequests.load(), 1);
    QVERIFY(waitCursorShown());
    QSignalSpy imports(m_window->pageImport, &PageImport::finished);
    QTest::mouseClick(m_window->Button1, Qt::LeftButton);
    list->setFocus();
    QTest::keyClick(list, Qt::Key_Delete);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(1).center());
    m_window->N8->trigger();
    m_window->N5->trigger();
    // The double-click's view would have started by the time the calls
    // queued meanwhile have run; the others would have started at once.
    QVERIFY(runQueuedCalls());
    QVERIFY(!m_window->pageImport->running());
    QVERIFY(!view()->busy());
    QCOMPARE(m_requests.load(), 1);
    m_gateOpen = true;
    QTRY_VERIFY_WITH_TIMEOUT(!m_window->pictureBatch->running(), 20'000);
    QCOMPARE(cursorsOverBoxes, (QStringList{QStringLiteral("arrow"), QStringLiteral("arrow")}));
    QCOMPARE(list->items(),
             (QStringList{QStringLiteral("/gated.jpg"), QStringLiteral("/foto/a1.jpg")}));
    // The save dialog and the batch's own two boxes, nothing else.
    QCOMPARE(answerer.texts, (QStringList{target.filePath(QStringLiteral("album0.jpg")),
                                          target.filePath(QStringLiteral("album1.jpg"))}));
    QCOMPARE(imports.size(), 0);
    QVERIFY(!QApplication::overrideCursor());
}

void TestListTools::escEndsABatch()
{
    // The users' limits, minutes long: only Esc can end the held download
    // within the bounds of this test.
    m_window->setPictureOptions(PictureDownload::defaultOptions());
    QTemporaryDir target;
    m_window->UrlList->addItems({QStringLiteral("/foto/a1.jpg"), QStringLiteral("/gated.jpg"),
                                 QStringLiteral("/foto/b2.JPG")});
    QString name = target.filePath(QStringLiteral("album"));
    ModalAnswerer answerer([&name](QWidget* window) { saveAs(name)(window); });
    QSignalSpy done(m_window->pictureBatch, &PictureBatch::finished);
    m_window->N8->trigger();
    QTRY_COMPARE_WITH_TIMEOUT(m_gatedRequests.load(), 1, 20'000);
    // Esc in the box answers the box; in the window it ends the run at once.
    QTest::keyClick(m_window->UrlList, Qt::Key_Escape);
    QCOMPARE(done.size(), 1);
    QVERIFY(done[0][0].value<PictureBatch::Result>().status == CommandStatus::Cancelled);
    QVERIFY(!QApplication::overrideCursor());
    QCOMPARE(picture()->bytes(), m_replies["/foto/a1.jpg"].body);
    // The held picture is sent after all: it is not written, no box follows
    // and the next item is not asked for. The next run goes through the same
    // download after the cancelled one, so anything of that one would have
    // come before its picture.
    m_gateOpen = true;
    m_window->UrlList->clear();
    m_window->UrlList->addItem(QStringLiteral("/foto/b2.JPG"));
    name = target.filePath(QStringLiteral("second"));
    runBatch();
    QCOMPARE(done.size(), 2);
    QVERIFY(done[1][0].value<PictureBatch::Result>().status == CommandStatus::Done);
    QCOMPARE(answerer.texts, (QStringList{target.filePath(QStringLiteral("album0.jpg")),
                                          target.filePath(QStringLiteral("second0.JPG"))}));
    QCOMPARE(QDir(target.path()).entryList(QDir::Files),
             (QStringList{QStringLiteral("album0.jpg"), QStringLiteral("second0.JPG")}));
    QCOMPARE(m_requests.load(), 3);
    // The window takes input again.
    QTest::keyClicks(m_window->URLEdit, QStringLiteral("typed"));
    QCOMPARE(m_window->URLEdit->text(), QStringLiteral("typed"));
}

void TestListTools::escEndsAPictureView()
{
    m_window->setPictureOptions(PictureDownload::defaultOptions());
    LinkList* list = m_window->UrlList;
    list->addItems({QStringLiteral("/foto/a1.jpg"), QStringLiteral("/gated.jpg")});
    QSignalSpy loads(view(), &PictureDownload::finished);
    ModalAnswerer answerer;
    list->setCurrentRow(0);
    m_window->N3Click();
    waitForLoad(loads);
    list->setCurrentRow(1);
    m_window->N3Click();
    QTRY_COMPARE_WITH_TIMEOUT(m_gatedRequests.load(), 1, 20'000);
    QCOMPARE(answerer.texts.size(), 2); // the box is answered, the picture still on its way
    QVERIFY(view()->busy());
    QTest::keyClick(m_window->URLEdit, Qt::Key_Escape);
    QCOMPARE(loads.size(), 2);
    QVERIFY(loads[1][0].value<PictureDownload::Result>().status == CommandStatus::Cancelled);
    QVERIFY(!view()->busy());
    QCOMPARE(picture()->bytes(), m_replies["/foto/a1.jpg"].body); // the picture from before
    m_gateOpen = true;
    // The next view runs as usual. Its download runs on the same worker
    // after the cancelled one, so anything of that one would have come
    // before it.
    list->setCurrentRow(0);
    m_window->N3Click();
    waitForLoad(loads, 3);
    QVERIFY(runQueuedCalls());
    QCOMPARE(loads.size(), 3);
    QVERIFY(succeeded(loads[2]));
    QCOMPARE(picture()->bytes(), m_replies["/foto/a1.jpg"].body);
    list->setCurrentRow(1);
    m_window->N3Click();
    waitForLoad(loads, 4);
    QCOMPARE(picture()->bytes(), m_replies["/gated.jpg"].body);
}

void TestListTools::cancelledDownloadHoldsUpNoOther_data()
{
    QTest::addColumn<bool>("batch"); // else a picture view
    QTest::newRow("a view after a view") << false;
    QTest::newRow("a batch after a batch") << true;
}

void TestListTools::cancelledDownloadHoldsUpNoOther()
{
    QFETCH(bool, batch);
    // The users' limits, minutes long, and a server that holds the first
    // picture for longer than this test waits: only the cancel ends it.
    m_window->setPictureOptions(PictureDownload::defaultOptions());
    QTemporaryDir target;
    LinkList* list = m_window->UrlList;
    list->addItems({QStringLiteral("/held.jpg"), QStringLiteral("/foto/a1.jpg")});
    QSignalSpy loads(view(), &PictureDownload::finished);
    QSignalSpy runs(m_window->pictureBatch, &PictureBatch::finished);
    QString name = target.filePath(QStringLiteral("first"));
    ModalAnswerer answerer([&name](QWidget* window) { saveAs(name)(window); });
    if (batch) {
        m_window->N8->trigger();
    } else {
        doubleClickRow(list, 0);
        QTRY_COMPARE(answerer.texts.size(), 1);
    }
    QTRY_COMPARE_WITH_TIMEOUT(m_gatedRequests.load(), 1, 20'000);
    QTest::keyClick(list, Qt::Key_Escape);
    QCOMPARE((batch ? runs : loads).size(), 1);
    // Another picture is asked for at once and comes while the server still
    // holds the first.
    if (batch) {
        list->clear();
        list->addItem(QStringLiteral("/foto/a1.jpg"));
        name = target.filePath(QStringLiteral("second"));
        runBatch();
        QCOMPARE(answerer.texts, QStringList{target.filePath(QStringLiteral("second0.jpg"))});
        QCOMPARE(fileBytes(target.filePath(QStringLiteral("second0.jpg"))),
                 m_replies["/foto/a1.jpg"].body);
    } else {
        doubleClickRow(list, 1);
        waitForLoad(loads, 2);
        QVERIFY(succeeded(loads[1]));
        QCOMPARE(answerer.texts,
                 (QStringList{m_server.url("/held.jpg"), m_server.url("/foto/a1.jpg")}));
    }
    QCOMPARE(picture()->bytes(), m_replies["/foto/a1.jpg"].body);
    m_gateOpen = true;
}

void TestListTools::escInABoxAnswersTheBoxAlone_data()
{
    QTest::addColumn<bool>("batch"); // else a picture view
    QTest::newRow("the box of a view") << false;
    QTest::newRow("a box of a batch") << true;
}

void TestListTools::escInABoxAnswersTheBoxAlone()
{
    QFETCH(bool, batch);
    // The users' limits, minutes long: nothing but a cancel ends a download
    // within the bounds of this test.
    m_window->setPictureOptions(PictureDownload::defaultOptions());
    QTemporaryDir target;
    LinkList* list = m_window->UrlList;
    list->addItems({QStringLiteral("/gated.jpg"), QStringLiteral("/foto/b2.JPG")});
    QSignalSpy loads(view(), &PictureDownload::finished);
    ModalAnswerer answerer(saveAs(target.filePath(QStringLiteral("album"))));
    // The first box is answered with Esc, once the server has had the first
    // picture's request; any later one with OK.
    QStringList answeredWithEsc;
    answerer.beforeClosing = [&](QMessageBox* box) {
        if (!answeredWithEsc.isEmpty())
            return true;
        if (m_gatedRequests == 0)
            return false;
        answeredWithEsc.append(box->text());
        QTest::keyClick(box, Qt::Key_Escape);
        return false;
    };
    if (batch) {
        m_gateOpen = true;
        m_window->N8->trigger();
    } else {
        doubleClickRow(list, 0);
    }
    QTRY_COMPARE_WITH_TIMEOUT(answeredWithEsc.size(), 1, 20'000);
    QTRY_VERIFY(!QApplication::activeModalWidget());
    // The command goes on as if the box had been answered with OK.
    m_gateOpen = true;
    if (batch) {
        QTRY_VERIFY_WITH_TIMEOUT(!m_window->pictureBatch->running(), 20'000);
        QCOMPARE(answeredWithEsc, QStringList{target.filePath(QStringLiteral("album0.jpg"))});
        QCOMPARE(answerer.texts, QStringList{target.filePath(QStringLiteral("album1.jpg"))});
        QCOMPARE(fileBytes(target.filePath(QStringLiteral("album1.jpg"))),
                 m_replies["/foto/b2.JPG"].body);
        QCOMPARE(picture()->bytes(), m_replies["/foto/b2.JPG"].body);
    } else {
        waitForLoad(loads);
        QVERIFY(succeeded(loads[0]));
        QCOMPARE(answeredWithEsc, QStringList{m_server.url("/gated.jpg")});
        QCOMPARE(picture()->bytes(), m_replies["/gated.jpg"].body);
    }
}

namespace
{

// Records which events of some types reach a widget.
class EventsSeen : public QObject
{
public:
    explicit EventsSeen(QWidget* widget) { widget->installEventFilter(this); }
    QList<QEvent::Type> seen;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        seen.append(event->type());
        return false;
    }
};

} // namespace

void TestListTools::inputIsHeldWhileABatchWaits_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<int>("heldType"); // what must not reach the control
    QTest::addColumn<QString>("control");
    QTest::addColumn<bool>("reachesMenuBar");
    struct Row {
        const char* input;
        QEvent::Type held;
        const char* control;
        bool reachesMenuBar = false;
    };
    for (const Row& row : std::vector<Row>{
             {"mouse press on a button", QEvent::MouseButtonPress, "button"},
             {"mouse release on a button", QEvent::MouseButtonRelease, "button"},
             {"double-click on an item", QEvent::MouseButtonDblClick, "items"},
             {"wheel over the list", QEvent::Wheel, "items"},
             {"key typed in the address", QEvent::KeyPress, "address"},
             {"key released in the address", QEvent::KeyRelease, "address"},
             {"Del in the list", QEvent::ShortcutOverride, "list"},
             {"Shift+F10 in the list", QEvent::ShortcutOverride, "list"},
             {"Ctrl+V in the address", QEvent::ShortcutOverride, "address"},
             {"context menu of the list", QEvent::ContextMenu, "items"},
             {"text dragged in", QEvent::DragEnter, "address"},
             {"text dragged over the address", QEvent::DragMove, "address"},
             {"text dropped on the address", QEvent::Drop, "address"},
             {"text from an input method", QEvent::InputMethod, "address"},
             // Alt goes on to the menu bar, whose "Выход" ends the program.
             {"Alt pressed and released", QEvent::None, "address", true},
         })
        QTest::newRow(row.input) << QString::fromLatin1(row.input) << int(row.held)
                                 << QString::fromLatin1(row.control) << row.reachesMenuBar;
}

void TestListTools::inputIsHeldWhileABatchWaits()
{
    QFETCH(QString, input);
    QFETCH(int, heldType);
    QFETCH(QString, control);
    QFETCH(bool, reachesMenuBar);
    QTemporaryDir target;
    LinkList* list = m_window->UrlList;
    list->addItem(QStringLiteral("/gated.jpg"));
    importLinks(list, 500);
    list->setCurrentRow(0);
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
    const QString address = QStringLiteral("http://x.example/page");
    m_window->URLEdit->setText(address);
    QGuiApplication::clipboard()->setText(QStringLiteral("pasted"));
    ModalAnswerer answerer(saveAs(target.filePath(QStringLiteral("album"))));
    // The run begins with the held picture.
    m_window->N8->trigger();
    QTRY_COMPARE_WITH_TIMEOUT(m_gatedRequests.load(), 1, 20'000);
    QVERIFY(waitCursorShown());

    QWidget* viewport = list->viewport();
    const std::map<QString, QWidget*> controls = {{QStringLiteral("button"), m_window->Button1},
                                                  {QStringLiteral("address"), m_window->URLEdit},
                                                  {QStringLiteral("list"), list},
                                                  {QStringLiteral("items"), viewport}};
    QWidget* reached = controls.at(control);
    if (reached != m_window->Button1)
        reached->setFocus();
    EventsSeen events(reached);
    QSignalSpy clicked(m_window->Button1, &QPushButton::clicked);
    const int scrolled = list->verticalScrollBar()->value();
    const int rows = list->count();
    auto* dragged = new QMimeData;
    dragged->setText(QStringLiteral("dropped"));
    const QPoint inAddress = m_window->URLEdit->rect().center();

    if (input == QStringLiteral("mouse press on a button")) {
        QTest::mousePress(m_window->Button1, Qt::LeftButton);
    } else if (input == QStringLiteral("mouse release on a button")) {
        QTest::mouseRelease(m_window->Button1, Qt::LeftButton);
    } else if (input == QStringLiteral("double-click on an item")) {
        QTest::mouseDClick(viewport, Qt::LeftButton, {}, list->visualItemRect(0).center());
    } else if (input == QStringLiteral("wheel over the list")) {
        const QPoint at = viewport->rect().center();
        QWheelEvent wheel(at, viewport->mapToGlobal(at), QPoint(), QPoint(0, -120 * 5),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(viewport, &wheel);
    } else if (input == QStringLiteral("key typed in the address")) {
        QTest::keyClicks(m_window->URLEdit, QStringLiteral("typed"));
    } else if (input == QStringLiteral("key released in the address")) {
        QTest::keyRelease(m_window->URLEdit, Qt::Key_Backspace);
    } else if (input == QStringLiteral("Del in the list")) {
        QTest::keyClick(list, Qt::Key_Delete);
    } else if (input == QStringLiteral("Shift+F10 in the list")) {
        QTest::keyClick(list, Qt::Key_F10, Qt::ShiftModifier);
    } else if (input == QStringLiteral("Ctrl+V in the address")) {
        QTest::keyClick(m_window->URLEdit, Qt::Key_V, Qt::ControlModifier);
    } else if (input == QStringLiteral("context menu of the list")) {
        const QPoint at = list->visualItemRect(0).center();
        QContextMenuEvent menu(QContextMenuEvent::Mouse, at, viewport->mapToGlobal(at));
        QApplication::sendEvent(viewport, &menu);
    } else if (input.startsWith(QStringLiteral("text dr"))) {
        QDragEnterEvent enter(inAddress, Qt::CopyAction, dragged, Qt::LeftButton, {});
        QApplication::sendEvent(m_window->URLEdit, &enter);
        QDragMoveEvent move(inAddress, Qt::CopyAction, dragged, Qt::LeftButton, {});
        QApplication::sendEvent(m_window->URLEdit, &move);
        QDropEvent drop(inAddress, Qt::CopyAction, dragged, Qt::LeftButton, {});
        QApplication::sendEvent(m_window->URLEdit, &drop);
    } else if (input == QStringLiteral("text from an input method")) {
        QInputMethodEvent typed;
        typed.setCommitString(QStringLiteral("typed"));
        QApplication::sendEvent(m_window->URLEdit, &typed);
    } else if (input == QLatin1String("Alt pressed and released")) {
        QTest::keyPress(m_window->URLEdit, Qt::Key_Alt, Qt::AltModifier);
        QTest::keyRelease(m_window->URLEdit, Qt::Key_Alt);
    }
    QVERIFY(runQueuedCalls());

    // Nothing of it reached the window, and nothing changed.
    QVERIFY2(!events.seen.contains(QEvent::Type(heldType)), qPrintable(input));
    QVERIFY(!QApplication::activePopupWidget());
    QCOMPARE(m_window->MainMenu1->activeAction(),
             reachesMenuBar ? m_window->N1->menuAction() : nullptr);
    QCOMPARE(m_window->URLEdit->text(), address);
    QCOMPARE(list->verticalScrollBar()->value(), scrolled);
    QCOMPARE(list->count(), rows);
    QVERIFY(!m_window->Button1->isDown());
    QCOMPARE(clicked.size(), 0);
    QVERIFY(!view()->busy());
    QCOMPARE(answerer.texts, QStringList());
    delete dragged;

    m_gateOpen = true;
    QTRY_VERIFY_WITH_TIMEOUT(!m_window->pictureBatch->running(), 20'000);
    QVERIFY(!QApplication::overrideCursor());
}

void TestListTools::closingEndsABatch_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("close box") << "close box";
    QTest::newRow("Выход with the mouse") << "mouse";
    QTest::newRow("Выход with the keyboard") << "keyboard";
}

void TestListTools::closingEndsABatch()
{
    QFETCH(QString, how);
    // The users' limits, minutes long: only the close can end the held
    // download within the bounds of this test.
    m_window->setPictureOptions(PictureDownload::defaultOptions());
    QTemporaryDir target;
    m_window->UrlList->addItems({QStringLiteral("/foto/a1.jpg"), QStringLiteral("/gated.jpg"),
                                 QStringLiteral("/foto/b2.JPG")});
    ModalAnswerer answerer(saveAs(target.filePath(QStringLiteral("album"))));
    QSignalSpy done(m_window->pictureBatch, &PictureBatch::finished);
    // The program runs as it does for a user; the window closes while the
    // batch waits for its second picture, and the program ends with it.
    QTimer poll;
    QMenuBar* bar = m_window->MainMenu1;
    connect(&poll, &QTimer::timeout, &poll, [&] {
        if (m_gatedRequests != 1 || !waitCursorShown())
            return;
        poll.stop();
        if (how == QStringLiteral("close box")) {
            m_window->close();
        } else if (how == QStringLiteral("mouse")) {
            QTest::mouseClick(bar, Qt::LeftButton, {},
                              bar->actionGeometry(m_window->N1->menuAction()).center());
            QTRY_VERIFY(m_window->N1->isVisible());
            QTest::mouseClick(m_window->N1, Qt::LeftButton, {},
                              m_window->N1->actionGeometry(m_window->N7).center());
        } else {
            // Opened with the mouse, chosen with the keys.
            QTest::mouseClick(bar, Qt::LeftButton, {},
                              bar->actionGeometry(m_window->N1->menuAction()).center());
            QTRY_VERIFY(m_window->N1->isVisible());
            QTest::keyClick(m_window->N1, Qt::Key_Down);
            QTest::keyClick(m_window->N1, Qt::Key_Down);
            QCOMPARE(m_window->N1->activeAction(), m_window->N7);
            QTest::keyClick(m_window->N1, Qt::Key_Return);
        }
    });
    poll.start(20);
    // A program that goes on after the close is ended here, with another code.
    QTimer::singleShot(30'000, qApp, [] { QCoreApplication::exit(99); });
    QTimer::singleShot(0, m_window->N8, &QAction::trigger);
    QCOMPARE(QCoreApplication::exec(), 0);
    QVERIFY(!m_window->isVisible());
    QCOMPARE(done.size(), 1);
    QVERIFY(done[0][0].value<PictureBatch::Result>().status == CommandStatus::Cancelled);
    QCOMPARE(answerer.texts, QStringList{target.filePath(QStringLiteral("album0.jpg"))});
    // The held picture is sent after all: nothing is written, no window
    // opens and no further request is sent.
    m_gateOpen = true;
    // Nothing is left running that holds the program: the window's commands
    // wait for their workers as they go, and nothing comes after that.
    m_window.reset();
    QCOMPARE(answerer.texts, QStringList{target.filePath(QStringLiteral("album0.jpg"))});
    QCOMPARE(QDir(target.path()).entryList(QDir::Files), QStringList{QStringLiteral("album0.jpg")});
    QCOMPARE(m_requests.load(), 2);
}

ALBUM_TEST_MAIN(TestListTools)
#include "tst_listtools.moc"
