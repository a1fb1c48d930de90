#pragma once

#include "AdEditorView.h"

#include "model/SettingsStore.h"
#include "model/TextTrim.h"
#include "ui/ReceivedObject.h"

#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>

#include "promotions/AdService.h"

namespace jukora::ads {

// The ads screen: the list with the active ad and its stop button, the
// create sheet, the rename dialog, and the editor of the selected ad. Every
// change goes through the ad service.
class AdManagerView : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(AdManagerViewModel)
    /// The ad service the screen works with; JukoraApp hands in its own.
    Q_PROPERTY(jukora::ads::AdService *service READ service WRITE setService NOTIFY serviceChanged)
    /// The settings whose active event the ads belong to; the screen works with its ad service while it has them.
    Q_PROPERTY(jukora::SettingsStore *settings READ settings WRITE setSettings NOTIFY settingsChanged)
    /// One map per ad: id, name, emoji, hasDesign, first, second, info, isActive, isDeleting.
    Q_PROPERTY(QVariantList rows READ rows NOTIFY rowsChanged)
    Q_PROPERTY(QString selectedAdId READ selectedAdId WRITE setSelectedAdId NOTIFY selectionChanged)
    /// The editor of the selected ad, made anew for each ad; null without one.
    Q_PROPERTY(jukora::ads::AdEditorView *editor READ editor NOTIFY selectionChanged)
    Q_PROPERTY(bool showCreate READ showCreate WRITE setShowCreate NOTIFY showCreateChanged)
    Q_PROPERTY(QString newAdName READ newAdName WRITE setNewAdName NOTIFY newAdNameChanged)
    Q_PROPERTY(bool isDeactivating READ isDeactivating NOTIFY isDeactivatingChanged)
    Q_PROPERTY(bool isRenaming READ isRenaming NOTIFY renamingChanged)
    Q_PROPERTY(QString renameText READ renameText WRITE setRenameText NOTIFY renamingChanged)
    Q_PROPERTY(bool canSaveRename READ canSaveRename NOTIFY renamingChanged)
    /// The bar with the stop button: while an ad of the list is active or an interval task runs.
    Q_PROPERTY(bool showActiveBar READ showActiveBar NOTIFY rowsChanged)
    Q_PROPERTY(QString activeBarText READ activeBarText NOTIFY rowsChanged)
    /// A failure the DJ should see (a new ad the web service refused, an active ad that could not be stopped).
    Q_PROPERTY(QString errorLine READ errorLine NOTIFY errorLineChanged)
    /// The phone preview can show its web view (the application starts the web engine).
    Q_PROPERTY(bool webViewAvailable READ webViewAvailable CONSTANT)

public:
    explicit AdManagerView(QObject *parent = nullptr);
    // For tests: the service and the active event's id without a central state.
    AdManagerView(AdService &service, std::function<QString()> activeEventId, QObject *parent = nullptr);
    ~AdManagerView() override;

    SettingsStore *settings() const { return m_settings.get(); }
    void setSettings(SettingsStore *settings);
    AdService *service() const { return m_givenService; }
    void setService(AdService *service);

    QVariantList rows() const;
    QString selectedAdId() const;
    void setSelectedAdId(const QString &id);
    AdEditorView *editor() const { return m_editor.get(); }
    bool showCreate() const { return m_showCreate; }
    void setShowCreate(bool value);
    QString newAdName() const { return m_newAdName; }
    void setNewAdName(const QString &value);
    bool isDeactivating() const { return m_isDeactivating; }
    bool isRenaming() const { return m_renamingAdId.has_value(); }
    QString renameText() const { return m_renameText; }
    void setRenameText(const QString &value);
    bool canSaveRename() const { return !trimmedOfSpacesAndTabs(m_renameText).isEmpty(); }
    bool showActiveBar() const;
    QString activeBarText() const;
    QString errorLine() const { return m_errorLine; }
    static bool webViewAvailable();
    static void setWebViewAvailable(bool available);

    Q_INVOKABLE void create();
    Q_INVOKABLE void beginRename(const QString &id);
    Q_INVOKABLE void rename();
    Q_INVOKABLE void cancelRename();
    Q_INVOKABLE void duplicate(const QString &id);
    Q_INVOKABLE void remove(const QString &id);
    Q_INVOKABLE void stop();

    // A new ad named as typed, "Neue Werbung" ("New ad") when nothing was
    // typed; its design's texts in the interface language too.
    static EventAd newAd(const QString &typedName);
    QCoro::Task<> stopShowing();
    QCoro::Task<> removeAd(QUuid id);

Q_SIGNALS:
    void serviceChanged();
    void settingsChanged();
    void rowsChanged();
    void selectionChanged();
    void showCreateChanged();
    void newAdNameChanged();
    void isDeactivatingChanged();
    void renamingChanged();
    void errorLineChanged();

private:
    void attach(AdService *service);
    void rebuildEditor();
    std::optional<EventAd> adWithId(const std::optional<QUuid> &id) const;
    QString activeEventId() const;
    void setErrorLine(const QString &value);

    ui::ReceivedObject<SettingsStore> m_settings {this};
    QPointer<AdService> m_givenService;
    ui::ReceivedObject<AdService> m_service {this}; // the given service, while the screen has its event
    std::function<QString()> m_activeEventId;
    std::optional<QUuid> m_selectedAdId;
    std::unique_ptr<AdEditorView> m_editor;
    bool m_showCreate = false;
    QString m_newAdName;
    bool m_isDeactivating = false;
    std::optional<QUuid> m_renamingAdId;
    QString m_renameText;
    QString m_errorLine;
};

} // namespace jukora::ads
