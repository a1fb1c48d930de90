#pragma once

#include "ConversationListModel.h"
#include "live/EventRoster.h"

#include "messages/Conversations.h"

#include "live/ActionGuard.h"
#include "live/MessageDesk.h"
#include "live/MessageStore.h"
#include "live/Scheduler.h"
#include "model/AppSettings.h"
#include "model/SettingsStore.h"
#include "ui/ReceivedObject.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>

Q_MOC_INCLUDE("webservice/APIClient.h")

namespace jukora::webservice {
class APIClient;
}

namespace jukora::messages {

class ConversationDetailPanel;

// Texts the messages and moderation screens look up with the system's locale
// (snake_case keys and the German texts that are their own keys); a key
// without an entry is shown as written.
QString screenText(const QString &key);

// The messages screen: the event's guest conversations on the left, the open
// one on the right; reply templates, broadcasts, the chat text size, and
// deleting conversations one by one, by selection or all at once.
//
// The screen loads nothing itself: it draws from the central state's message
// list and changes it only here (read marks, removals, through the store's
// local marks, which later lists from the service keep). Every request runs as
// a task of this object, so it finishes even when a sheet that started it closed.
class MessagesView : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(MessagesViewModel)
    Q_PROPERTY(jukora::webservice::APIClient *client MEMBER m_client WRITE setClient) // the web service; JukoraApp hands in its own
    Q_PROPERTY(jukora::live::MessageStore *messageStore READ messageStore WRITE setMessageStore NOTIFY messageStoreChanged) // the event's guest messages
    Q_PROPERTY(jukora::live::MessageDesk *messages READ messages WRITE setMessages NOTIFY messagesChanged) // the DJ's replies, sent and failed
    Q_PROPERTY(jukora::SettingsStore *settings READ settings WRITE setSettings NOTIFY settingsChanged) // active event, templates, language
    Q_PROPERTY(jukora::live::EventRoster *roster READ roster WRITE setRoster) // the saved events
    Q_PROPERTY(jukora::messages::ConversationListModel *conversations READ conversationList CONSTANT)
    Q_PROPERTY(jukora::messages::ConversationDetailPanel *panel READ panel CONSTANT)
    Q_PROPERTY(bool hasConversations READ hasConversations NOTIFY listChanged)
    Q_PROPERTY(bool showsNoMessages READ showsNoMessages NOTIFY listChanged)
    Q_PROPERTY(qint64 unreadCount READ unreadCount NOTIFY listChanged)
    Q_PROPERTY(bool showsConversation READ showsConversation NOTIFY listChanged)
    Q_PROPERTY(QString openSessionId READ openSessionId NOTIFY listChanged)
    Q_PROPERTY(bool isSelectMode READ isSelectMode WRITE setIsSelectMode NOTIFY selectionChanged)
    Q_PROPERTY(int selectedCount READ selectedCount NOTIFY selectionChanged)
    Q_PROPERTY(bool allSelected READ allSelected NOTIFY selectionChanged)
    Q_PROPERTY(QString selectAllLabel READ selectAllLabel NOTIFY selectionChanged)
    Q_PROPERTY(QString deleteSelectedLabel READ deleteSelectedLabel NOTIFY selectionChanged)
    Q_PROPERTY(bool showDeleteAllConfirm READ showDeleteAllConfirm WRITE setShowDeleteAllConfirm NOTIFY sheetsChanged)
    /// The delete-all question's line naming the event whose messages go; empty when its name is not known here.
    Q_PROPERTY(QString deleteAllEventText READ deleteAllEventText NOTIFY sheetsChanged)
    Q_PROPERTY(bool showTemplateEditor READ showTemplateEditor WRITE setShowTemplateEditor NOTIFY sheetsChanged)
    Q_PROPERTY(bool showBroadcastSheet READ showBroadcastSheet WRITE setShowBroadcastSheet NOTIFY sheetsChanged)
    Q_PROPERTY(bool showFontSizePopover READ showFontSizePopover WRITE setShowFontSizePopover NOTIFY sheetsChanged)
    Q_PROPERTY(QString broadcastText READ broadcastText WRITE setBroadcastText NOTIFY broadcastChanged)
    Q_PROPERTY(bool isSendingBroadcast READ isSendingBroadcast NOTIFY broadcastChanged)
    Q_PROPERTY(bool broadcastDidSend READ broadcastDidSend NOTIFY broadcastChanged)
    Q_PROPERTY(QString broadcastError READ broadcastError NOTIFY broadcastChanged)
    // Why the last delete was refused (the list is of another event than the active one); empty otherwise.
    Q_PROPERTY(QString actionError READ actionError NOTIFY actionErrorChanged)
    Q_PROPERTY(QStringList broadcastTemplates READ broadcastTemplates NOTIFY broadcastChanged)

public:
    live::EventRoster *roster() const { return m_roster; }
    void setRoster(live::EventRoster *roster) { m_roster = roster; }
    static constexpr int kBroadcastCloseDelayMs = 1200;

