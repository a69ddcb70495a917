/*
 * Checks what the overview page is to say for a given application state: the hero line, the three
 * cards, the start-up card and the setup list. Apart from one check of the percentage text, a case
 * publishes plain values straight into a new AppState, builds a Model from it and compares parts
 * of that Model with the expected texts. The slots ending in _data supply the rows for the slot of
 * the same name. Qt Test runs init and cleanup around every row, so values published for one row
 * are gone before the next.
 */
#include "models/AppState.h"
#include "support/AppStateTestAccess.h"
#include "support/TestEnvironment.h"
#include "views/overview/OverviewViewModel.h"

using namespace ondrel;
using Model = OverviewViewModel;

namespace {

// Ids and titles count from zero, so no two entries share an id: a count of 2 gives ids 0 and 1
// with the titles Film 0 and Film 1, and a count of 0 gives an empty list.
QList<LibraryMovie> movies(int count)
{
    QList<LibraryMovie> list;
    for (int i = 0; i < count; ++i) {
        LibraryMovie movie;
        movie.id = QString::number(i);
        movie.title = QStringLiteral("Film %1").arg(i);
        list << movie;
    }
    return list;
}

// The paths are plain text and are not created on disk. A count of 2 gives /media/films-0 and
// /media/films-1.
QStringList folders(int count)
{
    QStringList list;
    for (int i = 0; i < count; ++i)
        list << QStringLiteral("/media/films-%1").arg(i);
    return list;
}

} // namespace

class TestOverviewViewModel : public QObject {
    Q_OBJECT

    std::unique_ptr<AppState> m_state;

    // T comes from the property and V from the argument, so the two need not be the same type
    // here. The forwarding lets a temporary list be moved on instead of copied.
    template <typename T, typename V>
    void publish(Published<T> &property, V &&value)
    {
        AppStateTestAccess::publish(property, std::forward<V>(value));
    }

    // Dereferences m_state, so it may be called only between init and cleanup. It builds a new
    // Model on each call, so values have to be published first.
    Model model() const { return Model::make(*m_state); }

private slots:
    void init() { m_state = std::make_unique<AppState>(nullptr, AppState::Startup::manual); }
    void cleanup() { m_state.reset(); }

    void heroFollowsTheServer_data()
    {
        QTest::addColumn<bool>("running");
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("subtitle");
        QTest::newRow("stopped") << false << "power" << "Ondrel is not running yet"
                                 << "Complete setup to start your library service.";
        QTest::newRow("running") << true << "checkmark.circle.fill" << "Ondrel is ready"
                                 << "Your library service is available.";
    }

    void heroFollowsTheServer()
    {
        QFETCH(bool, running);
        QFETCH(QString, symbol);
        QFETCH(QString, title);
        QFETCH(QString, subtitle);
        publish(m_state->serverRunning, running);
        // The hero is compared as one value, so a wrong symbol fails just like a wrong title. The
        // outer parentheses keep the commas inside the braces from splitting the macro's
        // arguments.
        QCOMPARE(model().hero, (Model::Hero{running, symbol, title, subtitle}));
    }

    void libraryCardCountsMoviesOrTellsWhatIsMissing_data()
    {
        QTest::addColumn<int>("movieCount");
        QTest::addColumn<int>("folderCount");
        QTest::addColumn<QString>("detail");
        // A movie count above zero decides the text by itself. With no movies the folders decide:
        // 0 folders reads as none selected, 2 folders as waiting to scan.
        QTest::newRow("stopped without folders") << 0 << 0 << "No folders selected yet";
        QTest::newRow("folders not scanned yet") << 0 << 2 << "Library waiting to scan";
        QTest::newRow("one movie") << 1 << 1 << "1 movies indexed";
        QTest::newRow("many movies") << 240 << 3 << "240 movies indexed";
        // The cached index still counts after the folders were removed.
        QTest::newRow("movies without folders") << 12 << 0 << "12 movies indexed";
    }

    void libraryCardCountsMoviesOrTellsWhatIsMissing()
    {
        QFETCH(int, movieCount);
        QFETCH(int, folderCount);
        QFETCH(QString, detail);
        publish(m_state->libraryMovies, movies(movieCount));
        publish(m_state->selectedMovieFolders, folders(folderCount));
        // The cards are addressed by position: 0 is the library, 1 local access and 2 remote
        // access. Reordering them in the model breaks these tests.
        QCOMPARE(model().cards.at(0), (Model::Card{"Movie Library", detail, "film.stack"}));
    }

