#include "Umine.h"

#include "About.h"
#include "AnchorLayout.h"
#include "AnnouncementFill.h"
#include "CommandGuard.h"
#include "CommandStatus.h"
#include "Dialogs.h"
#include "ErrorReport.h"
#include "FetchText.h"
#include "EscapeKey.h"
#include "GalleryMarkup.h"
#include "HttpClient.h"
#include "LinkExtraction.h"
#include "LinkItemDelegate.h"
#include "LinkList.h"
#include "Memo.h"
#include "PageImport.h"
#include "PictureBatch.h"
#include "PictureDownload.h"
#include "PictureFiles.h"
#include "ProfileReader.h"
#include "ProgramFolder.h"
#include "PushButton.h"
#include "RichEdit.h"
#include "ScreenPlacement.h"
#include "TextDecoding.h"
#include "UKOD.h"
#include "UOpen.h"
#include "WebImage.h"
#include "WindowStyle.h"

#include <QAction>
#include <QClipboard>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QShortcut>
#include <QTextEdit>
#include <QWebEngineView>

QString searchStart;
QString searchEnd;
QString PortalBase;
TFmine* Fmine = nullptr;

namespace
{

constexpr QSize kClientSize(614, 527);

class FixedHeightItems : public LinkItemDelegate
{
public:
    FixedHeightItems(int height, QObject* parent) : LinkItemDelegate(parent), m_height(height) {}
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        return {LinkItemDelegate::sizeHint(option, index).width(), m_height};
    }

private:
    int m_height;
};

// In a group of radio buttons only the selected one is a stop of the Tab key;
// the arrow keys still move between them.
void keepTabStopOnSelected(const QList<QRadioButton*>& group)
{
    const auto update = [group] {
        for (QRadioButton* button : group)
            button->setFocusPolicy(button->isChecked() ? Qt::StrongFocus : Qt::ClickFocus);
    };
    for (QRadioButton* button : group)
        QObject::connect(button, &QRadioButton::toggled, button, update);
    update();
}

QString todayInShortFormat()
{
    return QLocale::system().toString(QDate::currentDate(), QLocale::ShortFormat);
}

} // namespace

TFmine::TFmine(QWidget* parent) : QMainWindow(parent), m_datePiece(todayInShortFormat)
{
    setWindowTitle(QStringLiteral("Генератор альбомов KESTRAVO"));
    setFont(windowFont(QStringLiteral("Tahoma"), 8));
    createControls();
    createMenus();
    createCommands();
    resize(sizeHint());
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(placement::centredIn(frameGeometry().size(), screen->availableGeometry()));
    FormCreate();
}

TFmine::~TFmine()
{
    // What still runs ends without a word to the window that goes.
    disconnect(pageImport, nullptr, this, nullptr);
    disconnect(pictureView, nullptr, this, nullptr);
    disconnect(pictureBatch, nullptr, this, nullptr);
    disconnect(memoFill, nullptr, this, nullptr);
    cancelCommands();
}

bool TFmine::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == UrlList->viewport() && event->type() == QEvent::MouseButtonDblClick &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        // The command runs once the list has handled the double-click, so
        // the item under the mouse is the current one by then.
        QMetaObject::invokeMethod(this, command(&TFmine::N3Click), Qt::QueuedConnection);
    }
    return QMainWindow::eventFilter(watched, event);
}

std::function<void()> TFmine::command(void (TFmine::*handler)())
{
    // A command that waits holds every other off until it ends; one reached
    // meanwhile (a queued double-click, a triggered action) does nothing.
    return ErrorReport::guarded([this, handler] {
        if (!m_guard && !m_closing)
            (this->*handler)();
    });
}

namespace
{

// Raises an error a command brought back, for the error report.
void report(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (...) {
        ErrorReport::showCurrent();
    }
}

} // namespace

