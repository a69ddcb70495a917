/*
 * Checks the setup card as a widget: its texts and button for a given state, and what a click on
 * the button does to that state. Each row makes its own AppState on the stack, puts the values in
 * place and then builds the card on it, so the card is destroyed before the state it was given.
 * The cards are never shown on screen, which shapes how visibility and clicks are tested.
 */
#include "models/AppState.h"
#include "support/AppStateTestAccess.h"
#include "support/TestEnvironment.h"
#include "views/overview/SetupStatusCard.h"

#include <QLabel>
#include <QPushButton>

using namespace ondrel;

class TestSetupStatusCard : public QObject {
    Q_OBJECT

private slots:
    void outstandingItemsFollowTheState_data()
    {
        QTest::addColumn<bool>("components");
        QTest::addColumn<bool>("folders");
        QTest::addColumn<bool>("admin");
        QTest::addColumn<bool>("duckDNS");
        QTest::addColumn<bool>("gateway");
        QTest::addColumn<QString>("detail");

        // The missing items are joined into one line with a middle dot between them, in the order
        // of the setup steps.
        QTest::newRow("nothing done") << false << false << false << false << false
                                      << "Prepare bundled components · Choose at least one movie folder · Create the "
                                         "admin login · Finish remote-access setup";
        // The gateway is the one value missing here, and it alone keeps the remote-access item in
        // the list.
        QTest::newRow("DuckDNS without the gateway") << true << true << true << true << false
                                                     << "Finish remote-access setup";
        QTest::newRow("only the folders missing") << true << false << true << true << true
                                                  << "Choose at least one movie folder";
        QTest::newRow("everything done")
            << true << true << true << true << true
            << "Ondrel's app-managed setup is complete. Router forwarding remains separate from the app.";
    }

    void outstandingItemsFollowTheState()
    {
        QFETCH(bool, components);
        QFETCH(bool, folders);
        QFETCH(bool, admin);
        QFETCH(bool, duckDNS);
        QFETCH(bool, gateway);
        QFETCH(QString, detail);

        AppState state(nullptr, AppState::Startup::manual);
        AppStateTestAccess::publish(state.componentsReady, components);
        // One folder is enough to satisfy the folder step, so the row needs just a yes or no.
        AppStateTestAccess::publish(state.selectedMovieFolders, folders ? QStringList{"/films"} : QStringList{});
        AppStateTestAccess::publish(state.adminConfigured, admin);
        AppStateTestAccess::publish(state.duckDNSConfigured, duckDNS);
        AppStateTestAccess::publish(state.caddyRunning, gateway);

        SetupStatusCard card(state);
        // The expected completeness is worked out from the inputs and not taken from the model, so
        // the model cannot confirm its own mistake.
        const bool complete = components && folders && admin && duckDNS && gateway;
        QCOMPARE(card.detailLabel()->text(), detail);
        QCOMPARE(card.headlineLabel()->text(), complete ? QStringLiteral("Setup complete")
                                                        : QStringLiteral("Setup needs attention"));
        // isVisible would be false for any child of a card that was never shown. isVisibleTo asks
        // whether the button would appear if the card did.
        QCOMPARE(card.continueButton()->isVisibleTo(&card), !complete);
        QCOMPARE(SetupStatusModel::make(state).symbol,
                 complete ? QStringLiteral("checkmark.seal.fill") : QStringLiteral("checklist"));
    }

    void continueSetupOpensTheSetupScreen_data()
    {
        QTest::addColumn<bool>("alreadyStarted");
        QTest::newRow("first time") << false;
        QTest::newRow("setup already started") << true;
    }

    void continueSetupOpensTheSetupScreen()
    {
        QFETCH(bool, alreadyStarted);
        AppState state(nullptr, AppState::Startup::manual);
        // Starting from true checks that a second click does not switch the flag back off.
        state.setSetupStarted(alreadyStarted);
        SetupStatusCard card(state);
        // click() works without a shown window, but it does nothing on a disabled button, so the
        // checks below also prove that the button is enabled.
        card.continueButton()->click();
        QVERIFY(state.setupStarted());
        QCOMPARE(state.selection(), std::optional<Section>(Section::setup));
    }
};

ONDREL_TEST_MAIN(TestSetupStatusCard)
#include "tst_SetupStatusCard.moc"
