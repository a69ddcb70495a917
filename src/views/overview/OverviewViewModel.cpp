/*
 * Turns the application state into the texts, symbols and flags of the Overview screen. make()
 * reads the state and builds a complete new value each time, using the small helpers for wording
 * that depends on several conditions. It changes nothing in the state and holds no widgets, so the
 * view can call it at every refresh.
 */
#include "OverviewViewModel.h"

#include "models/AppState.h"

#include <cmath>

namespace ondrel {
namespace {

OverviewViewModel::Hero heroFor(bool running)
{
    if (running)
        return {true, QStringLiteral("checkmark.circle.fill"), QStringLiteral("Ondrel is ready"),
                QStringLiteral("Your library service is available.")};
    return {false, QStringLiteral("power"), QStringLiteral("Ondrel is not running yet"),
            QStringLiteral("Complete setup to start your library service.")};
}

QString libraryDetail(qsizetype movies, qsizetype folders)
{
    // The plural stays for one movie too: the line reads as a count, not as a sentence.
    if (movies > 0)
        return QString::number(movies) + QStringLiteral(" movies indexed");
    // Reached only with no movies indexed; the folder count then tells a library still to be
    // scanned from one not yet chosen.
    return folders > 0 ? QStringLiteral("Library waiting to scan") : QStringLiteral("No folders selected yet");
}

QString localAccessDetail(bool enabled, const std::optional<QString> &address)
{
    // Being switched off wins over a known address. When switched on, the address itself is the
    // detail, or the detecting text until there is one.
    if (!enabled)
        return QStringLiteral("Only this computer can open the library");
    return address.value_or(QStringLiteral("Detecting this computer on your network…"));
}

} // namespace

OverviewViewModel OverviewViewModel::make(const AppState &state)
{
    OverviewViewModel model;
    // Read once, so the hero and the local library row agree on whether the server runs.
    const bool running = state.serverRunning();
    const std::optional<QString> address = state.localLANWebAddress();
    model.hero = heroFor(running);
    // The order matters: the view updates its cards by position.
    model.cards = {
        {QStringLiteral("Movie Library"), libraryDetail(state.libraryMovies().size(), state.selectedMovieFolders().size()),
         QStringLiteral("film.stack")},
        {QStringLiteral("Local Access"), localAccessDetail(state.localAccessEnabled(), address), QStringLiteral("wifi")},
        {QStringLiteral("Remote Access"), state.remoteAccessSummary(), QStringLiteral("lock.shield")},
    };
    model.showsLocalLibraryRow = state.localAccessEnabled() && running;
    if (model.showsLocalLibraryRow && address)
        model.otherDevicesText = otherDevicesPrefix + *address;
    model.setup = SetupStatusModel::make(state);
    // Otherwise `startup` stays empty, which is what makes the progress card leave.
    if (state.isStartingUp())
        model.startup = Startup{state.startupProgress(), percentText(state.startupProgress()), state.startupPhase()};
    return model;
}

QString OverviewViewModel::percentText(double fraction)
{
    // NaN and the infinities read "0%"; converting them to an integer below would be undefined.
    if (!std::isfinite(fraction))
        fraction = 0;
    // A step like 0.57 is 56.999… in binary; the small allowance keeps it at 57 while 0.999
    // still reads 99.
    const double percent = std::trunc(fraction * 100 + (fraction >= 0 ? 1e-9 : -1e-9));
    // The cast also drops the sign of a negative zero: -0.005 gives "0%", not "-0%". The range is
    // not limited, so 1.2 gives "120%".
    return QString::number(qint64(percent)) + u'%';
}

} // namespace ondrel