void TFmine::createCommands()
{
    pageImport = new PageImport(pageFetchOptions(), this);
    connect(pageImport, &PageImport::finished, this, [this](const PageImport::Result& fetched) {
        m_guard.reset();
        switch (fetched.status) {
        case CommandStatus::Cancelled:
            // Ended by the window's closing or by the user: nothing more to do or say.
            return;
        case CommandStatus::Failed:
            if (fetched.error)
                return report(fetched.error);
            ErrorReport::guarded([this, &fetched] {
                // The failure takes the place of the page, as above, and is
                // said too: an empty list alone cannot tell "no pictures
                // here" from "no page".
                parsetext(fetch::fetchText(fetched.failure));
                const QString settingsFile =
                    m_https ? QString() : QDir::toNativeSeparators(settingsPath());
                Dialogs::message(
                    this, fetch::failureForUser(fetched.failure, URLEdit->text(), settingsFile));
            })();
            return;
        case CommandStatus::Done:
            ErrorReport::guarded([this, &fetched] {
                if (!markersFilled())
                    return;
                showLinks(fetched.links, fetched.cut);
                // A page without links is no failure and shows no box; the
                // empty list says why, for markers that do not fit the site.
                if (UrlList->count() == 0)
                    UrlList->setEmptyNote(fetch::noLinksNote(searchStart, searchEnd));
            })();
            return;
        }
    });

    pictureView = new PictureDownload(this);
    // The picture shows as soon as it arrives, also while the box is open.
    connect(pictureView, &PictureDownload::finished, wi->webPicture(), &WebPicture::show);

    pictureBatch = new PictureBatch(this);
    connect(pictureBatch, &PictureBatch::pictureArrived, wi->webPicture(), &WebPicture::show);
    // The run goes on once the user has closed the box.
    connect(pictureBatch, &PictureBatch::boxAsked, this,
            [this](const QString& text, const QString& caption) {
                Dialogs::openMessage(this, text, caption, [batch = QPointer(pictureBatch)] {
                    if (batch)
                        batch->boxAnswered();
                });
            });
    connect(pictureBatch, &PictureBatch::finished, this, [this](const PictureBatch::Result& run) {
        m_guard.reset();
        if (run.status == CommandStatus::Failed)
            ErrorReport::show(run.failure);
    });

    memoFill = new AnnouncementFill(this, RichEdit1, [this] { return ReloadAll(); });
    connect(memoFill, &AnnouncementFill::finished, this,
            [this](const AnnouncementFill::Result& fill) {
                m_guard.reset();
                switch (fill.status) {
                case CommandStatus::Cancelled:
                    return;
                case CommandStatus::Failed:
                    return report(fill.error);
                case CommandStatus::Done:
                    // The window opens once the command has ended, from the
                    // event loop, not inside the command's own call.
                    QMetaObject::invokeMethod(
                        this, [this, purpose = fill.purpose] { showFill(purpose); },
                        Qt::QueuedConnection);
                    return;
                }
            });

    new EscapeKey(this, [this] { cancelCommands(); });
}

void TFmine::showFill(AnnouncementFill::Purpose purpose)
{
    // Nothing opens after the window has closed.
    if (m_closing)
        return;
    if (purpose == AnnouncementFill::Purpose::Code) {
        FKod->open();
    } else if (std::unique_ptr<TАOpen> preview = memoFill->takePreview()) {
        preview->setAttribute(Qt::WA_DeleteOnClose);
        preview.release()->open();
    }
}

void TFmine::cancelCommands()
{
    // A command that waits for another is ended before the one it waits
    // for: the batch before the view whose end would start its first
    // download.
    pictureBatch->cancel();
    pictureView->cancel();
    pageImport->cancel();
    memoFill->cancel();
}

HttpOptions TFmine::pageFetchOptions()
{
    HttpOptions options;
    options.headers = {"Accept: text/html, */*",
                       "User-Agent: Mozilla/3.0 (compatible; Indy Library)"};
    return options;
}

void TFmine::setPageFetchOptions(HttpOptions options)
{
    pageImport->setOptions(std::move(options), m_https);
}

void TFmine::setPictureOptions(const HttpOptions& options)
{
    pictureView->setOptions(options);
    pictureBatch->setOptions(options);
}

void TFmine::closeEvent(QCloseEvent* event)
{
    // What runs ends with the window: no request, file or window follows.
    m_closing = true;
    cancelCommands();
    QMainWindow::closeEvent(event);
}

