#pragma once

#include <QPlainTextEdit>
#include <QString>

// A multi-line text field that gives back its text exactly as it was put in:
// every line break keeps its kind (CR LF, lone CR, lone LF), and an edit
// changes exactly the characters it deletes or inserts. A line break the
// user types is CR LF; pasted text goes in as it is. Undo takes back the
// user's own edits only, never text the program put in.
class Memo : public QPlainTextEdit
{
    Q_OBJECT
public:
    explicit Memo(QWidget* parent = nullptr);

    QString text() const;
    void setText(const QString& text);
    // Appends the line and CR LF after it; the line is not altered.
    void addLine(const QString& line);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool canInsertFromMimeData(const QMimeData* source) const override;
    void insertFromMimeData(const QMimeData* source) override;
    QMimeData* createMimeDataFromSelection() const override;

private:
    QString textBetween(int begin, int end) const;
    static void insertExactly(QTextCursor& cursor, const QString& text);
    void insertByProgram(QTextCursor& cursor, const QString& text);
};
