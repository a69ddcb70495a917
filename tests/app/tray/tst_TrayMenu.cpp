/*
 * Checks the tray's menu and label as plain data, without showing a tray icon. The menu tests run
 * trayMenuItems() over the shared table of cases and look at the visible lines, the fixed sequence
 * of item kinds and the actions of the buttons. The label test checks which symbol and count
 * trayLabel() gives for a server state and a number of viewers.
 */
#include "app/tray/TrayMenu.h"
#include "support/TestEnvironment.h"
#include "support/TrayMenuCases.h"

#include <QApplication>
#include <QtTest>

using namespace ondrel;

// Lets TrayInput be stored in a QVariant, as a test data column needs. The macro has to stand
// outside any namespace.
Q_DECLARE_METATYPE(ondrel::TrayInput)

class TrayMenuTest : public QObject {
    Q_OBJECT

private slots:
    void menu_data()
    {
        QTest::addColumn<TrayInput>("input");
        QTest::addColumn<QStringList>("expected");
        for (const test::TrayMenuCase &menuCase : test::trayMenuCases())
            QTest::newRow(menuCase.name) << menuCase.input << menuCase.expected;
    }

    void menu()
    {
        QFETCH(TrayInput, input);
        QFETCH(QStringList, expected);
        QStringList shown;
        // Hidden items are left out before comparing, so the expected list holds only the visible
        // lines, in order.
        for (const TrayMenuItem &item : trayMenuItems(input)) {
            if (item.visible)
                shown << test::trayMenuLine(item.text, item.kind == TrayMenuItem::Kind::divider, item.enabled);
        }
        QCOMPARE(shown, expected);
    }

    // The menu keeps every item, hidden or not, so an open menu keeps its place when the state
    // changes; and only the buttons do anything.
    void sameItemsInEveryState()
    {
        QList<TrayMenuItem::Kind> firstKinds;
        for (const test::TrayMenuCase &menuCase : test::trayMenuCases()) {
            QList<TrayMenuItem::Kind> kinds;
            for (const TrayMenuItem &item : trayMenuItems(menuCase.input)) {
                kinds << item.kind;
                // Works in both directions: a button without an action fails, and so does a
                // divider or text that has one.
                QCOMPARE(item.action == TrayAction::none, item.kind != TrayMenuItem::Kind::button);
            }
            // The first case sets the reference that the later ones are compared with.
            if (firstKinds.isEmpty())
                firstKinds = kinds;
            QCOMPARE(kinds, firstKinds);
        }
    }

    void buttonsActions()
    {
        QList<TrayAction> actions;
        // Visibility is ignored here, which is why the stop and start actions are both expected
        // although the input describes a running server.
        for (const TrayMenuItem &item : trayMenuItems({true, 0, QStringLiteral("Idle"), true}))
            if (item.kind == TrayMenuItem::Kind::button)
                actions << item.action;
        const QList<TrayAction> expected = {TrayAction::openLocalLibrary, TrayAction::restartServer,
                                            TrayAction::stopServer,       TrayAction::startServer,
                                            TrayAction::settings,         TrayAction::quit};
        QCOMPARE(actions, expected);
    }

    void label_data()
    {
        QTest::addColumn<bool>("running");
        QTest::addColumn<int>("viewers");
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<int>("count"); // 0: no count beside the symbol

        QTest::newRow("stopped") << false << 0 << "play.rectangle" << 0;
        QTest::newRow("running") << true << 0 << "play.rectangle.fill" << 0;
        QTest::newRow("one viewer") << true << 1 << "play.rectangle.fill" << 1;
        QTest::newRow("twelve viewers") << true << 12 << "play.rectangle.fill" << 12;
        // Viewers alone are enough for the filled symbol: with the server stopped and 2 viewers,
        // the label is still filled and shows 2.
        QTest::newRow("viewers still counted after a stop") << false << 2 << "play.rectangle.fill" << 2;
    }

    void label()
    {
        QFETCH(bool, running);
        QFETCH(int, viewers);
        QFETCH(QString, symbol);
        QFETCH(int, count);
        const TrayLabel label = trayLabel({running, viewers, QStringLiteral("Idle"), true});
        QCOMPARE(label.symbol, symbol);
        // The column's 0 is turned into an empty optional, so a label that carried an actual count
        // of 0 would fail.
        QCOMPARE(label.count, count == 0 ? std::nullopt : std::optional<int>(count));
    }
};

ONDREL_TEST_MAIN(TrayMenuTest)
#include "tst_TrayMenu.moc"
