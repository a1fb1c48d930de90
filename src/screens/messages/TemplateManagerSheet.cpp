/*
 * Holds three template editing lists, for reply, guest and broadcast templates, which work
 * directly on lists inside the owner view. Setting the owner builds them; the selected tab only
 * chooses which one currentList() returns, so edits made in another tab stay in the owner's
 * working lists. save() hands over to the owner and raises a feedback flag, which a timer lowers
 * again after kSavedFeedbackMs.
 */
#include "TemplateManagerSheet.h"

#include "live/Scheduler.h"

#include <QTimer>

namespace jukora::messages {

TemplateManagerSheet::TemplateManagerSheet(QObject *parent)
    : QObject(parent)
{
    const auto option = [](const char *key, const char *tag) {
        return QVariantMap {{QStringLiteral("label"), screenText(QString::fromLatin1(key))},
                            {QStringLiteral("tag"), QString::fromLatin1(tag)}};
    };
    m_languageOptions = {option("reply_template_lang_de", "de"), option("reply_template_lang_en", "en"),
                         option("reply_template_lang_all", "all")};
}

void TemplateManagerSheet::setOwner(MessagesView *owner)
{
    if (m_owner == owner)
        return;
    m_owner = owner;
    // The old lists point into the previous owner's data, so they go before new ones are made.
    // Each slot is taken by reference so that it can be nulled; without a new owner the slots stay
    // null and currentList() returns null.
    for (TemplateEditorList *&list : m_lists) {
        delete list;
        list = nullptr;
    }
    if (m_owner) {
        m_lists[0] = new TemplateEditorList(&m_owner->editingReplyTemplates(),
                                            {"reply_template_placeholder", "reply_templates_empty_hint",
                                             "reply_templates_add", "reply_templates_count"}, this);
        m_lists[1] = new TemplateEditorList(&m_owner->editingGuestTemplates(),
                                            {"guest_template_placeholder", "guest_templates_empty_hint",
                                             "guest_templates_add", "guest_templates_count"}, this);
        m_lists[2] = new TemplateEditorList(&m_owner->editingBroadcastTemplates(),
                                            {"broadcast_template_placeholder", "broadcast_templates_empty_hint",
                                             "broadcast_templates_add", "broadcast_templates_count"}, this);
    }
    // Emitted once all three slots are filled, so a handler that reads currentList() gets the new
    // list.
    Q_EMIT ownerChanged();
    Q_EMIT listsChanged();
}

void TemplateManagerSheet::setSelectedTab(int tab)
{
    if (m_selectedTab == tab)
        return;
    m_selectedTab = tab;
    Q_EMIT selectedTabChanged();
    // The currentList property notifies through listsChanged; without this, bindings would keep
    // the previous tab's list.
    Q_EMIT listsChanged();
}

TemplateEditorList *TemplateManagerSheet::list(int tab) const
{
    return m_lists[tab == 0 ? 0 : tab == 1 ? 1 : 2];
}

TemplateEditorList *TemplateManagerSheet::currentList() const
{
    return list(m_selectedTab);
}

void TemplateManagerSheet::save()
{
    if (m_owner)
        m_owner->saveTemplates();
    m_savedFeedback = true;
    Q_EMIT savedFeedbackChanged();
    // On the screen's clock; a sheet without a screen uses the real one.
    QPointer<TemplateManagerSheet> self(this);
    const auto clear = [self] {
        if (!self)
            return;
        self->m_savedFeedback = false;
        Q_EMIT self->savedFeedbackChanged();
    };
    // The scheduler gets no context object, so the callback relies on its own guarded pointer;
    // QTimer also drops the call once this sheet is destroyed.
    if (m_owner)
        m_owner->scheduler().schedule(std::chrono::milliseconds(kSavedFeedbackMs), clear);
    else
        QTimer::singleShot(kSavedFeedbackMs, this, clear);
}

} // namespace jukora::messages

#include "moc_TemplateManagerSheet.cpp"
