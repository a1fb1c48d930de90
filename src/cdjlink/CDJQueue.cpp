/*
 * Runs a thread whose event loop executes tasks by invoking them on a context object that lives
 * there, with a check on the calling thread before blocking calls.
 */
#include "CDJQueue.h"

#include <QMetaObject>

namespace jukora::cdjlink {

CDJQueue::CDJQueue(const QString &label) : m_label(label), m_thread(std::make_unique<QThread>())
{
    m_thread->setObjectName(label);
    m_context = new QObject;
    m_context->moveToThread(m_thread.get());
    // The context belongs to the queue's thread, so it is deleted there as that thread finishes.
    QObject::connect(m_thread.get(), &QThread::finished, m_context, &QObject::deleteLater);
    m_thread->start();
}

CDJQueue::~CDJQueue()
{
    // A thread cannot wait for its own end.
    if (isCurrent())
        qFatal("[CDJQueue] %s destroyed from its own thread", qPrintable(m_label));
    m_thread->quit();
    m_thread->wait();
}

void CDJQueue::post(std::function<void()> task) const
{
    QMetaObject::invokeMethod(m_context, std::move(task), Qt::QueuedConnection);
}

void CDJQueue::assertNotCurrent() const
{
    if (isCurrent())
        qFatal("[CDJQueue] synchronous call into %s from its own thread", qPrintable(m_label));
}

void CDJQueue::runBlocking(const std::function<void()> &task) const
{
    QMetaObject::invokeMethod(m_context, [&task] { task(); }, Qt::BlockingQueuedConnection);
}

} // namespace jukora::cdjlink
