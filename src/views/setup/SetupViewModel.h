#pragma once

#include "models/AppStateTypes.h"

#include <QString>

#include <optional>

namespace ondrel {

class AppState;

// What the Setup screen shows, derived from the state's values and the screen's password form.
struct SetupViewModel {
    // What the screen keeps itself: the two password fields and whether the form was opened
    // over a configured password. All start empty and false each time the screen is built.
    struct Form {
        QString adminPassword;
        QString confirmAdminPassword;
        bool showAdminPasswordEditor = false;
    };

    // The colour a symbol or text is drawn in.
    enum class ColorRole { secondary, green, orange };

    // What the components button does.
    enum class ComponentsAction { recheck, install };

    // The round marker and texts every step card starts with.
    struct Step {
        int number = 0;
        QString title;
        QString detail;
        bool complete = false;
    };

    // A step whose only action opens another section.
    struct LinkStep {
        Step step;
        QString buttonTitle;  // "Review" when complete, else "Open"
        Section destination = Section::overview;
    };

    struct Message {
        QString symbol;
        QString text;
        ColorRole color = ColorRole::green;
    };

    // How many of the four steps the application can do itself are done, 0 to 4.
    int setupProgress = 0;

    // Progress card.
    QString progressSymbol;
    ColorRole progressSymbolColor = ColorRole::secondary;
    QString progressHeadline;
    QString progressCaption;

    // Step 1: components.
    Step components;
    QString componentsStatusText;
    QString componentsButtonTitle;
    bool componentsButtonEnabled = true;
    ComponentsAction componentsAction = ComponentsAction::install;

    LinkStep movieFolders;

    // Step 3: the administrator password.
    Step adminLogin;
    bool showsChangePasswordLink = false;  // otherwise the form
    QString saveButtonTitle;
    bool saveButtonEnabled = false;
    bool showsCancelButton = false;

    LinkStep remoteAccess;
    LinkStep routerForwarding;

    std::optional<Message> message;

    static SetupViewModel make(const AppState &state, const Form &form);
    // Whether the form may be saved: long enough, counted as the owner sees characters, and the
    // same text typed twice.
    static bool passwordFormComplete(const QString &password, const QString &confirmPassword);

    // The fixed texts and symbols of the screen.
    static inline const QString title = QStringLiteral("Set Up Ondrel");
    static inline const QString subtitle =
        QStringLiteral("The desktop app now performs the local setup work that previously needed a terminal. Work "
                       "through these steps once, then Ondrel can maintain the service for you.");
    static inline const QString passwordPlaceholder = QStringLiteral("Admin password (12+ characters)");
    static inline const QString confirmPlaceholder = QStringLiteral("Confirm admin password");
    static inline const QString changePasswordTitle = QStringLiteral("Change admin password");
    static inline const QString cancelTitle = QStringLiteral("Cancel");
};

} // namespace ondrel
