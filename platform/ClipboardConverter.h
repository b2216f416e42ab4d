#pragma once

#include "PageScript.h"

#include <QString>

class QWidget;

// Turns what the clipboard holds into HTML with the browser engine: a hidden
// browser pastes it into an empty editable page and gives back the markup of
// the page's body.
namespace ClipboardConverter
{

inline constexpr int kReadyLimitMs = 2000;

// The browser lives for this call only, as a hidden 0 x 0 child of parent.
// While it waits for the empty page (at most readyLimitMs) the event loop
// runs. Returns the empty string when the page did not get ready in time;
// throws AppError when the engine fails or takes longer for the paste than
// scriptLimitMs and a time that grows with what the clipboard holds; throws
// PageScript::Stopped when `stop` ends a wait.
QString toHtml(QWidget* parent, int readyLimitMs = kReadyLimitMs,
               int scriptLimitMs = PageScript::kScriptLimitMs, const PageScript::Stop& stop = {});

} // namespace ClipboardConverter
