#pragma once

#include <QDBusVariant>
#include <QObject>

#include <optional>

namespace ondrel::platform {

// Whether the desktop asks for a dark look: the desktop portal's "color-scheme" setting
// (org.freedesktop.appearance), followed while running; without a portal answer, the lightness
// of the application palette's window colour. ONDREL_COLOR_SCHEME=dark|light forces one.
class ColorScheme : public QObject {
    Q_OBJECT
public:
    static ColorScheme &instance();

    bool isDark() const;
    // Fixes the answer (tests), or none to follow the desktop again.
    void setForcedDark(std::optional<bool> dark);

signals:
    void changed(bool dark);

public slots:
    // The portal's change signal (QtDBus delivers only to public slots).
    void portalSettingChanged(const QString &group, const QString &key, const QDBusVariant &value);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit ColorScheme(QObject *parent);
    void watchPortal();
    void applyPortalValue(const QVariant &value);
    void reevaluate();
    bool paletteIsDark() const;

    std::optional<bool> m_portalDark; // none: no preference or no portal
    std::optional<bool> m_forcedDark;
    bool m_dark = false;
};

} // namespace ondrel::platform