void TFmine::showEvent(QShowEvent* event)
{
    m_closing = false;
    QMainWindow::showEvent(event);
}

void TFmine::createControls()
{
    auto* client = new QWidget(this);
    setCentralWidget(client);
    auto* layout = new AnchorLayout(client, kClientSize);
    using A = AnchorLayout;

    wi = new WebImage(client);
    layout->place(wi, QRect(415, 49, 191, 215), A::Top | A::Right);

    Label1 = new QLabel(QStringLiteral("Текст анонса"), client);
    layout->place(Label1, QRect(QPoint(8, 274), labelSize(Label1)), A::Left | A::Top);
    Label2 = new QLabel(QStringLiteral("Изображения"), client);
    layout->place(Label2, QRect(QPoint(17, 3), labelSize(Label2)), A::Left | A::Top);

    Button1 = new PushButton(QStringLiteral("Выполнить"), client);
    layout->place(Button1, QRect(533, 18, 75, 25), A::Top | A::Right);
    connect(Button1, &QPushButton::clicked, this, command(&TFmine::Button1Click));

    URLEdit = new QLineEdit(client);
    URLEdit->setAccessibleName(QStringLiteral("Адрес страницы"));
    layout->place(URLEdit, QRect(8, 22, 519, 21), A::Left | A::Top | A::Right);
    // Enter in the address runs "Выполнить", as in a browser's address bar.
    connect(URLEdit, &QLineEdit::returnPressed, Button1, &QPushButton::click);

    UrlList = new LinkList(client);
    UrlList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    UrlList->setItemDelegate(new FixedHeightItems(13, UrlList));
    UrlList->setContextMenuPolicy(Qt::CustomContextMenu);
    // Any double-click in the list views the current item, also one below
    // the last item; a double-click on an item makes it current first.
    UrlList->viewport()->installEventFilter(this);
    layout->place(UrlList, QRect(8, 49, 384, 196), A::Left | A::Top | A::Right);
    // Shift+F10 opens the list's menu at the current item, as the Menu key does.
    auto* menuKey = new QShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F10), UrlList, nullptr, nullptr,
                                  Qt::WidgetShortcut);
    connect(menuKey, &QShortcut::activated, UrlList, [this] {
        const QPoint at = UrlList->inputMethodQuery(Qt::ImCursorRectangle).toRect().center();
        QContextMenuEvent event(QContextMenuEvent::Keyboard, at, UrlList->mapToGlobal(at));
        QCoreApplication::sendEvent(UrlList, &event);
    });

    RadioButton1 = new QRadioButton(QStringLiteral("Текстовые ссылки"), client);
    RadioButton1->setChecked(true);
    layout->place(RadioButton1, QRect(8, 251, 128, 17), A::Left | A::Top);
    RadioButton2 = new QRadioButton(QStringLiteral("Изображения"), client);
    layout->place(RadioButton2, QRect(140, 251, 113, 17), A::Left | A::Top);
    RadioButton3 = new QRadioButton(QStringLiteral("Первое изображение"), client);
    layout->place(RadioButton3, QRect(251, 251, 147, 17), A::Left | A::Top);

    keepTabStopOnSelected({RadioButton1, RadioButton2, RadioButton3});

    RichEdit1 = new RichEdit(client);
    RichEdit1->setFont(windowFont(QStringLiteral("Tahoma"), 8));
    RichEdit1->setTabChangesFocus(true);
    RichEdit1->setPlainText(QStringLiteral("RichEdit1"));
    // The labels name the controls they stand over, for a screen reader too.
    Label2->setBuddy(UrlList);
    UrlList->setAccessibleName(Label2->text());
    Label1->setBuddy(RichEdit1);
    RichEdit1->setAccessibleName(Label1->text());
    layout->place(RichEdit1, QRect(0, 293, 598, 195), A::Left | A::Top | A::Right | A::Bottom);

    Button2 = new PushButton(QStringLiteral("Собрать"), client);
    layout->place(Button2, QRect(531, 494, 75, 25), A::Right | A::Bottom);
    connect(Button2, &QPushButton::clicked, this, command(&TFmine::Button2Click));

    Просмотреть = new PushButton(QStringLiteral("Просмотреть"), client);
    layout->place(Просмотреть, QRect(450, 494, 75, 25), A::Right | A::Bottom);
    connect(Просмотреть, &QPushButton::clicked, this, command(&TFmine::ПросмотретьClick));

    setTabOrder(Button1, URLEdit);
    setTabOrder(URLEdit, UrlList);
    setTabOrder(UrlList, RadioButton1);
    setTabOrder(RadioButton1, RadioButton2);
    setTabOrder(RadioButton2, RadioButton3);
    setTabOrder(RadioButton3, RichEdit1);
    setTabOrder(RichEdit1, Button2);
    setTabOrder(Button2, Просмотреть);
}

