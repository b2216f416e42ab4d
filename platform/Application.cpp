#include "Application.h"

#include "ErrorReport.h"
#include "ProgramIcon.h"

#include <QLibraryInfo>
#include <QLoggingCategory>
#include <QTranslator>

namespace
{

// Windows in Russian write "ОК" in Cyrillic letters, where Qt's catalogue
// keeps the Latin ones; asked before the catalogue, this has the last word.
class CyrillicOk : public QTranslator
{
public:
    using QTranslator::QTranslator;
    QString translate(const char* context, const char* sourceText, const char*, int) const override
    {
        if (qstrcmp(context, "QPlatformTheme") == 0 && qstrcmp(sourceText, "OK") == 0)
            return QStringLiteral("ОК");
        return {};
    }
    bool isEmpty() const override { return false; }
};

// Every text of the program is Russian, so Qt's own texts (dialog buttons,
// the save dialog, the editors' context menus) are Russian too, whatever
// language the system speaks.
void loadQtsRussianTexts(QCoreApplication* application)
{
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    for (const QString& catalogue :
         {QStringLiteral("qtbase_ru"), QStringLiteral("qtwebengine_ru")}) {
        auto* translator = new QTranslator(application);
        if (translator->load(catalogue, folder))
            QCoreApplication::installTranslator(translator);
        else
            delete translator;
    }
    QCoreApplication::installTranslator(new CyrillicOk(application));
}

} // namespace

Application::Application(int& argc, char** argv) : QApplication(argc, argv)
{
    setWindowIcon(ProgramIcon::icon());
    loadQtsRussianTexts(this);
}

bool Application::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        ErrorReport::showCurrent();
        return false;
    }
}

void Application::prepare()
{
    // The terminal stays quiet: the program says what a user needs in its
    // windows, and Qt's reports below the critical ones (the engine's context
    // report, the platform's warnings) are for whoever asks for them. Rules
    // set here give way to QT_LOGGING_CONF and QT_LOGGING_RULES.
    QLoggingCategory::setFilterRules(
        QStringLiteral("*.debug=false\n*.info=false\n*.warning=false"));
    // The engine's processes print Chromium's errors (a tile memory warning,
    // a graphics fallback) straight to the terminal they inherit; they keep
    // to fatal ones unless the user's engine flags name a level.
    const QByteArray engineFlags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    if (!engineFlags.contains("--log-level") && !engineFlags.contains("--enable-logging"))
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", (engineFlags + " --log-level=3").trimmed());
    // Qt WebEngine shares its graphics context with the widgets.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
}
