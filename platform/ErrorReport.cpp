/*
 * Reports errors in a message box over the active window; showCurrent rethrows the exception in
 * flight so that it can take its text by the exception's type.
 */
#include "ErrorReport.h"

#include "Dialogs.h"

#include <QApplication>

AppError::AppError(QString message) : m_message(std::move(message)), m_what(m_message.toUtf8()) {}

namespace ErrorReport
{

void show(const QString& text)
{
    Dialogs::error(QApplication::activeWindow(), text);
}

void showCurrent()
{
    try {
        // Rethrowing with no exception in flight ends the program, hence the rule to call it only
        // in a catch block.
        throw;
    } catch (const AppError& error) {
        show(error.message());
    } catch (const std::exception& error) {
        show(QString::fromUtf8(error.what()));
    } catch (...) {
        show(QStringLiteral("Неизвестная ошибка"));
    }
}

} // namespace ErrorReport