    explicit MessagesView(QObject *parent = nullptr);
    ~MessagesView() override;

    live::MessageStore *messageStore() const { return m_messages.get(); }
    void setMessageStore(live::MessageStore *messages);
    live::MessageDesk *messages() const { return m_desk.get(); }
    void setMessages(live::MessageDesk *desk);
    SettingsStore *settings() const { return m_settings.get(); }
    void setSettings(SettingsStore *settings);
    // The settings in use; the defaults while none were handed over.
    const AppSettings &settingsInUse() const { return m_settings ? m_settings->current() : AppSettings::defaults(); }
    // The web-service client; the application's unless a test hands in another.
    void setClient(webservice::APIClient *client);
    // The handed-in client; nullptr (logged) when none was. An action hands
    // in where its "not available" shows.
    webservice::APIClient *client() const;
    webservice::APIClient *client(const std::function<void(const QString &)> &show) const;
    // The clock of the screen's and its sheets' delayed closes; the real one
    // unless a test hands in another (it must outlive the screen).
    void setScheduler(live::Scheduler *scheduler) { m_scheduler.set(scheduler); }
    live::Scheduler &scheduler();

    ConversationListModel *conversationList() const { return m_list; }
    ConversationDetailPanel *panel() const { return m_panel; }
    const QList<Conversation> &conversations() const { return m_conversations; }
    std::optional<Conversation> openConversation() const;

    bool hasConversations() const { return !m_conversations.isEmpty(); }
    bool showsNoMessages() const;
    qint64 unreadCount() const;
    bool showsConversation() const { return openConversation().has_value(); }
    QString openSessionId() const { return m_openSessionId; }

    bool isSelectMode() const { return m_isSelectMode; }
    void setIsSelectMode(bool on);
    const QSet<QString> &selectedSessionIds() const { return m_selectedSessionIds; }
    int selectedCount() const { return int(m_selectedSessionIds.size()); }
    bool allSelected() const { return m_selectedSessionIds.size() == m_conversations.size(); }
    QString selectAllLabel() const;
    QString deleteSelectedLabel() const;

    bool showDeleteAllConfirm() const { return m_showDeleteAllConfirm; }
    void setShowDeleteAllConfirm(bool on);
    QString deleteAllEventText() const;
    bool showTemplateEditor() const { return m_showTemplateEditor; }
    void setShowTemplateEditor(bool on);
    bool showBroadcastSheet() const { return m_showBroadcastSheet; }
    void setShowBroadcastSheet(bool on);
    bool showFontSizePopover() const { return m_showFontSizePopover; }
    void setShowFontSizePopover(bool on);

    QString broadcastText() const { return m_broadcastText; }
    void setBroadcastText(const QString &text);
    bool isSendingBroadcast() const { return m_isSendingBroadcast; }
    bool broadcastDidSend() const { return m_broadcastDidSend; }
    QString broadcastError() const { return m_broadcastError; }
    // The broadcast templates offered in the settings' language, read afresh.
    QStringList broadcastTemplates() const;

    // The event the conversations are of (the desk's word; empty without one).
    QString listEventId() const;
    // An action on the list goes to the list's event, and only while that is
    // still the active one: its id, or nothing with actionError saying why
    // (right after a switch the previous event's list still shows).
    std::optional<QString> listEventForAction();
    // The same check without a word on the screen.
    std::optional<QString> listEventIfActive() const;
    // Why an action on the list (or on an event of it) was refused: the
    // event is no longer the active one, or no settings were handed in.
    QString refusalText() const;
    QString actionError() const { return m_actionError; }
    Q_INVOKABLE void clearActionError();
    // The DJ's replies in a conversation of the list, sent and failed.
    QList<live::DJReply> repliesIn(const QString &sessionId) const;

