#include "Application.h"
#include "HttpFixture.h"
#include "LinkList.h"
#include "PageImport.h"
#include "ProgramFolder.h"
#include "ProgramWindows.h"
#include "RichEdit.h"
#include "TestSupport.h"
#include "Umine.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <cstdio>
#include <cstring>

// What the program prints on the terminal. The browser engine's helper
// processes write to the program's own stderr, so the program runs as a
// process of its own here, with both of its outputs read as they are.
class TestQuiet : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void aUsersRunPrintsNothing_data();
    void aUsersRunPrintsNothing();
    void reportsStayReachable_data();
    void reportsStayReachable();

private:
    struct Run {
        int exitCode = -1;
        QByteArray out;
        QByteArray err;
    };
    // Runs the program's start, an import of the gallery page, a preview and
    // the close in a process of its own, with these variables ("NAME=value")
    // added to its environment.
    Run runProgram(const QStringList& environment);

    TestServer m_server;
    QTemporaryDir m_folder;
};

namespace
{

constexpr const char* kAsProgram = "--as-program";

// What a user does, in the process the test started: the program's own
// start-up, then the address typed and "Выполнить", then "Просмотреть" with
// the pictures' layout, the preview closed once it has shown the page for a
// moment, and the main window closed. Anything that goes wrong ends the
// process with exit code 2, and says what.
int runAsProgram(int argc, char** argv, const QString& address, const QString& folder)
{
    ProgramFolder::setPathForTests(folder);
    Application::prepare();
    Application application(argc, argv);
    int result = 0;
    const auto fail = [&result](const char* what) {
        std::fprintf(stderr, "%s\n", what);
        result = 2;
    };
    {
        const ProgramWindows windows;
        TFmine* window = windows.mainWindow();
        if (!QTest::qWaitForWindowExposed(window))
            fail("the main window did not show");
        window->URLEdit->setText(address);
        window->RichEdit1->setPlainText(QStringLiteral("Осенний альбом"));
        window->RadioButton2->setChecked(true);
        QStringList shown;
        ModalAnswerer answerer([&shown](QWidget* modal) {
            shown.append(modal->windowTitle());
            QTimer::singleShot(1000, modal, [modal] { modal->close(); });
        });
        QSignalSpy imported(window->pageImport, &PageImport::finished);
        QTest::mouseClick(window->Button1, Qt::LeftButton);
        if (!imported.wait(20'000) || window->UrlList->count() != 2)
            fail("the import did not list the gallery's two pictures");
        QTest::mouseClick(window->Просмотреть, Qt::LeftButton);
        // The preview opens once the fill has ended, and closes a second later.
        const bool closed = QTest::qWaitFor(
            [&shown] { return !shown.isEmpty() && !QApplication::activeModalWidget(); }, 60'000);
        if (!closed || shown != QStringList{QStringLiteral("Просмотр")})
            fail("the preview did not show");
        if (!answerer.texts.isEmpty())
            fail("a message box showed");
        window->close();
    }
    return result;
}

QByteArray jpeg()
{
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG");
    return bytes;
}

} // namespace

void TestQuiet::initTestCase()
{
    m_server.routes().Get("/gallery", [](const httplib::Request&, httplib::Response& response) {
        response.set_content("<a Url=\"/p/1.jpg\"> <a Url=\"/p/2.jpg\">", "text/html");
    });
    m_server.routes().Get("/p/.*", [picture = jpeg().toStdString()](const httplib::Request&,
                                                                    httplib::Response& response) {
        response.set_content(picture, "image/jpeg");
    });
    m_server.start();
    // The preview's pictures and its base address are the server's: nothing
    // is looked up outside the machine.
    QVERIFY(m_folder.isValid());
    QFile settings(m_folder.filePath(QStringLiteral("params.ini")));
    QVERIFY(settings.open(QIODevice::WriteOnly));
    settings.write(QStringLiteral("[param]\nportal=%1\n").arg(m_server.url("")).toUtf8());
}

TestQuiet::Run TestQuiet::runProgram(const QStringList& environment)
{
    QProcessEnvironment variables = QProcessEnvironment::systemEnvironment();
    // The user's own rules, pattern and engine flags stay out, unless a row
    // names them.
    for (const char* name : {"QT_LOGGING_RULES", "QT_LOGGING_CONF", "QT_MESSAGE_PATTERN",
                             "QTWEBENGINE_CHROMIUM_FLAGS"})
        variables.remove(QString::fromLatin1(name));
    for (const QString& variable : environment)
        variables.insert(variable.section(u'=', 0, 0), variable.section(u'=', 1));
    QProcess program;
    program.setProcessEnvironment(variables);
    program.start(QCoreApplication::applicationFilePath(),
                  {QString::fromLatin1(kAsProgram), m_server.url("/gallery"), m_folder.path()});
    Run run;
    if (!program.waitForFinished(120'000)) {
        program.kill();
        program.waitForFinished();
    }
    run.exitCode = program.exitStatus() == QProcess::NormalExit ? program.exitCode() : -1;
    run.out = program.readAllStandardOutput();
    run.err = program.readAllStandardError();
    return run;
}

void TestQuiet::aUsersRunPrintsNothing_data()
{
    QTest::addColumn<QStringList>("environment");
    QTest::newRow("start, import, preview, close") << QStringList{};
    // An error of Chromium's own, printed by the engine's helper process:
    // the flag makes its tile manager find no memory to draw in.
    QTest::newRow("an engine error in its helper process") << QStringList{
        QStringLiteral("QTWEBENGINE_CHROMIUM_FLAGS=--force-gpu-mem-available-mb=none")};
}

void TestQuiet::aUsersRunPrintsNothing()
{
    QFETCH(QStringList, environment);
    const Run run = runProgram(environment);
    QVERIFY2(run.exitCode == 0, run.err.constData());
    QVERIFY2(run.out.isEmpty(), run.out.constData());
    QVERIFY2(run.err.isEmpty(), run.err.constData());
}

void TestQuiet::reportsStayReachable_data()
{
    QTest::addColumn<QStringList>("environment");
    QTest::addColumn<QString>("report");
    QTest::newRow("the engine's context report")
        << QStringList{QStringLiteral("QT_LOGGING_RULES=qt.webenginecontext.info=true")}
        << "GL Type";
    QTest::newRow("every warning") << QStringList{QStringLiteral("QT_LOGGING_RULES=*.warning=true")}
                                   << "No suitable graphics backend found";
    QTest::newRow("the engine's own errors")
        << QStringList{QStringLiteral(
               "QTWEBENGINE_CHROMIUM_FLAGS=--force-gpu-mem-available-mb=none --log-level=2")}
        << "tile memory limits exceeded";
}

void TestQuiet::reportsStayReachable()
{
    QFETCH(QStringList, environment);
    QFETCH(QString, report);
    const Run run = runProgram(environment);
    QVERIFY2(run.exitCode == 0, run.err.constData());
    QVERIFY2(run.err.contains(report.toUtf8()), run.err.constData());
}

int main(int argc, char** argv)
{
    prepareTestEnvironment();
    if (argc == 4 && std::strcmp(argv[1], kAsProgram) == 0) {
        int programArgc = 1; // the program reads no arguments
        return runAsProgram(programArgc, argv, QString::fromLocal8Bit(argv[2]),
                            QString::fromLocal8Bit(argv[3]));
    }
    Application::prepare();
    Application app(argc, argv);
    TestQuiet test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_quiet.moc"
