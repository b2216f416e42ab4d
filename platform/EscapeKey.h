#pragma once

#include <QObject>
#include <QPointer>

#include <functional>

class QWidget;

// Esc pressed anywhere in a window, whatever has the focus there: `pressed`
// runs, and the key goes on to where it was going. Keys in other windows (a
// box the window shows, for one) are theirs.
class EscapeKey : public QObject
{
public:
    EscapeKey(QWidget* window, std::function<void()> pressed);
    ~EscapeKey() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> m_window;
    std::function<void()> m_pressed;
};
