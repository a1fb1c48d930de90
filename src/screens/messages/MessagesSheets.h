#pragma once

// The messages screen's sheets and popover: broadcast, template manager with
// its editor lists, and the chat text size.

#include "messages/MessagesView.h"

#include "model/AppSettings.h"

#include <QAbstractListModel>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace jukora::messages {

// The chat text size in points, kept in the preferences under
// "messageFontSize" (14 when never written); every reader follows a change.
class MessageFontSize : public QObject {
    Q_OBJECT
public:
    static constexpr auto kKey = "messageFontSize";
    static constexpr double kDefault = 14;
    static MessageFontSize &instance();
    double value() const;
    void setValue(double points);
Q_SIGNALS:
    void changed();
};

// One chat entry's text size.
class ChatBubble : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(ChatBubbleModel)
    Q_PROPERTY(double messageFontSize READ messageFontSize NOTIFY messageFontSizeChanged)
public:
    explicit ChatBubble(QObject *parent = nullptr);
    double messageFontSize() const { return MessageFontSize::instance().value(); }
Q_SIGNALS:
    void messageFontSizeChanged();
};

// Steps the chat text size along a ladder of sizes.
class FontSizePopover : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(FontSizePopoverModel)
    Q_PROPERTY(double fontSize READ fontSize NOTIFY fontSizeChanged)
    Q_PROPERTY(QString valueText READ valueText NOTIFY fontSizeChanged)
    Q_PROPERTY(bool canStepDown READ canStepDown NOTIFY fontSizeChanged)
    Q_PROPERTY(bool canStepUp READ canStepUp NOTIFY fontSizeChanged)
public:
    // The ladder the messages screen offers.
    static const QList<double> &messageSteps();
    // The next size down or up the ladder from `size`, or nothing.
    static std::optional<double> stepDown(double size, const QList<double> &steps);
    static std::optional<double> stepUp(double size, const QList<double> &steps);

    explicit FontSizePopover(QObject *parent = nullptr);
    double fontSize() const { return MessageFontSize::instance().value(); }
    QString valueText() const;
    bool canStepDown() const;
    bool canStepUp() const;
    Q_INVOKABLE void stepDown();
    Q_INVOKABLE void stepUp();
Q_SIGNALS:
    void fontSizeChanged();
};

// The broadcast sheet: its state lives in the messages screen (text,
// sending, sent, error); the sheet shows it and asks the screen to send.
class BroadcastComposeSheet : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(BroadcastComposeSheetModel)
    Q_PROPERTY(jukora::messages::MessagesView *owner READ owner WRITE setOwner NOTIFY ownerChanged)
    Q_PROPERTY(bool canSend READ canSend NOTIFY stateChanged)
public:
    // Whether a text may be sent: not while sending, and not blank.
    static bool canSend(const QString &text, bool isSending);

    explicit BroadcastComposeSheet(QObject *parent = nullptr);
    MessagesView *owner() const { return m_owner; }
    void setOwner(MessagesView *owner);
    bool canSend() const;
    // A chip: replaces the whole text.
    Q_INVOKABLE void chooseTemplate(const QString &text);
Q_SIGNALS:
    void ownerChanged();
    void stateChanged();
private:
    QPointer<MessagesView> m_owner;
    QMetaObject::Connection m_connection;
};

// One list of templates being edited, in the owner's working list.
class TemplateEditorList : public QAbstractListModel {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(int count READ count NOTIFY countChanged)
    Q_PROPERTY(bool canAdd READ canAdd NOTIFY countChanged)
    Q_PROPERTY(QString countText READ countText NOTIFY countChanged)
    Q_PROPERTY(QString placeholder READ placeholder CONSTANT)
    Q_PROPERTY(QString emptyHint READ emptyHint CONSTANT)
    Q_PROPERTY(QString addLabel READ addLabel CONSTANT)
public:
    static constexpr int kMaxTemplates = 10;
    enum Role { TextRole = Qt::UserRole + 1, LanguageRole, LanguageIndexRole };

    struct Keys {
        const char *placeholder;
        const char *emptyHint;
        const char *addLabel;
        const char *countKey;
    };

    TemplateEditorList(QList<ReplyTemplate> *templates, Keys keys, QObject *parent);
    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int count() const { return m_templates ? int(m_templates->size()) : 0; }
    bool canAdd() const { return count() < kMaxTemplates; }
    QString countText() const;
    QString placeholder() const;
    QString emptyHint() const;
    QString addLabel() const;

    // A new template at the end: empty text, language "de".
    Q_INVOKABLE void add();
    // Removes every template with the row's id.
    Q_INVOKABLE void remove(int row);
    Q_INVOKABLE void setText(int row, const QString &text);
    Q_INVOKABLE void setLanguage(int row, const QString &tag);
    // Reads the owner's list again after it was replaced.
    void reload();
Q_SIGNALS:
    void countChanged();
private:
    QList<ReplyTemplate> *m_templates;
    Keys m_keys;
};

// The template manager: three lists in tabs, saved through the owner.
// Made afresh for every presentation; closing it stores nothing.
class TemplateManagerSheet : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(TemplateManagerSheetModel)
    Q_PROPERTY(jukora::messages::MessagesView *owner READ owner WRITE setOwner NOTIFY ownerChanged)
    Q_PROPERTY(int selectedTab READ selectedTab WRITE setSelectedTab NOTIFY selectedTabChanged)
    Q_PROPERTY(bool savedFeedback READ savedFeedback NOTIFY savedFeedbackChanged)
    Q_PROPERTY(jukora::messages::TemplateEditorList *currentList READ currentList NOTIFY listsChanged)
    Q_PROPERTY(QVariantList languageOptions READ languageOptions CONSTANT)
public:
    static constexpr int kSavedFeedbackMs = 1500;

    explicit TemplateManagerSheet(QObject *parent = nullptr);
    MessagesView *owner() const { return m_owner; }
    void setOwner(MessagesView *owner);
    int selectedTab() const { return m_selectedTab; }
    void setSelectedTab(int tab);
    bool savedFeedback() const { return m_savedFeedback; }
    // The list of the selected tab; any tab other than 0 and 1 is the broadcast list.
    TemplateEditorList *currentList() const;
    TemplateEditorList *list(int tab) const;
    // {label, tag} for "de", "en" and "all", labels resolved now.
    QVariantList languageOptions() const { return m_languageOptions; }

    Q_INVOKABLE void save();
Q_SIGNALS:
    void ownerChanged();
    void selectedTabChanged();
    void savedFeedbackChanged();
    void listsChanged();
private:
    QPointer<MessagesView> m_owner;
    int m_selectedTab = 0;
    bool m_savedFeedback = false;
    TemplateEditorList *m_lists[3] = {nullptr, nullptr, nullptr};
    QVariantList m_languageOptions;
};

} // namespace jukora::messages
