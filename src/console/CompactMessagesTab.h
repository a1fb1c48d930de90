#pragma once

#include "model/AppSettings.h"
#include "model/MusicRequest.h"
#include "ui/RowListModel.h"
#include "model/ReplyTemplates.h"
#include "model/SettingsStore.h"
#include "live/MessageDesk.h"
#include "ui/ReceivedObject.h"

#include <QAbstractListModel>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>


namespace jukora::console {

// Messages newest first by their createdAt text (stable for equal texts).
QList<GuestMessage> messagesNewestFirst(const QList<GuestMessage> &messages);

// The messages tab's rows.
struct MessageRow {
    GuestMessage message;
    QString time; // as shown
    bool operator==(const MessageRow &) const = default;
};

class MessageRowsModel : public ui::RowListModel<MessageRow, qint64> {
    Q_OBJECT
    QML_ANONYMOUS
public:
    enum Role { MessageIdRole = Qt::UserRole + 1, ContentRole, GuestNameRole, IsReadRole, TimeRole, RowIndexRole, IsDjReplyRole };
    using Row = MessageRow;
    // `times` keeps the shown time per createdAt text between calls (the
    // texts never change), so a new message costs one conversion, not 5,000.
    static QList<Row> buildRows(const QList<GuestMessage> &messages, QHash<QString, QString> *times = nullptr);

    using RowListModel::RowListModel;
    QHash<int, QByteArray> roleNames() const override;
protected:
    QVariant rowData(const MessageRow &row, int rowIndex, int role) const override;
    qint64 rowKey(const MessageRow &row) const override { return row.message.id; }
    bool rowsShowTheirPlace() const override { return true; } // the row index
};

// The messages tab: every message, newest first, each answerable in place.
// The reply state of a row lives here, by message id, so it stays with its
// message when the list is sorted again.
class CompactMessagesTab : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(CompactMessagesTabModel)
    Q_PROPERTY(jukora::live::MessageDesk *messages READ messages WRITE setMessages NOTIFY messagesChanged) // the messages and the replies
    Q_PROPERTY(jukora::SettingsStore *settings READ settings WRITE setSettings NOTIFY settingsChanged)     // the quick replies' language and templates
    Q_PROPERTY(jukora::console::MessageRowsModel *rows READ rows CONSTANT)
    Q_PROPERTY(bool isEmpty READ isEmpty NOTIFY isEmptyChanged)

public:
    struct ReplyState {
        bool showReply = false;
        QString replyText;
        bool isSending = false;
        QString error; // the last failure, shown under the field
    };

    explicit CompactMessagesTab(QObject *parent = nullptr);

    live::MessageDesk *messages() const { return m_messages.get(); }
    void setMessages(live::MessageDesk *messages);
    SettingsStore *settings() const { return m_settings.get(); }
    void setSettings(SettingsStore *settings);
    MessageRowsModel *rows() const { return m_rows; }
    bool isEmpty() const { return m_rows->count() == 0; }
    ReplyState replyState(qint64 messageId) const { return m_replies.value(messageId); }

    Q_INVOKABLE bool showReply(qint64 messageId) const { return m_replies.value(messageId).showReply; }
    Q_INVOKABLE QString replyText(qint64 messageId) const { return m_replies.value(messageId).replyText; }
    Q_INVOKABLE bool isSending(qint64 messageId) const { return m_replies.value(messageId).isSending; }
    Q_INVOKABLE QString replyError(qint64 messageId) const { return m_replies.value(messageId).error; }
    // The quick replies in the language of the stored settings.
    Q_INVOKABLE QStringList quickReplies() const;

    Q_INVOKABLE void toggleReply(qint64 messageId);
    Q_INVOKABLE void setReplyText(qint64 messageId, const QString &text);
    // Sends the row's text; nothing while a reply of the row is on its way,
    // for an empty text, or a message without a conversation.
    Q_INVOKABLE void sendReply(qint64 messageId);
    // A quick reply replaces the text and sends it.
    Q_INVOKABLE void sendQuickReply(qint64 messageId, const QString &text);

    QCoro::Task<> runSend(qint64 messageId);

Q_SIGNALS:
    void messagesChanged();
    void settingsChanged();
    void isEmptyChanged();
    void replyStateChanged(qint64 messageId);

private:
    void refresh();
    std::optional<GuestMessage> message(qint64 messageId) const;

    ui::ReceivedObject<live::MessageDesk> m_messages {this, [this] {
        emit messagesChanged();
        refresh();
    }};
    ui::ReceivedObject<SettingsStore> m_settings {this, [this] { emit settingsChanged(); }};
    MessageRowsModel *m_rows;
    QHash<qint64, ReplyState> m_replies;
    QHash<QString, QString> m_times;
};

// One message row: the tab's reply state of its message.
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
    bool canSend() const { return !replyText().isEmpty() && !isSending(); }
    Q_INVOKABLE void toggleReply();
    Q_INVOKABLE void sendReply();
    Q_INVOKABLE void sendQuickReply(const QString &text);
Q_SIGNALS:
    void tabChanged();
    void stateChanged();
private:
    QPointer<CompactMessagesTab> m_tab;
    QMetaObject::Connection m_connection;
    qint64 m_id = 0;
};

} // namespace jukora::console
