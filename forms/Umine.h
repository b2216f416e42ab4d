#pragma once

#include "AnnouncementFill.h"
#include "PageScan.h"

#include <QMainWindow>
#include <QString>

#include <functional>
#include <memory>

class CommandGuard;
class LinkList;
class PageImport;
class PictureBatch;
class PictureDownload;
struct HttpOptions;
class QAction;
class QLabel;
class QLineEdit;
class QMenu;
class QMenuBar;
class QPushButton;
class QRadioButton;
class RichEdit;
class WebImage;

// Markers of the link extraction, read once at start-up from params.ini.
extern QString searchStart;
extern QString searchEnd;
// The portal's base address, "http://" and its host, without a trailing slash.
extern QString PortalBase;

inline const QString kDefaultSearchStart = QStringLiteral("Url=\"");
inline const QString kDefaultSearchEnd = QStringLiteral("\"");
inline const QString kDefaultPortalBase = QStringLiteral("http://portal.example");

// The main window: the link list, the announcement editor and every command.
class TFmine : public QMainWindow
{
    Q_OBJECT
public:
    explicit TFmine(QWidget* parent = nullptr);
    ~TFmine() override;

    // How the page fetch talks HTTP, and a new client for it with these
    // options, taking the schemes and redirects the settings file allows;
    // closing the window cancels its requests whatever they say.
    static HttpOptions pageFetchOptions();
    void setPageFetchOptions(HttpOptions options);
    // The full path of params.ini.
    static QString settingsPath();
    // How the pictures are downloaded, by the view and by the batch.
    void setPictureOptions(const HttpOptions& options);

    // The commands that wait, each an object of its own; the window starts
    // them, answers their boxes and ends them on Esc and on closing.
    PageImport* pageImport;       // the page fetch of "Выполнить"
    PictureDownload* pictureView; // the picture of a double-clicked item
    PictureBatch* pictureBatch;   // "Скачать все изображения"
    AnnouncementFill* memoFill;   // "Собрать" and "Просмотреть"

    QPushButton* Button1;
    QLineEdit* URLEdit;
    LinkList* UrlList;
    QRadioButton* RadioButton1;
    QRadioButton* RadioButton2;
    QRadioButton* RadioButton3;
    QMenuBar* MainMenu1;
    QMenu* N1;
    QAction* N2;
    QMenu* PopupMenu1;
    QAction* N4;
    QAction* N6;
    QAction* N7;
    QAction* N8;
    WebImage* wi;
    QLabel* Label1;
    QLabel* Label2;
    RichEdit* RichEdit1;
    QPushButton* Button2;
    QAction* N5;
    QPushButton* Просмотреть;

    void Button1Click();
    void FormCreate();
    void N3Click();
    void N4Click();
    void N5Click();
    void N6Click();
    void N8Click();
    void N2Click();
    void Button2Click();
    void ПросмотретьClick();

    // Starts the page fetch; its links go into the list when it ends, or
    // the line saying why not goes to parsetext.
    void sitePars(const QString& url);
    void parsetext(const QString& value);
    void StringinGran(const QString& parserStr, const QString& lenStart, const QString& lenEnd);
    QString RB1();
    QString RB2();
    QString RB3();
    QString ReloadAll();
    void Skriptload(const QString& value);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void createControls();
    void createMenus();
    QStringList items() const;
    std::function<void()> command(void (TFmine::*handler)());
    void createCommands();
    // Says so when a marker is empty.
    bool markersFilled();
    void showLinks(links::LinkBlock found, bool cut);
    // Opens the window of a fill that has ended: the code or the preview.
    void showFill(AnnouncementFill::Purpose purpose);
    // Ends whatever waits: Esc, or the window closing.
    void cancelCommands();

    // Held while a command waits; every other command holds off meanwhile.
    std::unique_ptr<CommandGuard> m_guard;
    // Set while the window is closed: no command starts.
    bool m_closing = false;
    // https addresses and the redirects of today's web taken by the page
    // fetch: "https=1" in params.ini.
    bool m_https = false;
    // Today's date in the user's short date format, for the gallery's
    // anchors; the tests pin it (UmineForTests.h).
    std::function<QString()> m_datePiece;
    friend class TFmineForTests;
};

extern TFmine* Fmine;