    void localAccessCardAndRow_data()
    {
        QTest::addColumn<bool>("localAccess");
        QTest::addColumn<QString>("lanAddress");
        QTest::addColumn<bool>("running");
        QTest::addColumn<QString>("detail");
        QTest::addColumn<bool>("showsRow");
        QTest::addColumn<QString>("otherDevices");  // empty: no line
        QTest::newRow("running on the network")
            << true << "192.168.1.20" << true << "http://192.168.1.20:8000" << true
            << "Other devices on this Wi-Fi: http://192.168.1.20:8000";
        // The card's text depends on the setting and the address but not on the server, while the
        // row also needs the server to be running.
        QTest::newRow("stopped: the card keeps the address, no row")
            << true << "192.168.1.20" << false << "http://192.168.1.20:8000" << false << "";
        // The text "Not detected" in the address property means that no address is known. The row
        // still shows, but there is no URL to offer other devices, so that line is absent.
        QTest::newRow("running, address not found yet")
            << true << "Not detected" << true << "Detecting this computer on your network…" << true << "";
        // With local access off, a known address and a running server change nothing: the address
        // stays out of both the card and the row.
        QTest::newRow("local only while running")
            << false << "192.168.1.20" << true << "Only this computer can open the library" << false << "";
        QTest::newRow("local only and stopped")
            << false << "Not detected" << false << "Only this computer can open the library" << false << "";
    }

    void localAccessCardAndRow()
    {
        QFETCH(bool, localAccess);
        QFETCH(QString, lanAddress);
        QFETCH(bool, running);
        QFETCH(QString, detail);
        QFETCH(bool, showsRow);
        QFETCH(QString, otherDevices);
        publish(m_state->localAccessEnabled, localAccess);
        publish(m_state->lanIPAddress, lanAddress);
        publish(m_state->serverRunning, running);
        const Model shown = model();
        QCOMPARE(shown.cards.at(1), (Model::Card{"Local Access", detail, "wifi"}));
        QCOMPARE(shown.showsLocalLibraryRow, showsRow);
        // A missing text and an empty one look the same after value_or, so this line alone would
        // accept an optional that holds an empty string. The next comparison demands that the
        // optional itself is empty.
        QCOMPARE(shown.otherDevicesText.value_or(QString()), otherDevices);
        QCOMPARE(shown.otherDevicesText.has_value(), !otherDevices.isEmpty());
    }

    void remoteAccessCardSummarises_data()
    {
        QTest::addColumn<bool>("duckDNS");
        QTest::addColumn<bool>("gateway");
        QTest::addColumn<bool>("httpsReady");
        QTest::addColumn<bool>("confirmed");
        QTest::addColumn<QString>("detail");
        // The rows climb through the setup, and the furthest stage reached decides the text. In
        // the last row HTTPS is ready as well, yet the confirmation wins.
        QTest::newRow("nothing set up") << false << false << false << false << "Not configured yet";
        QTest::newRow("DuckDNS only") << true << false << false << false << "Setup incomplete";
        QTest::newRow("HTTPS ready") << true << true << true << false << "HTTPS ready — router test required";
        QTest::newRow("confirmed from outside") << true << true << true << true << "Remote access working";
    }

    void remoteAccessCardSummarises()
    {
        QFETCH(bool, duckDNS);
        QFETCH(bool, gateway);
        QFETCH(bool, httpsReady);
        QFETCH(bool, confirmed);
        QFETCH(QString, detail);
        publish(m_state->duckDNSConfigured, duckDNS);
        publish(m_state->caddyRunning, gateway);
        publish(m_state->secureRemoteAccessReady, httpsReady);
        publish(m_state->externalAccessConfirmed, confirmed);
        QCOMPARE(model().cards.at(2), (Model::Card{"Remote Access", detail, "lock.shield"}));
    }

