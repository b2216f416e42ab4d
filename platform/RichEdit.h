#pragma once

#include <QTextEdit>

// The announcement editor: rich text with the keys every word processor has
// (Ctrl+B, Ctrl+I, Ctrl+U toggle bold, italic and underline for the
// selection or for what is typed next; Ctrl+Z and Ctrl+Y undo and redo),
// formatting kept when text is pasted from a browser or an office program,
// and a context menu in the program's language.
class RichEdit : public QTextEdit
{
    Q_OBJECT
public:
    explicit RichEdit(QWidget* parent = nullptr);

    // Puts the selection on the clipboard in the editor's own formats, rich
    // text among them. It always replaces what the clipboard held: an empty
    // selection leaves an empty clipboard, where copy() would leave the old
    // content in place.
    void copySelection();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void toggleBold();
    void toggleItalic();
    void toggleUnderline();
    // Applies a character format to the selection, or to what is typed next.
    void applyFormat(const QTextCharFormat& format);
};
