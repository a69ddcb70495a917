#pragma once

#include "SetupStatusCard.h"

#include <QList>
#include <QString>

#include <optional>

namespace ondrel {

class AppState;

// What the Overview screen shows, derived from the state's values.
struct OverviewViewModel {
    // The server's state at the top of the screen.
    struct Hero {
        bool running = false;  // the badge's colours follow it
        QString symbol;
        QString title;
        QString subtitle;
        friend bool operator==(const Hero &, const Hero &) = default;
    };

    // One of the three cards of library, local and remote access.
    struct Card {
        QString title;
        QString detail;
        QString symbol;
        friend bool operator==(const Card &, const Card &) = default;
    };

    // The start-up's progress card, present only while starting up.
    struct Startup {
        double progress = 0;  // 0 to 1
        QString percentText;  // "42%"
        QString phase;
        friend bool operator==(const Startup &, const Startup &) = default;
    };

    Hero hero;
    QList<Card> cards;  // "Movie Library", "Local Access", "Remote Access"
    bool showsLocalLibraryRow = false;
    std::optional<QString> otherDevicesText;  // "Other devices on this Wi-Fi: <address>"
    SetupStatusModel setup;
    std::optional<Startup> startup;

    static OverviewViewModel make(const AppState &state);
    // The fraction in whole per cent, cut toward zero: 0.999 is "99%".
    static QString percentText(double fraction);

    // The fixed texts of the screen.
    static inline const QString title = QStringLiteral("Overview");
    static inline const QString subtitle = QStringLiteral("Your personal movie library, quietly running at home.");
    static inline const QString openLocalLibraryTitle = QStringLiteral("Open Local Library");
    static inline const QString otherDevicesPrefix = QStringLiteral("Other devices on this Wi-Fi: ");
    static inline const QString startingTitle = QStringLiteral("Starting Ondrel…");
};

} // namespace ondrel
