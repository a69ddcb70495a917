#pragma once

#include "formats/ViewerList.h"

#include <QList>
#include <QString>

#include <optional>

namespace ondrel {

class AppState;

// What the Users screen shows, derived from the state's accounts and outcome lines and from the
// screen's own fields.
struct UsersViewModel {
    // What the screen keeps itself: its form fields and what its editors and dialog show. All
    // start empty each time the screen is built. Passwords live here only until they are sent.
    struct Form {
        QString viewerUsername;
        QString viewerPassword;
        bool newViewerReadOnly = false;
        QString resetPassword;
        std::optional<QString> resetViewerUsername;           // the reset card is open for this viewer
        std::optional<ViewerAccount> viewerPendingDeletion;   // the delete confirmation is open
        bool showAdminPasswordEditor = false;
        QString adminPassword;
        QString confirmAdminPassword;
        // Set once this screen sent an administrator password: from then on the remote action
        // line speaks of that password, not of whatever another screen did earlier.
        bool adminPasswordSaveSent = false;

        // The changes the screen's controls make, each emptying what it leaves behind.
        void toggleAdminPasswordEditor();
        void adminPasswordSent();
        void viewerAdded();
        void beginReset(const QString &username);
        void endReset();
        void askToDelete(const ViewerAccount &account);
        // Once the removal is sent: a reset card open for that viewer closes with the dialog.
        void deletionConfirmed();
        void deletionDismissed();
    };

    // The outcome of the administrator password this screen sent, from the remote action line.
    struct AdminOutcome {
        QString symbol;
        QString text;
        bool isError = false;
    };

    struct ViewerRow {
        QString username;
        QString caption;          // "Read-only guest" or "Viewer"
        bool dividerAfter = false; // every row but the last

        friend bool operator==(const ViewerRow &, const ViewerRow &) = default;
    };

    struct DeleteConfirmation {
        QString username;
        QString message;
        QString deleteButtonTitle;
    };

    // Administrator card.
    QString adminUsername;
    QString passwordMenuTitle;  // "Change Password" or "Cancel Password Change"
    bool showsAdminPasswordEditor = false;
    bool adminSaveEnabled = false;
    std::optional<AdminOutcome> adminOutcome;

    // Registered viewers card.
    QString viewerCount;
    QList<ViewerRow> viewers;
    bool showsNoViewers = true;

    // Add viewer card.
    bool addUserEnabled = false;

    // Reset password card, shown while resetCaption is set.
    std::optional<QString> resetCaption;
    bool resetSaveEnabled = false;

    // The viewer operations' line at the foot of the page.
    std::optional<QString> message;

    std::optional<DeleteConfirmation> deleteConfirmation;

    static UsersViewModel make(const AppState &state, const Form &form);

    // Long enough, counted as the owner sees characters, and the same text typed twice (however
    // an accent was typed).
    static bool adminPasswordFormComplete(const QString &password, const QString &confirmPassword);
    // A user name of at least 3 characters once trimmed, and a password of at least 12.
    static bool newViewerComplete(const QString &username, const QString &password);
    static bool viewerPasswordLongEnough(const QString &password);

    // The user name the administrator actions send: the authentication system reserves it,
    // whatever name the state shows.
    static inline const QString reservedAdminUsername = QStringLiteral("admin");

    // The fixed texts and symbols of the screen.
    static inline const QString title = QStringLiteral("Users");
    static inline const QString subtitle = QStringLiteral("Manage the viewer accounts that can sign in to your Ondrel library.");
    static inline const QString adminSymbol = QStringLiteral("person.crop.circle.badge.checkmark");
    static inline const QString adminCardTitle = QStringLiteral("Administrators");
    static inline const QString adminCardCaption =
        QStringLiteral("Administrators can manage Ondrel and sign in to the web library settings.");
    static inline const QString adminRoleCaption = QStringLiteral("Administrator");
    static inline const QString manageTitle = QStringLiteral("Manage");
    static inline const QString manageSymbol = QStringLiteral("ellipsis.circle");
    static inline const QString changePasswordTitle = QStringLiteral("Change Password");
    static inline const QString cancelPasswordChangeTitle = QStringLiteral("Cancel Password Change");
    static inline const QString clearProgressTitle = QStringLiteral("Clear Watch Progress");
    static inline const QString adminSignOutTitle = QStringLiteral("Sign Out All Web Devices");
    static inline const QString reservedNameCaption =
        QStringLiteral("The administrator username is reserved as \u2018admin\u2019 in the current authentication "
                       "system. You can change its password here.");
    static inline const QString newPasswordPlaceholder = QStringLiteral("New password (12+ characters)");
    static inline const QString confirmPasswordPlaceholder = QStringLiteral("Confirm password");
    static inline const QString savePasswordTitle = QStringLiteral("Save Password");
    static inline const QString successSymbol = QStringLiteral("checkmark.circle.fill");
    static inline const QString errorSymbol = QStringLiteral("exclamationmark.triangle.fill");

    static inline const QString viewersCardTitle = QStringLiteral("Registered viewers");
    static inline const QString viewersCardCaption =
        QStringLiteral("Viewer accounts can watch the library but cannot administer the server.");
    static inline const QString noViewersSymbol = QStringLiteral("person.2.slash");
    static inline const QString noViewersText = QStringLiteral("No viewer accounts yet.");
    static inline const QString viewerSymbol = QStringLiteral("person.crop.circle.fill");
    static inline const QString guestCaption = QStringLiteral("Read-only guest");
    static inline const QString viewerCaption = QStringLiteral("Viewer");
    static inline const QString resetPasswordTitle = QStringLiteral("Reset Password");
    static inline const QString viewerSignOutTitle = QStringLiteral("Sign Out All Devices");
    static inline const QString deleteTitle = QStringLiteral("Delete");
    static inline const QString deleteSymbol = QStringLiteral("trash");

    static inline const QString addCardTitle = QStringLiteral("Add viewer");
    static inline const QString addCardCaption = QStringLiteral("Create a username and a password of at least 12 characters.");
    static inline const QString usernamePlaceholder = QStringLiteral("Username");
    static inline const QString viewerPasswordPlaceholder = QStringLiteral("Password (12+ characters)");
    static inline const QString addUserTitle = QStringLiteral("Add User");
    static inline const QString readOnlyLabel = QStringLiteral("Read-only guest account");
    static inline const QString guestExplanation =
        QStringLiteral("Guest accounts can browse and watch but cannot change their browser account preferences or "
                       "password.");

    static inline const QString resetCardTitle = QStringLiteral("Reset password");
    static inline const QString cancelTitle = QStringLiteral("Cancel");

    static inline const QString deleteDialogTitle = QStringLiteral("Delete viewer?");
};

} // namespace ondrel
