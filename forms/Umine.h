#pragma once

#include "PageScan.h"

#include <QMainWindow>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class BackgroundThread;
struct BodySink;
class HttpClient;
class LinkList;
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
    // options; closing the window cancels its requests whatever they say.
    static HttpOptions pageFetchOptions();
    void setPageFetchOptions(HttpOptions options);

    QPushButton* Button1;
    QLineEdit* URLEdit;
    std::unique_ptr<HttpClient> IdHTTP1;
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

    // Today's date in the user's short date format; tests pin it.
    std::function<QString()> datePiece;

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

    QString sitePars(const QString& url);
    void parsetext(const QString& value);
    void StringinGran(const QString& parserStr, const QString& lenStart, const QString& lenEnd);
    QString RB1();
    QString RB2();
    QString RB3();
    QString ReloadAll();
    void Skriptload(const QString& value);
    QString ClipboardToHTML(QWidget* AParent);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void createControls();
    void createMenus();
    QStringList items() const;
    std::function<void()> command(void (TFmine::*handler)());
    void fillMemo();
    // A fetch's outcome: the line of its failure, or empty when it got the
    // page, and then the page's links.
    struct Fetched {
        QString failure;
        links::LinkBlock links;
        bool cut = false; // too many overlapping links: the first ones only
    };
    // Hands the page to `sink`, following one 302, or returns the line
    // saying why it could not.
    QString fetchEntry(const QString& url, const BodySink& sink);
    std::optional<Fetched> fetchPage(const QString& url);
    // Says so when a marker is empty.
    bool markersFilled();
    void showLinks(links::LinkBlock found, bool cut);
    struct PictureLoad;
    PictureLoad downloadPicture(const QString& address);

    // Runs every page fetch, one at a time, for the window's life.
    std::unique_ptr<BackgroundThread> m_fetchThread;
    // Set while a command waits; every other command holds off meanwhile.
    bool m_commandWaits = false;
    // Set when the window closes: running fetches and downloads end, waits
    // end, and no command goes on after its wait. Read by fetch workers.
    std::atomic<bool> m_closing{false};
    // Ends the running fetch: its wait ran out, or the user pressed Esc.
    std::atomic<bool> m_fetchStopped{false};
    int m_fetchDeadlineMs = 0;
};

extern TFmine* Fmine;
