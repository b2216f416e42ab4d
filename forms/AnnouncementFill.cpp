#include "AnnouncementFill.h"

#include "ClipboardConverter.h"
#include "Memo.h"
#include "RichEdit.h"
#include "UKOD.h"
#include "UOpen.h"

AnnouncementFill::AnnouncementFill(QWidget* window, RichEdit* editor,
                                   std::function<QString()> markup)
    : QObject(window), m_window(window), m_editor(editor), m_markup(std::move(markup))
{
    qRegisterMetaType<AnnouncementFill::Result>();
}

AnnouncementFill::~AnnouncementFill() = default;

void AnnouncementFill::start(Purpose purpose, const QUrl& previewBase)
{
    if (m_running)
        return;
    m_running = true;
    m_cancelled = false;
    Result result;
    result.purpose = purpose;
    // The preview's window is made first, so its browser opens its empty
    // page while the conversion waits.
    auto preview = purpose == Purpose::Preview ? std::make_unique<TАOpen>() : nullptr;
    const PageScript::Stop stop = [this] { return m_cancelled; };
    try {
        m_editor->selectAll();
        m_editor->copySelection();
        FKod->Memo1->clear();
        FKod->Memo1->addLine(m_markup());
        FKod->Memo1->addLine(ClipboardConverter::toHtml(m_window, ClipboardConverter::kReadyLimitMs,
                                                        PageScript::kScriptLimitMs, stop));
        if (preview)
            preview->writePage(FKod->Memo1->text(), previewBase, stop);
        // A wait that ended on its own just as the fill was cancelled.
        result.cancelled = m_cancelled;
    } catch (const PageScript::Stopped&) {
        result.cancelled = true;
    } catch (...) {
        result.error = std::current_exception();
    }
    if (!result.cancelled && !result.error)
        m_preview = std::move(preview);
    m_running = false;
    emit finished(result);
}

std::unique_ptr<TАOpen> AnnouncementFill::takePreview()
{
    return std::move(m_preview);
}
