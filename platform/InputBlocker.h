#pragma once

#include <QObject>
#include <QPointer>

class QWidget;

// While it lives, a window and everything in it take no input from the user:
// clicks, keys, shortcuts, the wheel and drops are dropped, so no command
// can start. The window still paints, and its close box still closes it.
class InputBlocker : public QObject
{
public:
    explicit InputBlocker(QWidget* window);
    ~InputBlocker() override;
    InputBlocker(const InputBlocker&) = delete;
    InputBlocker& operator=(const InputBlocker&) = delete;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> m_window;
};