void TFmine::createMenus()
{
    MainMenu1 = menuBar();
    N1 = MainMenu1->addMenu(QStringLiteral("Меню"));
    N6 = N1->addAction(QStringLiteral("Код скрипта(Скупировать в буфер обмена)"));
    connect(N6, &QAction::triggered, this, command(&TFmine::N6Click));
    N7 = N1->addAction(QStringLiteral("Выход"));
    connect(N7, &QAction::triggered, this, &QWidget::close);
    N2 = MainMenu1->addAction(QStringLiteral("О программе"));
    connect(N2, &QAction::triggered, this, command(&TFmine::N2Click));

    PopupMenu1 = new QMenu(this);
    N4 = PopupMenu1->addAction(QStringLiteral("Удалить строку"));
    N4->setShortcut(QKeySequence(Qt::Key_Delete));
    // Del deletes a line only while the list has the focus.
    N4->setShortcutContext(Qt::WidgetShortcut);
    UrlList->addAction(N4);
    connect(N4, &QAction::triggered, this, command(&TFmine::N4Click));
    N8 = PopupMenu1->addAction(QStringLiteral("Скачать все изображения"));
    connect(N8, &QAction::triggered, this, command(&TFmine::N8Click));
    N5 = PopupMenu1->addAction(QStringLiteral("Добавить ссылку на изображение"));
    connect(N5, &QAction::triggered, this, command(&TFmine::N5Click));
    connect(UrlList, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { PopupMenu1->exec(UrlList->viewport()->mapToGlobal(at)); });
}

QString TFmine::settingsPath()
{
    return QFileInfo(ProgramFolder::file(QStringLiteral("params.ini"))).absoluteFilePath();
}

void TFmine::FormCreate()
{
    const ProfileReader settings(settingsPath());
    searchStart =
        settings.readString(QStringLiteral("param"), QStringLiteral("start"), kDefaultSearchStart);
    searchEnd =
        settings.readString(QStringLiteral("param"), QStringLiteral("end"), kDefaultSearchEnd);
    PortalBase =
        settings.readString(QStringLiteral("param"), QStringLiteral("portal"), kDefaultPortalBase);
    // Off unless the file turns it on: a settings file written before the
    // key existed keeps the fetch it had.
    m_https = settings.readString(QStringLiteral("param"), QStringLiteral("https"), QString()) ==
              QLatin1String("1");
    setPageFetchOptions(pageFetchOptions());
}

void TFmine::N2Click()
{
    Dialogs::execCentred(AboutBox, this);
}

void TFmine::Button1Click()
{
    UrlList->clear();
    if (URLEdit->text().size() <= 10) {
        Dialogs::message(this, QStringLiteral("Введите URL страницы"));
        return;
    }
    sitePars(URLEdit->text());
}

void TFmine::sitePars(const QString& url)
{
    // The fetch runs off the window's thread, so the window keeps painting;
    // it takes no input meanwhile but Esc, which ends it, and "Выход".
    m_guard = std::make_unique<CommandGuard>(this, MainMenu1);
    pageImport->start(url, searchStart, searchEnd);
}

bool TFmine::markersFilled()
{
    if (!searchStart.isEmpty() && !searchEnd.isEmpty())
        return true;
    Dialogs::message(this, QStringLiteral("Заполните начало и конец поиска"));
    return false;
}

void TFmine::parsetext(const QString& value)
{
    if (!markersFilled())
        return;
    bool cut = false;
    const QList<links::LinkSpan> found =
        links::findLinksOnTwoThreads(value, searchStart, searchEnd, &cut);
    showLinks(links::blockOf(value, found), cut);
}

