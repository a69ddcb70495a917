/*
 * Replays short histories of a gateway against GatewayAutoStart, which answers whether a gateway
 * that ended by itself should start again and after what pause. Each data row is a list of steps
 * that one fresh object receives in order; the answers to the ends are collected and compared with
 * the row, together with the final stopped state. No process or timer runs, because run times are
 * passed in as plain durations.
 */
#include "models/GatewayAutoStart.h"
#include "support/TestEnvironment.h"

#include <QtTest>

using ondrel::GatewayAutoStart;
using namespace std::chrono_literals;

namespace {

// One step of a gateway's life: the owner starts or stops it, or it ends by itself after
// running for the given time.
struct Step {
    enum Kind { ownerStarts, ownerStops, endsAfter } kind;
    // Read only for endsAfter; the owner's steps leave it at zero.
    std::chrono::milliseconds ranFor = 0ms;
};

Step ends(std::chrono::milliseconds ranFor = 0ms)
{
    return {Step::endsAfter, ranFor};
}
const Step start{Step::ownerStarts};
const Step stop{Step::ownerStops};

// The pause each end asks for, in milliseconds; -1 when the gateway stays stopped.
constexpr qint64 stays = -1;

} // namespace

// QTest::addColumn takes only types declared to the meta-object system, so the step list needs
// this before it can be a column.
Q_DECLARE_METATYPE(QList<Step>)

class TestGatewayAutoStart : public QObject {
    Q_OBJECT

private slots:
    void tries_data()
    {
        QTest::addColumn<QList<Step>>("steps");
        QTest::addColumn<QList<qint64>>("pauses");
        QTest::addColumn<bool>("staysStopped");
        const auto quick = ends(59s);
        // A run of exactly steadyRun must already count as steady, so this value tests the limit
        // itself.
        const auto steady = ends(GatewayAutoStart::steadyRun);
        QTest::newRow("nothing happened") << QList<Step>{} << QList<qint64>{} << false;
        QTest::newRow("three tries with growing pauses, then stopped")
            << QList<Step>{quick, quick, quick, quick, quick} << QList<qint64>{2000, 4000, 8000, stays, stays} << true;
        // The steady end itself gets the first pause again: 2000, 4000, then 2000 instead of 8000,
        // after which the series goes on to 4000, 8000 and stays.
        QTest::newRow("a steady run starts the tries over")
            << QList<Step>{quick, quick, steady, quick, quick, quick}
            << QList<qint64>{2000, 4000, 2000, 4000, 8000, stays} << true;
        QTest::newRow("no steady run brings back one that stays stopped")
            << QList<Step>{quick, quick, quick, quick, steady} << QList<qint64>{2000, 4000, 8000, stays, stays}
            << true;
        // Only ends add an entry to the pauses, so a lone stop expects an empty list.
        QTest::newRow("the owner's stop holds") << QList<Step>{stop} << QList<qint64>{} << true;
        QTest::newRow("the owner's start lifts the stop") << QList<Step>{stop, start} << QList<qint64>{} << false;
        QTest::newRow("the owner's start gives new tries")
            << QList<Step>{quick, quick, quick, quick, start, quick}
            << QList<qint64>{2000, 4000, 8000, stays, 2000} << false;
        QTest::newRow("the owner's start mid-series starts it over")
            << QList<Step>{quick, quick, start, quick} << QList<qint64>{2000, 4000, 2000} << false;
    }

    void tries()
    {
        QFETCH(QList<Step>, steps);
        QFETCH(QList<qint64>, pauses);
        QFETCH(bool, staysStopped);
        GatewayAutoStart autoStart;
        QList<qint64> asked;
        for (const Step &step : steps) {
            switch (step.kind) {
            case Step::ownerStarts:
                autoStart.ownerStarted();
                break;
            case Step::ownerStops:
                autoStart.ownerStopped();
                break;
            case Step::endsAfter:
                const auto pause = autoStart.endedByItself(step.ranFor);
                // An empty optional means no new start; it is recorded as -1 so that one list can
                // hold both outcomes.
                asked.append(pause ? pause->count() : stays);
                break;
            }
        }
        QCOMPARE(asked, pauses);
        QCOMPARE(autoStart.staysStopped(), staysStopped);
    }

    void pausesFollowTheFirst()
    {
        // The argument replaces the first pause of 2000 ms, and the doubling starts from it: 50,
        // then 100.
        GatewayAutoStart autoStart(50ms);
        QCOMPARE(autoStart.endedByItself(0ms), std::optional<std::chrono::milliseconds>(50ms));
        QCOMPARE(autoStart.endedByItself(0ms), std::optional<std::chrono::milliseconds>(100ms));
    }
};

ONDREL_TEST_MAIN(TestGatewayAutoStart)
#include "tst_GatewayAutoStart.moc"
