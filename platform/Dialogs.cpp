#include "Dialogs.h"
#include "DialogsForTests.h"

#include "ScreenPlacement.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QScreen>
#include <QStandardPaths>
#include <QVBoxLayout>

#include <algorithm>

namespace Dialogs
{

namespace
{

// Room in a title bar beside the caption: the window's icon and edges, and
// three caption buttons as wide as Windows 10 and 11 draw them (46 px at
// 96 dpi); window managers that show fewer leave the caption more.
constexpr int kTitleBarRoom = 3 * 46 + 32;

// The width a box needs for its caption in a title bar: the caption in the
// system's title font (bold, as many window managers draw it) and the room
// beside it, at most the screen's width. Qt's boxes allow the caption a
// little more than its text, and a box of a short text cut the program's
// caption in the middle.
int captionWidth(const QWidget* box)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::TitleFont);
    font.setBold(true);
    const int needed =
        QFontMetrics(font, box).horizontalAdvance(box->windowTitle()) + kTitleBarRoom;
    const QScreen* screen = box->screen();
    return screen ? std::min(needed, screen->availableGeometry().width()) : needed;
}

// A message box takes the width its layout needs at least, which it works
// out again whenever it lays itself out: its label is made wide enough for
// the whole box to take the caption. The text stays as it is.
void makeRoomForCaption(QMessageBox& box)
{
    auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
    if (!label || !box.layout())
        return;
    // With the label alone that wide, the layout shows what stands beside it
    // (margins, the icon); with buttons wider than the label, no more.
    const int needed = captionWidth(&box);
    label->setMinimumWidth(needed);
    const int besideLabel = box.layout()->totalMinimumSize().width() - needed;
    label->setMinimumWidth(std::max(0, needed - besideLabel));
}

// Texts of boxes often come from outside (an address from a gallery page, a
// server's words): they are shown as they are, never read as markup.
void prepareBox(QMessageBox& box)
{
    box.setTextFormat(Qt::PlainText);
    makeRoomForCaption(box);
}

// A box shown while a command waits takes its answer at once: the arrow over
// it, not the wait cursor of the window behind. Returns whether it did so.
bool arrowWhileWaiting()
{
    const bool waiting = QGuiApplication::overrideCursor() != nullptr;
    if (waiting)
        QGuiApplication::setOverrideCursor(Qt::ArrowCursor);
    return waiting;
}

void showBox(QWidget* parent, QMessageBox::Icon icon, const QString& caption, const QString& text)
{
    QMessageBox box(icon, caption, text, QMessageBox::Ok, parent);
    prepareBox(box);
    const bool arrow = arrowWhileWaiting();
    box.exec();
    if (arrow)
        QGuiApplication::restoreOverrideCursor();
}

void centreOnScreen(QWidget* window, const QWidget* near)
{
    window->adjustSize();
    const QScreen* screen = near ? near->screen() : QGuiApplication::primaryScreen();
    if (screen)
        window->move(
            placement::centredIn(window->frameGeometry().size(), screen->availableGeometry()));
}

} // namespace

void message(QWidget* parent, const QString& text, const QString& caption)
{
    showBox(parent, QMessageBox::NoIcon, caption, text);
}

void error(QWidget* parent, const QString& text)
{
    showBox(parent, QMessageBox::Critical, kDefaultCaption, text);
}

void openMessage(QWidget* parent, const QString& text, const QString& caption,
                 std::function<void()> answered)
{
    auto* box = new QMessageBox(QMessageBox::NoIcon, caption, text, QMessageBox::Ok, parent);
    box->setAttribute(Qt::WA_DeleteOnClose);
    prepareBox(*box);
    const bool arrow = arrowWhileWaiting();
    QObject::connect(box, &QDialog::finished, box, [arrow, answered = std::move(answered)] {
        if (arrow)
            QGuiApplication::restoreOverrideCursor();
        answered();
    });
    box->open();
}

void execCentred(QDialog* dialog, const QWidget* near)
{
    centreOnScreen(dialog, near);
    dialog->exec();
}

std::optional<QString> inputText(QWidget* parent, const QString& caption, const QString& prompt,
                                 int maxLength)
{
    QDialog box(parent);
    box.setWindowTitle(caption);
    auto* label = new QLabel(prompt, &box);
    auto* field = new QLineEdit(&box);
    field->setMaxLength(maxLength);
    field->setMinimumWidth(360);
    // One line: line breaks that come with pasted text are dropped.
    QObject::connect(field, &QLineEdit::textChanged, field, [field](const QString& text) {
        if (!text.contains(u'\r') && !text.contains(u'\n'))
            return;
        QString oneLine = text;
        oneLine.remove(u'\r').remove(u'\n');
        field->setText(oneLine);
    });
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &box);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &box, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &box, &QDialog::reject);
    auto* layout = new QVBoxLayout(&box);
    layout->addWidget(label);
    layout->addWidget(field);
    layout->addWidget(buttons);
    box.setMinimumWidth(std::max(captionWidth(&box), layout->totalMinimumSize().width()));
    centreOnScreen(&box, parent);
    if (box.exec() != QDialog::Accepted)
        return std::nullopt;
    return field->text();
}

namespace
{
QString picturesStandIn;
QString homeStandIn;
} // namespace

void setSaveStartFolders(const QString& pictures, const QString& home)
{
    picturesStandIn = pictures;
    homeStandIn = home;
}

QString saveFileName(QWidget* parent)
{
    // The dialog opens where the user chose last in this run; the first time
    // in the Pictures folder, or the home folder where there is none.
    static QString lastFolder;
    QString folder = lastFolder;
    if (folder.isEmpty() || !QFileInfo(folder).isDir()) {
        folder = !picturesStandIn.isEmpty()
                     ? picturesStandIn
                     : QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
        if (folder.isEmpty() || !QFileInfo(folder).isDir())
            folder = !homeStandIn.isEmpty() ? homeStandIn : QDir::homePath();
    }
    // Qt's own dialog, the same on every desktop, with no file-type filter,
    // no default suffix and no question when the file exists.
    const QString chosen = QFileDialog::getSaveFileName(
        parent, QString(), folder, QString(), nullptr,
        QFileDialog::DontUseNativeDialog | QFileDialog::DontConfirmOverwrite);
    if (!chosen.isEmpty())
        lastFolder = QFileInfo(chosen).absolutePath();
    return chosen;
}

} // namespace Dialogs
