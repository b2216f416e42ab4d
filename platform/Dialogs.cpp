#include "Dialogs.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QVBoxLayout>

namespace Dialogs
{

void message(QWidget* parent, const QString& text, const QString& caption)
{
    QMessageBox box(QMessageBox::NoIcon, caption, text, QMessageBox::Ok, parent);
    box.exec();
}

void error(QWidget* parent, const QString& text)
{
    QMessageBox box(QMessageBox::Critical, kDefaultCaption, text, QMessageBox::Ok, parent);
    box.exec();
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
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &box);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &box, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &box, &QDialog::reject);
    auto* layout = new QVBoxLayout(&box);
    layout->addWidget(label);
    layout->addWidget(field);
    layout->addWidget(buttons);
    if (box.exec() != QDialog::Accepted)
        return std::nullopt;
    return field->text();
}

QString saveFileName(QWidget* parent)
{
    // Qt's own dialog, the same on every desktop, with no file-type filter,
    // no default suffix and no question when the file exists.
    return QFileDialog::getSaveFileName(parent, QString(), QString(), QString(), nullptr,
                                        QFileDialog::DontUseNativeDialog |
                                            QFileDialog::DontConfirmOverwrite);
}

} // namespace Dialogs
