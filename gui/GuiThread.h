#pragma once
// Running work on the thread that owns a window: directly when already there, else queued to it
// while the calling worker waits.
#include <QtCore/QMetaObject>
#include <QtCore/QObject>
#include <QtCore/QThread>
#include <functional>

inline void RunOnThreadOf(QObject* owner, const std::function<void()>& work) {
    if (QThread::currentThread() == owner->thread())
        work();
    else
        QMetaObject::invokeMethod(owner, work, Qt::BlockingQueuedConnection);
}