    // The template manager's working lists.
    QList<ReplyTemplate> &editingReplyTemplates() { return m_editingReply; }
    QList<ReplyTemplate> &editingGuestTemplates() { return m_editingGuest; }
    QList<ReplyTemplate> &editingBroadcastTemplates() { return m_editingBroadcast; }

    // A row click: toggles the selection in selection mode, else opens the
    // conversation and marks all its messages read (locally, in one change).
    Q_INVOKABLE void selectConversation(const QString &sessionId);
    Q_INVOKABLE void closeConversation();
    // Removes the conversation at once and deletes its messages on the
    // service. This, the selection's and the whole list's deletion go to the
    // list's event and are refused once another event is active.
    Q_INVOKABLE void deleteConversation(const QString &sessionId);
    Q_INVOKABLE void deleteSelectedConversations();
    Q_INVOKABLE void toggleSelectAll();
    Q_INVOKABLE void cancelSelectMode();
    Q_INVOKABLE void clearAllMessages();
    Q_INVOKABLE void openTemplateEditor();
    // Stores the three working lists in the settings and sends them with the
    // active event's preferences.
    Q_INVOKABLE void saveTemplates();
    Q_INVOKABLE void openBroadcast();
    Q_INVOKABLE void submitBroadcast();
    Q_INVOKABLE void clearBroadcastError();
    Q_INVOKABLE QString text(const QString &key) const { return screenText(key); }

    // The tasks behind the actions, for tests to await.
    // `hidden`: the caller already took the ids out of the lists (beginDeleting).
    QCoro::Task<> deleteMessages(QString eventId, QString sessionId, QSet<qint64> ids, bool hidden = false);
    // Deletes the event's messages up to `upTo` (`ids`: those shown).
    QCoro::Task<> deleteAll(QString eventId, QSet<qint64> ids, qint64 upTo);
    // The id of the newest message listed now (0: none).
    qint64 newestShownMessage() const;
    QCoro::Task<> sendTemplates();
    QCoro::Task<> sendBroadcast(QString content);

Q_SIGNALS:
    void messageStoreChanged();
    void messagesChanged();
    void settingsChanged();
    void listChanged();
    void selectionChanged();
    void sheetsChanged();
    void broadcastChanged();
    void actionErrorChanged();

private:
    QPointer<live::EventRoster> m_roster; // the saved events
    void refresh();
    void refreshRows();
    QCoro::Task<> refetchMessages(QString eventId);

    // Lets a few deletion requests start per turn of the event loop, across
    // every conversation being deleted, so a large selection never starts
    // hundreds of requests in one turn.
    class StartGate;
    std::shared_ptr<StartGate> m_deleteGate;

    // clang-format 14 indents the bodies of these lambdas to the initialiser's brace: laid out by hand.
    // clang-format off
    ui::ReceivedObject<live::MessageStore> m_messages {this, [this] {
        Q_EMIT messageStoreChanged();
        refresh();
    }};
    ui::ReceivedObject<live::MessageDesk> m_desk {this, [this] {
        Q_EMIT messagesChanged();
        refresh();
    }};
    // clang-format on
    ui::ReceivedObject<SettingsStore> m_settings {this, [this] { Q_EMIT settingsChanged(); }};
    webservice::APIClient *m_client = nullptr;
    live::SchedulerChoice m_scheduler;
    ConversationListModel *m_list;
    ConversationDetailPanel *m_panel;
    QList<Conversation> m_conversations;
    QString m_openSessionId;
    bool m_hasOpen = false;
    bool m_isSelectMode = false;
    QSet<QString> m_selectedSessionIds;
    bool m_showDeleteAllConfirm = false;
    std::optional<QString> m_deleteAllAskedFor; // the list's event when "delete all" asked
    qint64 m_deleteAllUpTo = 0;                 // its newest message then
    bool m_showTemplateEditor = false;
    bool m_showBroadcastSheet = false;
    bool m_showFontSizePopover = false;
    QString m_broadcastText;
    bool m_isSendingBroadcast = false;
    bool m_broadcastDidSend = false;
    live::ReplyGeneration m_broadcastSheet; // bumped when the sheet opens or closes
    QString m_broadcastError;
    QString m_actionError;
    QList<ReplyTemplate> m_editingReply;
    QList<ReplyTemplate> m_editingGuest;
    QList<ReplyTemplate> m_editingBroadcast;
};

} // namespace jukora::messages
