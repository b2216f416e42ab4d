#pragma once

#include <QPushButton>

// A push button as Windows has it: with the focus, Enter and the keypad's
// Enter press it as Space does. It is never a window's default button, so
// Enter elsewhere in the window does not reach it.
class PushButton : public QPushButton
{
    Q_OBJECT
public:
    explicit PushButton(const QString& text, QWidget* parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent* event) override;
};
