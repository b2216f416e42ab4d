/*
 * Blocks the user's input to one window for as long as a guard object lives: the constructor sets
 * the wait cursor and filters every event of the application, eventFilter picks out the input
 * events, and held() decides for each one whether it belongs to the guarded window and is none of
 * the exceptions. The destructor undoes both steps.
 */
#include "CommandGuard.h"

#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QWidget>

CommandGuard::CommandGuard(QWidget* window, QWidget* menuBar) : m_window(window), m_menuBar(menuBar)
{
    // Override cursors stack, so the destructor's restore takes off only this one.
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    qApp->installEventFilter(this);
}

CommandGuard::~CommandGuard()
{
    qApp->removeEventFilter(this);
    QGuiApplication::restoreOverrideCursor();
}

bool CommandGuard::held(QObject* watched, QEvent* event) const
{
    auto* widget = qobject_cast<QWidget*>(watched);
    // Objects that are no widgets, widgets of other windows (such as boxes shown meanwhile) and
    // all events once the window has gone pass untouched.
    if (!widget || !m_window || widget->window() != m_window)
        return false;
    if (m_menuBar && (widget == m_menuBar || m_menuBar->isAncestorOf(widget)))
        return false;
    if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease ||
        event->type() == QEvent::ShortcutOverride) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // Alt alone brings the keyboard to the menu bar.
        if (key->key() == Qt::Key_Alt)
            return false;
        // A plain Esc press passes so that it can end the wait; its release, or Esc with a
        // modifier, is held.
        if (key->key() == Qt::Key_Escape && event->type() == QEvent::KeyPress &&
            key->modifiers() == Qt::NoModifier)
            return false;
    }
    // Every other input event in the window is held.
    return true;
}

bool CommandGuard::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::ShortcutOverride:
        // A shortcut is offered to the focus widget first: accepting the
        // offer keeps the key from triggering it, and the key press that
        // follows is dropped below.
        if (held(watched, event)) {
            event->accept();
            return true;
        }
        return false;
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TabletPress:
    case QEvent::TabletRelease:
    case QEvent::InputMethod:
        // True drops the event before the widget sees it.
        return held(watched, event);
    default:
        return false;
    }
}
