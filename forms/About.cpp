/*
 * Builds the About dialog at fixed pixel positions: a bevelled panel holding the program icon and
 * four labels, with an OK button below that accepts the dialog. The wrapped labels take the height
 * their text needs at a fixed width, but never less than a set minimum.
 */
#include "About.h"

#include "ProgramIcon.h"
#include "WindowStyle.h"

#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>

#include <algorithm>

// Starts null, and the constructor does not assign it.
TAboutBox* AboutBox = nullptr;

namespace
{

// A panel framed by two bevels, each one pixel wide: a lowered outer one
// and a raised inner one, in the window's shadow and highlight colours.
class BevelPanel : public QFrame
{
public:
    // Margins of 2 keep child contents clear of both one-pixel bevels.
    explicit BevelPanel(QWidget* parent) : QFrame(parent) { setContentsMargins(2, 2, 2, 2); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        const QColor shadow = palette().color(QPalette::Dark);
        const QColor highlight = palette().color(QPalette::Light);
        bevel(painter, rect(), shadow, highlight);
        // The inner ring is one pixel in and has its colours swapped, so the outer ring looks
        // sunken and the inner one raised.
        bevel(painter, rect().adjusted(1, 1, -1, -1), highlight, shadow);
    }

private:
    // Top and left edges in one colour, bottom and right in the other.
    static void bevel(QPainter& painter, const QRect& r, const QColor& topLeft,
                      const QColor& bottomRight)
    {
        painter.setPen(topLeft);
        painter.drawLine(r.topLeft(), r.topRight());
        painter.drawLine(r.topLeft(), r.bottomLeft());
        painter.setPen(bottomRight);
        painter.drawLine(r.bottomLeft(), r.bottomRight());
        painter.drawLine(r.topRight(), r.bottomRight());
    }
};

// Word-wrapped and aligned to the top left, so a label's text starts at the corner of its
// rectangle, and heightForWidth can measure it.
QLabel* wrappedLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return label;
}

} // namespace

TAboutBox::TAboutBox(QWidget* parent) : QDialog(parent, kFixedDialogFlags)
{
    setWindowTitle(QStringLiteral("О программе"));
    setFont(windowFont(QStringLiteral("MS Sans Serif"), 8));
    // The window cannot be resized: every child below is placed in pixels against this size.
    setFixedSize(298, 213);

    Panel1 = new BevelPanel(this);
    Panel1->setGeometry(8, 8, 281, 161);

    ProgramIcon = new QLabel(Panel1);
    ProgramIcon->setGeometry(8, 8, 65, 57);
    ProgramIcon->setScaledContents(true);
    ProgramIcon->setPixmap(QPixmap::fromImage(ProgramIcon::smallPicture()));

    ProductName = wrappedLabel(
        QStringLiteral("Программа генерации слайдшоу из галереи сайтов KESTRAVO"), Panel1);
    // heightForWidth gives the wrapped name's height at 185 pixels wide. The height is never below
    // 26, even when the text fits on one line.
    ProductName->setGeometry(88, 8, 185, std::max(26, ProductName->heightForWidth(185)));
    Version = new QLabel(QStringLiteral("Version 1.00"), Panel1);
    Version->setGeometry(QRect(QPoint(88, 40), labelSize(Version)));
    Copyright = wrappedLabel(QStringLiteral("Команда генератора альбомов"), Panel1);
    Copyright->setGeometry(8, 71, 263, 39);
    Comments = wrappedLabel(QStringLiteral("Автор: разработчики"), Panel1);
    // At least one line of the dialog's font tall, whatever heightForWidth reports.
    Comments->setGeometry(8, 134, 107, std::max(lineHeight(font()), Comments->heightForWidth(107)));

    OKButton = new QPushButton(QStringLiteral("OK"), this);
    OKButton->setGeometry(111, 180, 75, 25);
    // The default button, so Enter accepts the dialog.
    OKButton->setDefault(true);
    connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);
    // Tab moves from the panel to OK.
    setTabOrder(Panel1, OKButton);
}

void TAboutBox::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        event->accept(); // no button of this window answers Esc
        return;
    }
    QDialog::keyPressEvent(event);
}
