#pragma once

#include "DiagnosticsViewModel.h"
#include "design/OndrelPage.h"

#include <QList>
#include <QPointer>

#include <optional>

class QLabel;
class QMessageBox;
class QPushButton;
class QVBoxLayout;

namespace ondrel {

class AppState;
class DiagnosticsFactRow;
class DiagnosticsFolderRow;
class DiagnosticsLogPane;
class DiagnosticsNote;
class DiagnosticsTile;
class DiagnosticsViewerRow;

namespace design {
class Divider;
class SymbolLabel;
} // namespace design

// The screen of the Diagnostics section: whether the server and the HTTPS gateway run, the cache,
// the network and remote-access facts, who is watching, the library's health and folders, the
// maintenance actions and the end of the service logs. Every fact comes from the state; the only
// thing the screen holds is the cache rebuild's confirmation while it is up.
class DiagnosticsView : public design::OndrelPage {
    Q_OBJECT
public:
    explicit DiagnosticsView(AppState &state, QWidget *parent = nullptr);
    ~DiagnosticsView() override;

    const DiagnosticsViewModel &model() const { return m_model; }
    // The rebuild confirmation while it is up, else null.
    QMessageBox *rebuildConfirmation() const { return m_rebuildAlert; }

    // What is built, for tests.
    const QList<DiagnosticsTile *> &tiles() const { return m_tiles; }
    const QList<DiagnosticsFactRow *> &networkRows() const { return m_networkRows; }
    QList<design::Divider *> networkDividers() const { return m_networkDividers; }
    QPushButton *networkRefreshButton() const { return m_networkRefresh; }
    QLabel *viewerCountLabel() const { return m_viewerCount; }
    QList<DiagnosticsViewerRow *> viewerRows() const;
    QLabel *noViewersLabel() const { return m_noViewers; }
    design::Divider *transcodeDivider() const { return m_transcodeDivider; }
    design::SymbolLabel *transcodeLabel() const { return m_transcode; }
    QLabel *healthSummaryLabel() const { return m_healthSummary; }
    QList<DiagnosticsNote *> issueNotes() const;
    DiagnosticsNote *healthyNote() const { return m_healthy; }
    QWidget *duplicatesBlock() const { return m_duplicates; }
    QList<QLabel *> duplicateLabels() const;
    QLabel *moreDuplicatesLabel() const { return m_moreDuplicates; }
    QPushButton *rescanButton() const { return m_rescan; }
    DiagnosticsFactRow *moviesIndexedRow() const { return m_moviesIndexed; }
    DiagnosticsFactRow *lastScanRow() const { return m_lastScan; }
    QList<DiagnosticsFolderRow *> folderRows() const;
    QLabel *noFoldersLabel() const { return m_noFolders; }
    QPushButton *restartButton() const { return m_restart; }
    QPushButton *revealServerButton() const { return m_revealServer; }
    QPushButton *revealCacheButton() const { return m_revealCache; }
    QPushButton *rebuildButton() const { return m_rebuild; }
    QPushButton *logRefreshButton() const { return m_logRefresh; }
    DiagnosticsLogPane *logPane() const { return m_log; }
    DiagnosticsNote *messageNote() const { return m_message; }

protected:
    // Each time the screen is shown the diagnostics are gathered again, then the network facts.
    void showEvent(QShowEvent *event) override;
    // Hidden, the screen's own facts are no longer gathered every ten seconds.
    void hideEvent(QHideEvent *event) override;

private:
    QWidget *makeTiles();
    QWidget *makeNetworkCard();
    QWidget *makeViewersCard();
    QWidget *makeHealthCard();
    QWidget *makeLibraryCard();
    QWidget *makeMaintenanceCard();
    QWidget *makeLogCard();
    void showViewers(const QList<DiagnosticsViewModel::ViewerRow> &viewers);
    void showHealth(const DiagnosticsViewModel &model);
    void showFolders(const QList<DiagnosticsViewModel::FolderRow> &folders);
    void confirmCacheRebuild();
    void refresh();

    AppState &m_state;
    DiagnosticsViewModel m_model;
    // What the lists show now; none before the first refresh.
    std::optional<QList<DiagnosticsViewModel::ViewerRow>> m_shownViewers;
    std::optional<QStringList> m_shownIssues;
    std::optional<QStringList> m_shownDuplicates;
    std::optional<QList<DiagnosticsViewModel::FolderRow>> m_shownFolders;
    QPointer<QMessageBox> m_rebuildAlert;

    QList<DiagnosticsTile *> m_tiles;
    QList<DiagnosticsFactRow *> m_networkRows;
    QList<design::Divider *> m_networkDividers;
    QPushButton *m_networkRefresh = nullptr;
    QLabel *m_viewerCount = nullptr;
    QWidget *m_viewerRows = nullptr;
    QLabel *m_noViewers = nullptr;
    design::Divider *m_transcodeDivider = nullptr;
    design::SymbolLabel *m_transcode = nullptr;
    QLabel *m_healthSummary = nullptr;
    QWidget *m_issues = nullptr;
    DiagnosticsNote *m_healthy = nullptr;
    QWidget *m_duplicates = nullptr;
    QWidget *m_duplicateLines = nullptr;
    QLabel *m_moreDuplicates = nullptr;
    QPushButton *m_rescan = nullptr;
    DiagnosticsFactRow *m_moviesIndexed = nullptr;
    DiagnosticsFactRow *m_lastScan = nullptr;
    QWidget *m_folderRows = nullptr;
    QLabel *m_noFolders = nullptr;
    QPushButton *m_restart = nullptr;
    QPushButton *m_revealServer = nullptr;
    QPushButton *m_revealCache = nullptr;
    QPushButton *m_rebuild = nullptr;
    QPushButton *m_logRefresh = nullptr;
    DiagnosticsLogPane *m_log = nullptr;
    DiagnosticsNote *m_message = nullptr;
};

} // namespace ondrel
