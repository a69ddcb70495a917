#include "Background.h"

#include <QThread>
#include <QThreadPool>

namespace ondrel::platform {

QThreadPool *utilityPool()
{
    static QThreadPool *pool = [] {
        auto *created = new QThreadPool;
        created->setThreadPriority(QThread::LowPriority);
        // Management commands may wait on their child for a while; allow several at once.
        created->setMaxThreadCount(qMax(8, QThread::idealThreadCount()));
        return created;
    }();
    return pool;
}

} // namespace ondrel::platform
