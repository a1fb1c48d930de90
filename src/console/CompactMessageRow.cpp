#include "CompactMessageRow.h"

namespace jukora::console {

void CompactMessageRow::setTab(CompactMessagesTab *tab)
{
    if (m_tab == tab)
        return;
    disconnect(m_connection);
    m_tab = tab;
    if (m_tab)
        m_connection = connect(m_tab, &CompactMessagesTab::replyStateChanged, this, [this](qint64 id) {
            if (id == m_id)
                emit stateChanged();
        });
    emit tabChanged();
    emit stateChanged();
}

void CompactMessageRow::setMessageId(qint64 id)
{
    if (m_id == id)
        return;
    m_id = id;
    emit tabChanged();
    emit stateChanged();
}

void CompactMessageRow::setReplyText(const QString &text)
{
    if (m_tab)
        m_tab->setReplyText(m_id, text);
}

void CompactMessageRow::toggleReply()
{
    if (m_tab)
        m_tab->toggleReply(m_id);
}

void CompactMessageRow::sendReply()
{
    if (m_tab)
        m_tab->sendReply(m_id);
}

void CompactMessageRow::sendQuickReply(const QString &text)
{
    if (m_tab)
        m_tab->sendQuickReply(m_id, text);
}

} // namespace jukora::console

#include "moc_CompactMessageRow.cpp"
