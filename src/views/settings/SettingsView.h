#pragma once

#include "design/OndrelPage.h"

#include <QStringList>

class QLabel;
class QPushButton;

namespace ondrel {

class AppState;

namespace design {
class PopUpPicker;
class SegmentedPicker;
class SymbolView;
class ToggleRow;
} // namespace design

// The screen of the Settings section: every setting of the application on six cards. Each
// control shows a published property and writes only through the state's operation for it, so
// the screen keeps no setting of its own. The content frame builds it anew when the theme changes.
class SettingsView : public design::OndrelPage {
    Q_OBJECT
public:
    explicit SettingsView(AppState &state, QWidget *parent = nullptr);

    // What is built, for tests.
    design::ToggleRow *launchAtLoginToggle() const { return m_launchAtLogin; }
    design::ToggleRow *startServerToggle() const { return m_startServer; }
    design::ToggleRow *keepAwakeToggle() const { return m_keepAwake; }
    design::SegmentedPicker *qualityPicker() const { return m_quality; }
    design::PopUpPicker *bufferPicker() const { return m_buffer; }
    design::ToggleRow *scheduledRefreshToggle() const { return m_scheduledRefresh; }
    design::ToggleRow *maintenanceToggle() const { return m_maintenance; }
    QLabel *backupStatusLabel() const { return m_backupStatus; }
    QPushButton *exportButton() const { return m_export; }
    QPushButton *restoreButton() const { return m_restore; }
    QWidget *backupOutcomeLine() const { return m_backupOutcome; }
    design::SymbolView *backupOutcomeSymbol() const { return m_backupOutcomeSymbol; }
    QLabel *backupOutcomeLabel() const { return m_backupOutcomeText; }
    QLabel *updateStatusLabel() const { return m_updateStatus; }
    QPushButton *checkUpdatesButton() const { return m_checkUpdates; }
    design::PopUpPicker *themePicker() const { return m_theme; }
    QPushButton *importThemeButton() const { return m_importTheme; }
    QPushButton *useDefaultButton() const { return m_useDefault; }
    QLabel *themeStatusLabel() const { return m_themeStatus; }
    design::SegmentedPicker *webLibraryPicker() const { return m_webLibrary; }
    QLabel *webLibraryCaption() const { return m_webCaption; }

protected:
    // Each time the screen is shown the login item is read again, before the owner can act on it.
    void showEvent(QShowEvent *event) override;

private:
    QWidget *makeGeneralCard();
    QWidget *makeStreamingCard();
    QWidget *makeMaintenanceCard();
    QWidget *makeDataSafetyCard();
    QWidget *makeBackupOutcome(QWidget *parent);
    QWidget *makeUpdatesCard();
    QWidget *makeAppearanceCard();
    design::ToggleRow *addToggle(QLayout *lines, const QString &label, void (AppState::*write)(bool));
    void exportBackup();
    void restoreBackup();
    void importTheme();
    void refresh();

    AppState &m_state;
    QStringList m_themeIds;  // the values of the theme menu's items, as last shown
    design::ToggleRow *m_launchAtLogin = nullptr;
    design::ToggleRow *m_startServer = nullptr;
    design::ToggleRow *m_keepAwake = nullptr;
    design::SegmentedPicker *m_quality = nullptr;
    design::PopUpPicker *m_buffer = nullptr;
    design::ToggleRow *m_scheduledRefresh = nullptr;
    design::ToggleRow *m_maintenance = nullptr;
    QLabel *m_backupStatus = nullptr;
    QPushButton *m_export = nullptr;
    QPushButton *m_restore = nullptr;
    QWidget *m_backupOutcome = nullptr;
    design::SymbolView *m_backupOutcomeSymbol = nullptr;
    QLabel *m_backupOutcomeText = nullptr;
    QLabel *m_updateStatus = nullptr;
    QPushButton *m_checkUpdates = nullptr;
    design::PopUpPicker *m_theme = nullptr;
    QPushButton *m_importTheme = nullptr;
    QPushButton *m_useDefault = nullptr;
    QLabel *m_themeStatus = nullptr;
    design::SegmentedPicker *m_webLibrary = nullptr;
    QLabel *m_webCaption = nullptr;
};

} // namespace ondrel
