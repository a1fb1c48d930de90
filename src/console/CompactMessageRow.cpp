/*
 * Ties one message id to the messages tab, which holds the reply state. Actions are passed on to
 * the tab with that id, and the tab's signals come back as stateChanged so that readers fetch the
 * values again. Without a tab, actions do nothing.
 */
#include "CompactMessageRow.h"

#include "model/LocalizedString.h"

namespace jukora::console {

void CompactMessageRow::setTab(CompactMessagesTab *tab)
{
    if (m_tab == tab)
        return;
    // Dropped before the switch, or the old tab would go on triggering updates here. Disconnecting
    // an empty connection is harmless.
    disconnect(m_connection);
    disconnect(m_deskConnection);
    m_tab = tab;
    if (m_tab) {
        m_connection = connect(m_tab, &CompactMessagesTab::replyStateChanged, this, [this](qint64 id) {
            // Compares with m_id at the time of the signal, so setMessageId needs no new
            // connection.
            if (id == m_id)
                Q_EMIT stateChanged();
        });
        m_deskConnection = connect(m_tab, &CompactMessagesTab::deskRepliesChanged, this, &CompactMessageRow::stateChanged);
    }
    Q_EMIT tabChanged();
    Q_EMIT stateChanged();
}

void CompactMessageRow::setMessageId(qint64 id)
{
    if (m_id == id)
        return;
    m_id = id;
    // tabChanged is also the notifier of messageId.
    Q_EMIT tabChanged();
    Q_EMIT stateChanged();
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

QVariantList CompactMessageRow::failedReplies() const
{
    QVariantList shown;
    if (!m_tab)
        return shown;
    for (const live::DJReply &reply : m_tab->failedReplies(m_id)) {
        shown.append(QVariantMap {
            {QStringLiteral("id"), reply.id.toString()},
            {QStringLiteral("content"), reply.content},
            {QStringLiteral("error"), localizedString(QStringLiteral("compact_reply_failed")).arg(reply.error)},
        });
    }
    return shown;
}

void CompactMessageRow::sendAgain(const QString &replyId)
{
    if (m_tab)
        m_tab->sendAgain(QUuid::fromString(replyId));
}

void CompactMessageRow::discardReply(const QString &replyId)
{
    if (m_tab)
        m_tab->discardReply(QUuid::fromString(replyId));
}

} // namespace jukora::console

#include "moc_CompactMessageRow.cpp"
