#pragma once

#include <QByteArray>
#include <QString>

#include <exception>

// An error raised by a platform operation inside a command. Commands do not
// catch it: it ends the command and reaches the error report.
class AppError : public std::exception
{
public:
    explicit AppError(QString message);
    const QString& message() const { return m_message; }
    const char* what() const noexcept override { return m_what.constData(); }

private:
    QString m_message;
    QByteArray m_what;
};

// The program's one report of errors that escape a command: a message box
// with the error's own text, after which the program carries on.
namespace ErrorReport
{

void show(const QString& text);

// Reports the exception being handled; call only inside a catch block.
void showCurrent();

// Wraps a command so that an error escaping it goes to the report.
template <typename Command> auto guarded(Command command)
{
    return [command](auto&&...) {
        try {
            command();
        } catch (...) {
            showCurrent();
        }
    };
}

} // namespace ErrorReport
