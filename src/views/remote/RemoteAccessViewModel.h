#pragma once

#include <QDateTime>
#include <QList>
#include <QLocale>
#include <QString>

#include <optional>

namespace ondrel {

class AppState;

// What the Remote Access screen shows, derived from the state's values. The screen's two form
// fields show nothing of their own here: the DuckDNS row follows the saved settings, never what
// is being typed.
struct RemoteAccessViewModel {
    // The colour a symbol is drawn in.
    enum class ColorRole { secondary, green, orange };

    // A fact of the connection: whether it is in place, or needs attention.
    struct StatusRow {
        QString title;
        QString value;
        bool ready = false;
        bool warning = false;
        QString symbol;
        ColorRole color = ColorRole::secondary;
    };

    struct NetworkRow {
        QString label;
        QString value;
    };

    struct Message {
        QString symbol;
        QString text;
        ColorRole color = ColorRole::green;
    };

    // Required components card.
    QString componentsSymbol;
    ColorRole componentsSymbolColor = ColorRole::secondary;
    QString componentsStatusText;
    bool showsPrepareButton = true;
    QString prepareButtonTitle;
    bool prepareButtonEnabled = true;

    QList<StatusRow> statusRows;
    QList<NetworkRow> networkRows;

    // DuckDNS card: saving is always possible, updating once something was saved.
    bool updateNowEnabled = false;

    // HTTPS card.
    QString caddyTitle;
    QString caddyDetail;
    QString httpsButtonTitle;
    bool httpsButtonEnabled = false;
    bool showsAutomaticPreparationNote = false;

    QString routerInstruction;

    // Action bar.
    QString refreshTitle;
    bool refreshEnabled = true;
    QString testTitle;
    bool testEnabled = false;
    bool showsConfirmButton = false;

    std::optional<QString> confirmation;  // none: no confirmation line
    std::optional<Message> message;       // none: no message card

    static RemoteAccessViewModel make(const AppState &state, const QLocale &locale = QLocale());
    static StatusRow statusRow(const QString &title, const QString &value, bool ready, bool warning = false);
    // The sentence under the action bar once remote access was confirmed from outside.
    static QString confirmationText(const std::optional<QDateTime> &confirmedAt, const QLocale &locale);

    // The fixed texts and symbols of the screen.
    static inline const QString title = QStringLiteral("Remote Access");
    static inline const QString subtitle =
        QStringLiteral("Ondrel now handles the local server, DuckDNS and HTTPS setup here. The router's TCP 443 "
                       "forwarding rule remains the only expected manual network step.");
    static inline const QString componentsCardTitle = QStringLiteral("Required components");
    static inline const QString componentsCaption =
        QStringLiteral("Python, Caddy and FFmpeg are packaged with Ondrel and prepared privately for this computer; "
                       "nothing needs to be installed system-wide.");
    static inline const QString connectionCardTitle = QStringLiteral("Connection status");
    static inline const QString networkCardTitle = QStringLiteral("Network");
    static inline const QString duckDNSCardTitle = QStringLiteral("DuckDNS");
    static inline const QString domainPlaceholder = QStringLiteral("yourname.duckdns.org");
    static inline const QString domainFieldName = QStringLiteral("DuckDNS domain");
    static inline const QString tokenPlaceholder = QStringLiteral("DuckDNS token");
    static inline const QString saveButtonTitle = QStringLiteral("Save DuckDNS Settings");
    static inline const QString updateButtonTitle = QStringLiteral("Update Now");
    static inline const QString tokenCaption =
        QStringLiteral("The token is written to Ondrel's private backend secrets file and is not stored in app "
                       "preferences.");
    static inline const QString httpsCardTitle = QStringLiteral("HTTPS");
    static inline const QString automaticPreparationNote =
        QStringLiteral("Ondrel prepares its bundled components automatically. No separate Caddy installation is "
                       "needed.");
    static inline const QString routerStepTitle = QStringLiteral("Router step");
    static inline const QString routerStepSymbol = QStringLiteral("network.badge.shield.half.filled");
    static inline const QString routerCaption =
        QStringLiteral("Port 8000 stays private on this computer. Public TCP 443 should be forwarded by the router to "
                       "Ondrel's private HTTPS listener on TCP 8443.");
    static inline const QString refreshSymbol = QStringLiteral("arrow.clockwise");
    static inline const QString testSymbol = QStringLiteral("checkmark.shield");
    static inline const QString confirmButtonTitle = QStringLiteral("Confirm Mobile Test Worked");
    static inline const QString confirmSymbol = QStringLiteral("iphone.and.arrow.forward");
    static inline const QString confirmedSymbol = QStringLiteral("checkmark.circle.fill");
    static inline const QString closingCaption =
        QStringLiteral("A successful test here confirms the HTTPS address responds from this computer. After adding "
                       "the router rule, test once from your phone on mobile data to prove the route works from "
                       "outside your home network.");
};

} // namespace ondrel
