/*
 * Holds the selected destination as a property that QML can read, write and bind to, with every
 * write passing through one setter.
 */
#pragma once

#include "live/NavigationItem.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace jukora::live {

// The destination the main window shows. One instance, owned by AppStore.
class NavigationState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The live store owns the one navigation state.")
    Q_PROPERTY(jukora::live::NavigationItem selectedNavigation READ selectedNavigation WRITE setSelectedNavigation NOTIFY selectedNavigationChanged) // destination shown

public:
    using NavigationItem = live::NavigationItem;

    explicit NavigationState(QObject *parent = nullptr) : QObject(parent) {}

    NavigationItem selectedNavigation() const { return m_selectedNavigation; }
    void setSelectedNavigation(NavigationItem item)
    {
        // Choosing the shown destination again emits nothing, so bindings are not evaluated again
        // for it.
        if (m_selectedNavigation == item)
            return;
        // Stored before the signal, so handlers that read the property see the new destination.
        m_selectedNavigation = item;
        Q_EMIT selectedNavigationChanged();
    }

Q_SIGNALS:
    void selectedNavigationChanged();

private:
    NavigationItem m_selectedNavigation = NavigationItem::dashboard;
};

} // namespace jukora::live
