/*
 * Watches key presses across the whole application and runs the callback for a new Esc press in
 * one window; the key is never consumed.
 */
#include "EscapeKey.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

EscapeKey::EscapeKey(QWidget* window, std::function<void()> pressed)
    : QObject(window), m_window(window), m_pressed(std::move(pressed))
{
    qApp->installEventFilter(this);
}

EscapeKey::~EscapeKey()
{
    qApp->removeEventFilter(this);
}

bool EscapeKey::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    auto* widget = qobject_cast<QWidget*>(watched);
    // Auto-repeat is skipped, so an Esc held down runs the callback once.
    if (key->key() == Qt::Key_Escape && !key->isAutoRepeat() && widget && m_window &&
        widget->window() == m_window)
        m_pressed();
    return false;
}