void TFmine::showLinks(links::LinkBlock found, bool cut)
{
    const qsizetype count = found.size();
    UrlList->addLinks(std::move(found));
    if (cut) {
        Dialogs::message(this, QStringLiteral("На странице слишком много перекрывающихся ссылок: "
                                              "в список вошли только первые %1.")
                                   .arg(count));
    }
}

void TFmine::StringinGran(const QString& parserStr, const QString& lenStart, const QString& lenEnd)
{
    QStringList found;
    links::scanLine(parserStr, lenStart, lenEnd, found);
    UrlList->addItems(found);
}

void TFmine::N4Click()
{
    if (UrlList->count() == 0 || UrlList->currentRow() < 0)
        return;
    UrlList->removeRowAndSelectNext(UrlList->currentRow());
}

void TFmine::N5Click()
{
    const std::optional<QString> link = Dialogs::inputText(
        this, QStringLiteral("Ссылка на изображение"),
        QStringLiteral("Введите, пожалуйста, ссылку на изображение в интернете:"), 255);
    UrlList->addItem(link.value_or(QString()));
}

void TFmine::N3Click()
{
    if (pictureView->busy() || UrlList->currentRow() < 0)
        return;
    const QString address =
        pictures::downloadAddress(UrlList->text(UrlList->currentRow()), PortalBase);
    pictureView->start(address, wi->displaySize());
    // The window takes input meanwhile; Esc ends the download.
    Dialogs::message(this, address);
}

void TFmine::N8Click()
{
    const QString chosen = QDir::toNativeSeparators(Dialogs::saveFileName(this));
    if (chosen.isEmpty())
        return;
    // The items are taken once: edits made while the run waits for a picture
    // change neither what it downloads nor the names it gives.
    const QStringList links = items();
    if (links.isEmpty() || m_closing)
        return;
    m_guard = std::make_unique<CommandGuard>(this, MainMenu1);
    // A picture viewed just before shows first; the run begins after it.
    pictureBatch->start(links, pictures::splitChosenPath(chosen, pictures::kNativePathRules),
                        PortalBase, wi->displaySize(), pictureView);
}

QStringList TFmine::items() const
{
    return UrlList->items();
}

QString TFmine::RB1()
{
    return markup::textLinks(items(), m_datePiece);
}

QString TFmine::RB2()
{
    return markup::images(items(), m_datePiece);
}

QString TFmine::RB3()
{
    return markup::firstImage(items(), m_datePiece);
}

QString TFmine::ReloadAll()
{
    QString result;
    if (RadioButton1->isChecked())
        result = RB1();
    if (RadioButton2->isChecked())
        result = RB2();
    if (RadioButton3->isChecked())
        result = RB3();
    return result;
}

void TFmine::Button2Click()
{
    // The fill waits for the browser; nothing may change the clipboard or
    // the memo meanwhile.
    m_guard = std::make_unique<CommandGuard>(this, MainMenu1);
    memoFill->start(AnnouncementFill::Purpose::Code);
}

void TFmine::ПросмотретьClick()
{
    // Relative picture links show as they will on the portal. A long memo
    // takes the engine a while to build; the command waits for it as it
    // waits for the fill.
    m_guard = std::make_unique<CommandGuard>(this, MainMenu1);
    memoFill->start(AnnouncementFill::Purpose::Preview, QUrl(PortalBase + QStringLiteral("/")));
}

void TFmine::Skriptload(const QString& value)
{
    const QString path = ProgramFolder::file(value);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw AppError(
            QStringLiteral("Не удалось открыть файл \"%1\": %2").arg(path, file.errorString()));
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw AppError(
            QStringLiteral("Не удалось прочитать файл \"%1\": %2").arg(path, file.errorString()));
    QGuiApplication::clipboard()->setText(text::withCrLfLines(text::decodeTextFile(bytes)));
}

void TFmine::N6Click()
{
    Skriptload(QStringLiteral("script.txt"));
    Dialogs::message(this, QStringLiteral("Скрипт удачно скопирован в буфер обмена"));
}
