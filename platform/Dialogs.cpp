#include "Dialogs.h"

#include "ScreenPlacement.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QScreen>
#include <QStandardPaths>
#include <QVBoxLayout>

namespace Dialogs
{

namespace
{

// Texts of boxes often come from outside (an address from a gallery page, a
// server's words): they are shown as they are, never read as markup.
void showBox(QWidget* parent, QMessageBox::Icon icon, const QString& caption, const QString& text)
{
    QMessageBox box(icon, caption, text, QMessageBox::Ok, parent);
    box.setTextFormat(Qt::PlainText);
    // A box shown while a command waits takes its answer at once: the
    // arrow over it, not the wait cursor of the window behind.
    const bool waiting = QGuiApplication::overrideCursor() != nullptr;
    if (waiting)
        QGuiApplication::setOverrideCursor(Qt::ArrowCursor);
    box.exec();
    if (waiting)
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
