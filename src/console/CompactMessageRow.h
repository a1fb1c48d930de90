/*
 * Exposes one message's reply state to QML without keeping a copy of it. The getters ask the tab
 * on each read, using the current message id, and fall back to false or empty text while no tab is
 * set. Setting the tab or the id makes readers fetch everything again.
 */
#pragma once

#include "CompactMessagesTab.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace jukora::console {

// One message row: the tab's reply state of its message, with the desk's
// failed replies to it.
class CompactMessageRow : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(CompactMessageRowModel)
    Q_PROPERTY(jukora::console::CompactMessagesTab *tab READ tab WRITE setTab NOTIFY tabChanged)
    Q_PROPERTY(qint64 messageId READ messageId WRITE setMessageId NOTIFY tabChanged)
    Q_PROPERTY(bool showReply READ showReply NOTIFY stateChanged)
    Q_PROPERTY(QString replyText READ replyText WRITE setReplyText NOTIFY stateChanged)
    Q_PROPERTY(bool isSending READ isSending NOTIFY stateChanged)
    Q_PROPERTY(QString replyError READ replyError NOTIFY stateChanged)
    Q_PROPERTY(bool canSend READ canSend NOTIFY stateChanged)
    Q_PROPERTY(QVariantList failedReplies READ failedReplies NOTIFY stateChanged) // {id, content, error} each, oldest first
public:
    using QObject::QObject;
    CompactMessagesTab *tab() const { return m_tab; }
    void setTab(CompactMessagesTab *tab);
    qint64 messageId() const { return m_id; }
    void setMessageId(qint64 id);
    bool showReply() const { return m_tab && m_tab->showReply(m_id); }
    QString replyText() const { return m_tab ? m_tab->replyText(m_id) : QString(); }
    void setReplyText(const QString &text);
    bool isSending() const { return m_tab && m_tab->isSending(m_id); }
    QString replyError() const { return m_tab ? m_tab->replyError(m_id) : QString(); }
    // Computed from the two getters above, so it is false without a tab, with empty text and while
    // a reply is being sent.
    bool canSend() const { return !replyText().isEmpty() && !isSending(); }
    QVariantList failedReplies() const;
    Q_INVOKABLE void toggleReply();
    Q_INVOKABLE void sendReply();
    Q_INVOKABLE void sendQuickReply(const QString &text);
    // A failed reply of the row (its id): sent once more, or dropped.
    Q_INVOKABLE void sendAgain(const QString &replyId);
    Q_INVOKABLE void discardReply(const QString &replyId);
Q_SIGNALS:
    // Announces a new tab or a new message id; both setters follow it with stateChanged, since the
    // reply state then belongs to another source.
    void tabChanged();
    // Shared by all the reply properties, so one emission makes QML read each bound one again.
    void stateChanged();
private:
    // Becomes null when the tab is destroyed, which the getters treat like no tab.
    QPointer<CompactMessagesTab> m_tab;
    // Both connections are kept so that setTab can cut exactly these two when the tab changes.
    QMetaObject::Connection m_connection;
    QMetaObject::Connection m_deskConnection;
    // Starts at 0 until QML assigns an id, so assigning 0 first emits nothing.
    qint64 m_id = 0;
};

} // namespace jukora::console
