// Writes the program's icon as PNG files, one per size, for installing into
// the desktop's icon theme: make_icons FOLDER writes FOLDER/SIZExSIZE.png.

#include "ProgramIcon.h"

#include <QDir>
#include <QGuiApplication>

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_icons FOLDER\n");
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "minimal");
    QGuiApplication app(argc, argv);
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    folder.mkpath(QStringLiteral("."));
    for (int size : ProgramIcon::kSizes) {
        const QString file = folder.filePath(QStringLiteral("%1x%1.png").arg(size));
        if (!ProgramIcon::image(size).save(file)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
            return 1;
        }
    }
    return 0;
}
