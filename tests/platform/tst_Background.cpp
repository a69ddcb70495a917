#include "platform/Background.h"
#include "support/NoNewThreads.h"
#include "support/TestEnvironment.h"

#include <QThreadPool>

#include <atomic>
#include <stdexcept>
#include <vector>

using ondrel::platform::forEachInParallel;

class TestBackground : public QObject {
    Q_OBJECT

    // Runs forEachInParallel and tells how many times each index ran.
    static std::vector<int> runsOfEachIndex(qsizetype count, QThreadPool *pool = nullptr)
    {
        std::vector<std::atomic<int>> runs(static_cast<size_t>(count));
        forEachInParallel(count, [&](qsizetype index) { ++runs[static_cast<size_t>(index)]; }, pool);
        return std::vector<int>(runs.begin(), runs.end());
    }

private slots:
    void everyIndexRunsOnce_data()
    {
        QTest::addColumn<qsizetype>("count");
        QTest::addColumn<bool>("fromThePool");
        for (const qsizetype count : {0, 1, 2, 7, 1000}) {
            QTest::addRow("%lld, from the caller", qlonglong(count)) << count << false;
            QTest::addRow("%lld, from a task of the pool", qlonglong(count)) << count << true;
        }
    }

    void everyIndexRunsOnce()
    {
        QFETCH(qsizetype, count);
        QFETCH(bool, fromThePool);
        std::vector<int> runs;
        if (fromThePool) {
            // Every thread of the pool busy with a call of its own, each of which calls in turn.
            QThreadPool *pool = ondrel::platform::utilityPool();
            std::vector<std::vector<int>> all(static_cast<size_t>(pool->maxThreadCount()));
            for (std::vector<int> &each : all)
                pool->start([&each, count] { each = runsOfEachIndex(count); });
            QVERIFY(pool->waitForDone(60'000));
            for (const std::vector<int> &each : all)
                QCOMPARE(each, std::vector<int>(static_cast<size_t>(count), 1));
            return;
        }
        runs = runsOfEachIndex(count);
        QCOMPARE(runs, std::vector<int>(static_cast<size_t>(count), 1));
    }

    void anExceptionComesBackAfterAllRan()
    {
        std::atomic<int> ran = 0;
        bool thrown = false;
        try {
            forEachInParallel(100, [&](qsizetype index) {
                ++ran;
                if (index == 42)
                    throw std::runtime_error("index 42");
            });
        } catch (const std::runtime_error &error) {
            thrown = QByteArray(error.what()) == "index 42";
        }
        QVERIFY(thrown);
        QCOMPARE(ran.load(), 100);
    }

    // A pool that cannot make a thread loses the helper's task; the caller does all the calls.
    void noHelperCanStart()
    {
        ONDREL_SKIP_WITHOUT_THREAD_LIMIT();
        // The pool keeps the lost tasks as running for ever, so it is never destroyed.
        static QThreadPool *pool = new QThreadPool;
        std::vector<int> runs;
        {
            ondrel::test::NoNewThreads noThreads;
            QVERIFY(noThreads.isActive());
            runs = runsOfEachIndex(50, pool);
        }
        QCOMPARE(runs, std::vector<int>(50, 1));
    }
};

ONDREL_TEST_MAIN(TestBackground)
#include "tst_Background.moc"
