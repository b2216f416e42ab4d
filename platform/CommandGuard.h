#pragma once

#include <QObject>
#include <QPointer>

#include <functional>

class QWidget;

// The one guard of a window's commands that wait with the event loop running
// (for a page, a picture, the browser). While a command holds it, no other
// command of the window may start: `held` is true, which every command asks
// first, and the window and everything in it take no input from the user
// (clicks, keys, shortcuts, the wheel and drops are dropped) and show the
// wait cursor. The window still paints, its close box still closes it, and
// boxes the command shows take their input as usual. Esc pressed in the
// window calls `onEscape`, where the command has given one.
class CommandGuard : public QObject
{
public:
    CommandGuard(QWidget* window, bool& held, std::function<void()> onEscape = {});
    ~CommandGuard() override;
    CommandGuard(const CommandGuard&) = delete;
    CommandGuard& operator=(const CommandGuard&) = delete;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool inWindow(QObject* watched) const;

    QPointer<QWidget> m_window;
    bool& m_held;
    std::function<void()> m_onEscape;
};
