#pragma once

#include <QObject>
#include <QPointer>

class QWidget;

// The one guard of a window's commands that wait. While it lives, the window
// and everything in it take no input from the user (clicks, keys, shortcuts,
// the wheel, context menus and drops are dropped) and show the wait cursor.
// The window still paints, its close box still closes it, boxes shown
// meanwhile take their input as usual, and Esc goes on to whoever ends the
// wait with it. The menu bar takes its input too, so that "Выход" can be
// chosen with the mouse or, after Alt, with the keyboard; the commands its
// other entries start hold off by themselves while one waits.
class CommandGuard : public QObject
{
public:
    CommandGuard(QWidget* window, QWidget* menuBar);
    ~CommandGuard() override;
    CommandGuard(const CommandGuard&) = delete;
    CommandGuard& operator=(const CommandGuard&) = delete;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool held(QObject* watched, QEvent* event) const;

    QPointer<QWidget> m_window;
    QPointer<QWidget> m_menuBar;
};
