#pragma once

#include <QMetaObject>
#include <QObject>
#include <QPointer>

#include <functional>
#include <type_traits>
#include <utility>
#include <vector>

namespace jukora::ui {

// An object a view receives through a property (QML hands it over: `requests:
// store.requests`), with the view's connections to it. The connections are
// dropped when another object (or none) is received, and go with the object
// when it is destroyed; the view then reads null.
//
//   void RequestsView::setRequests(live::RequestDesk *requests)
//   {
//       if (!m_requests.reset(requests))
//           return;
//       m_requests.connect(&live::RequestDesk::requestsChanged, &RequestsView::refresh);
//       Q_EMIT requestsChanged();
//       refresh();
//   }
//
// `lost`, when given, runs after the received object was destroyed while held
// (get() is null by then), so the view can show that and notify.
template <typename T>
class ReceivedObject {
public:
    explicit ReceivedObject(QObject *receiver, std::function<void()> lost = {})
        : m_receiver(receiver)
        , m_lost(std::move(lost))
    {
        Q_ASSERT(receiver);
    }
    ~ReceivedObject() { drop(); }
    ReceivedObject(const ReceivedObject &) = delete;
    ReceivedObject &operator=(const ReceivedObject &) = delete;

    T *get() const { return m_object.data(); }
    T *operator->() const { return m_object.data(); }
    T &operator*() const { return *m_object.data(); }
    explicit operator bool() const { return !m_object.isNull(); }

    // Holds `object` in place of the one held, dropping every connection made
    // to that one. False, and nothing changes, when `object` is held already.
    bool reset(T *object)
    {
        if (m_object == object)
            return false;
        drop();
        m_object = object;
        if (object)
            m_connections.push_back(QObject::connect(object, &QObject::destroyed, m_receiver, [this] {
                drop(); // also the kept ones, whose sender may live on
                if (m_lost)
                    m_lost();
            }));
        return true;
    }

    // Connects a signal of the held object to a member function or functor run
    // in the receiver's context; nothing when none is held.
    template <typename Signal, typename Slot>
    void connect(Signal signal, Slot &&slot)
    {
        if (!m_object)
            return;
        if constexpr (std::is_member_function_pointer_v<std::decay_t<Slot>>)
            m_connections.push_back(QObject::connect(
                m_object.data(), signal,
                static_cast<typename QtPrivate::FunctionPointer<std::decay_t<Slot>>::Object *>(m_receiver),
                std::forward<Slot>(slot)));
        else
            m_connections.push_back(QObject::connect(m_object.data(), signal, m_receiver, std::forward<Slot>(slot)));
    }

    // Keeps a connection made by other means (an interface's own connect
    // function) with the ones above, dropped with them.
    void keep(QMetaObject::Connection connection)
    {
        if (connection)
            m_connections.push_back(std::move(connection));
    }

private:
    void drop()
    {
        for (const QMetaObject::Connection &connection : m_connections)
            QObject::disconnect(connection);
        m_connections.clear();
    }

    QObject *m_receiver;
    std::function<void()> m_lost;
    QPointer<T> m_object;
    std::vector<QMetaObject::Connection> m_connections;
};

} // namespace jukora::ui
