/*
 * Runs one fill of the announcement as an asynchronous chain. start copies the editor to the
 * clipboard and puts the markup in the shared memo. The converter then hands its HTML to
 * converted. For a preview, that page is written into a preview window. end emits finished.
 * m_running allows one fill at a time.
 */
#include "AnnouncementFill.h"

#include "ErrorReport.h"
#include "Memo.h"
#include "RichEdit.h"
#include "UKOD.h"
#include "UOpen.h"

AnnouncementFill::AnnouncementFill(QWidget* window, RichEdit* editor,
                                   std::function<QString()> markup)
    : QObject(window), m_window(window), m_editor(editor), m_markup(std::move(markup))
{
    // Registered so that Result can pass through queued signal connections.
    qRegisterMetaType<AnnouncementFill::Result>();
    connect(&m_converter, &ClipboardConverter::finished, this, &AnnouncementFill::converted);
}

AnnouncementFill::~AnnouncementFill() = default;

void AnnouncementFill::start(Purpose purpose, const QUrl& previewBase)
{
    // A second start while a fill runs is ignored.
    if (m_running)
        return;
    m_running = true;
    m_purpose = purpose;
    m_previewBase = previewBase;
    try {
        // The preview's window is made first, so its browser opens its empty
        // page while the conversion waits.
        m_preview.reset(purpose == Purpose::Preview ? new TАOpen(m_window) : nullptr);
        m_editor->selectAll();
        m_editor->copySelection();
        FKod->Memo1->clear();
        FKod->Memo1->addLine(m_markup());
    } catch (...) {
        end(CommandStatus::Failed, std::current_exception());
        return;
    }
    m_converter.start(ClipboardConverter::kReadyLimitMs, PageScript::kScriptLimitMs);
}

void AnnouncementFill::converted(const ClipboardConverter::Result& conversion)
{
    switch (conversion.status) {
    case CommandStatus::Cancelled:
        return; // cancel() has ended the fill
    case CommandStatus::Failed:
        return end(CommandStatus::Failed, std::make_exception_ptr(AppError(conversion.failure)));
    case CommandStatus::Done:
        break;
    }
    FKod->Memo1->addLine(conversion.html);
    if (!m_preview)
        return end(CommandStatus::Done);
    // A fresh holder for this write, given to writePage; end resets it.
    m_waits = std::make_unique<QObject>();
    m_preview->writePage(FKod->Memo1->text(), m_previewBase, m_waits.get(),
                         [this](const QString& failure) {
                             if (failure.isEmpty())
                                 return end(CommandStatus::Done);
                             end(CommandStatus::Failed, std::make_exception_ptr(AppError(failure)));
                         });
}

void AnnouncementFill::cancel()
{
    if (!m_running)
        return;
    m_converter.cancel();
    end(CommandStatus::Cancelled);
}

void AnnouncementFill::end(CommandStatus status, std::exception_ptr error)
{
    // Reset before the window is handled and before finished is emitted.
    m_waits.reset();
    // A preview that failed may end inside a call of its own browser: the
    // window goes once that call has returned.
    if (status != CommandStatus::Done && m_preview)
        m_preview.release()->deleteLater();
    m_running = false;
    // m_running is already false, so a slot of finished may start the next fill.
    emit finished({status, m_purpose, std::move(error)});
}

std::unique_ptr<TАOpen> AnnouncementFill::takePreview()
{
    // Leaves m_preview empty, so the fill keeps no window after this call.
    return std::move(m_preview);
}
