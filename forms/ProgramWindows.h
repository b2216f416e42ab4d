#pragma once

#include <memory>

class TFmine;

// The program's four windows, made as it starts, in this order: the main
// window, the About window, the HTML code window and the preview window, each
// reachable by its global while this object lives. The main window is
// shown; the others wait for the commands that show them.
//
// The browser engine takes most of a second to start, and the first
// "Собрать" would wait for it: the preview window's browser, which starts it,
// is made once the main window has painted, so the window shows first and the
// engine is warm by the time a user assembles.
class ProgramWindows
{
public:
    ProgramWindows();
    ~ProgramWindows();
    ProgramWindows(const ProgramWindows&) = delete;
    ProgramWindows& operator=(const ProgramWindows&) = delete;

    TFmine* mainWindow() const { return m_main.get(); }

private:
    std::unique_ptr<TFmine> m_main;
};
