#pragma once

#include <QPlainTextEdit>
#include <QString>

// A multi-line text field that gives back its text exactly as it was put in:
// every line break keeps its kind (CR LF, lone CR, lone LF), also after the
// user edits other parts of the text. A line break the user types is CR LF.
class Memo : public QPlainTextEdit
{
    Q_OBJECT
public:
    explicit Memo(QWidget* parent = nullptr);

    QString text() const;
    void setText(const QString& text);
    // Appends the line and CR LF after it; the line is not altered.
    void addLine(const QString& line);
};