    void startupCardWhileStarting_data()
    {
        QTest::addColumn<bool>("starting");
        QTest::addColumn<double>("progress");
        QTest::addColumn<QString>("phase");
        QTest::addColumn<QString>("percent");  // empty: no card
        QTest::newRow("as launched") << true << 0.02 << "Opening Ondrel…" << "2%";
        // The percentage is cut and not rounded: 0.999 gives 99.9, which shows as 99%, so 100%
        // does not appear before the work is done.
        QTest::newRow("cut toward zero") << true << 0.999 << "Finalising…" << "99%";
        QTest::newRow("done") << true << 1.0 << "Ready" << "100%";
        // In double arithmetic 0.57 times 100 comes out just under 57, and a bare cut would show
        // 56%. This row and the next, where 0.29 lands just under 29, require the conversion to
        // absorb that error while still cutting 0.999 down.
        QTest::newRow("step not exact in binary") << true << 0.57 << "Starting local server…" << "57%";
        QTest::newRow("another inexact step") << true << 0.29 << "Applying server settings…" << "29%";
        QTest::newRow("nothing yet") << true << 0.0 << "Opening Ondrel…" << "0%";
        // The flag decides whether there is a card, not the progress: 1.0 shows 100% while
        // starting and nothing once started.
        QTest::newRow("started") << false << 1.0 << "Ready" << "";
    }

    void startupCardWhileStarting()
    {
        QFETCH(bool, starting);
        QFETCH(double, progress);
        QFETCH(QString, phase);
        QFETCH(QString, percent);
        publish(m_state->isStartingUp, starting);
        publish(m_state->startupProgress, progress);
        publish(m_state->startupPhase, phase);
        const std::optional<Model::Startup> card = model().startup;
        // A mismatch here leaves the slot, so the comparison below runs only when a card was both
        // expected and found, or is skipped for the row without one.
        QCOMPARE(card.has_value(), !percent.isEmpty());
        if (card)
            QCOMPARE(*card, (Model::Startup{progress, percent, phase}));
    }

    void setupCardListsWhatIsMissing_data()
    {
        QTest::addColumn<bool>("components");
        QTest::addColumn<int>("folderCount");
        QTest::addColumn<bool>("admin");
        QTest::addColumn<bool>("duckDNS");
        QTest::addColumn<bool>("gateway");
        QTest::addColumn<QStringList>("outstanding");
        // The order of the items is part of the expectation, because the string lists are compared
        // element by element.
        QTest::newRow("fresh install")
            << false << 0 << false << false << false
            << QStringList{"Prepare bundled components", "Choose at least one movie folder", "Create the admin login",
                           "Finish remote-access setup"};
        // A configured DuckDNS name is not enough. The remote-access item stays until the gateway
        // runs too.
        QTest::newRow("DuckDNS without the gateway") << true << 1 << true << true << false
                                                     << QStringList{"Finish remote-access setup"};
        QTest::newRow("everything done") << true << 2 << true << true << true << QStringList{};
    }

    void setupCardListsWhatIsMissing()
    {
        QFETCH(bool, components);
        QFETCH(int, folderCount);
        QFETCH(bool, admin);
        QFETCH(bool, duckDNS);
        QFETCH(bool, gateway);
        QFETCH(QStringList, outstanding);
        publish(m_state->componentsReady, components);
        publish(m_state->selectedMovieFolders, folders(folderCount));
        publish(m_state->adminConfigured, admin);
        publish(m_state->duckDNSConfigured, duckDNS);
        publish(m_state->caddyRunning, gateway);
        const SetupStatusModel setup = model().setup;
        QCOMPARE(setup.outstandingItems, outstanding);
        // The completion flag and the button both have to agree with the list: an empty list means
        // complete and no button, one item or more means the reverse.
        QCOMPARE(setup.complete, outstanding.isEmpty());
        QCOMPARE(setup.showsContinueButton, !outstanding.isEmpty());
    }

    // A start-up value that is not a number never shows as one.
    void percentOfNothingIsZero()
    {
        // Converting a NaN to an integer is undefined in C++, so it has to be caught before the
        // percentage is cut to a whole number.
        QCOMPARE(Model::percentText(std::nan("")), QStringLiteral("0%"));
    }
};

// The include that follows is needed because a Q_OBJECT class defined in a source file must have
// its meta-object code in the same translation unit.
ONDREL_TEST_MAIN(TestOverviewViewModel)
#include "tst_OverviewViewModel.moc"
