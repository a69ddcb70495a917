/*
 * These tests claim one name from two SingleInstance objects: while the first lives, a second
 * claim fails and makes the first emit activationRequested, and once it is gone the name is free
 * again.
 */
#include "platform/SingleInstance.h"
#include "support/TestEnvironment.h"

#include <QSignalSpy>

using ondrel::platform::SingleInstance;

class TestSingleInstance : public QObject {
    Q_OBJECT

private slots:
    void secondClaimAsksTheFirstToComeForward()
    {
        SingleInstance first(QStringLiteral("ondrel-test"));
        QVERIFY(first.claim());
        QSignalSpy activations(&first, &SingleInstance::activationRequested);

        // The second claim is made in a thread of its own, as another process would.
        bool secondClaimed = true;
        QThread *other = QThread::create([&] {
            SingleInstance second(QStringLiteral("ondrel-test"));
            // The flag starts as true, so false can only come from this claim.
            secondClaimed = second.claim();
        });
        other->start();
        // Waiting for the signal runs this thread's event loop, which lets the first instance
        // answer. Only afterwards is the thread joined and its flag read.
        QVERIFY(activations.wait());
        other->wait();
        delete other;
        QVERIFY(!secondClaimed);
    }

    void claimSucceedsAgainAfterTheFirstEnds()
    {
        {
            SingleInstance first(QStringLiteral("ondrel-test-2"));
            QVERIFY(first.claim());
        }
        SingleInstance next(QStringLiteral("ondrel-test-2"));
        QVERIFY(next.claim());
    }
};

ONDREL_TEST_MAIN(TestSingleInstance)
#include "tst_SingleInstance.moc"
