#pragma once

#include "TemplateEditorList.h"

#include "messages/MessagesView.h"

#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace jukora::messages {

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
