#pragma once

#include "DiagnosticsViewModel.h"

#include <QWidget>

class QLabel;

namespace ondrel {

namespace design {
class SymbolLabel;
class SymbolView;
} // namespace design

// The colours the Diagnostics screen marks states with; green and orange are deepened or
// lightened just enough to stand out on the card's paper (marks need less contrast than text).
enum class DiagnosticsTone { primary, secondary, green, orange };
inline constexpr qreal diagnosticsTextContrast = 4.5;
QColor diagnosticsColor(DiagnosticsTone tone, qreal minimumContrast = diagnosticsTextContrast);

// A status tile: the symbol and the title over the value, which is drawn in the primary style
// when it is good and in the secondary style otherwise.
class DiagnosticsTile : public QWidget {
    Q_OBJECT
public:
    explicit DiagnosticsTile(QWidget *parent = nullptr);
    void display(const DiagnosticsViewModel::Tile &tile);

    design::SymbolView *symbol() const { return m_symbol; }
    QLabel *titleLabel() const { return m_title; }
    QLabel *valueLabel() const { return m_value; }

    static constexpr int padding = 14;
    static constexpr int minimumHeight = 82;

private:
    design::SymbolView *m_symbol = nullptr;
    QLabel *m_title = nullptr;
    QLabel *m_value = nullptr;
};

// A labelled fact: the label, then at the far end the value, secondary and selectable.
class DiagnosticsFactRow : public QWidget {
    Q_OBJECT
public:
    explicit DiagnosticsFactRow(QWidget *parent = nullptr);
    void display(const DiagnosticsViewModel::Fact &fact);

    QLabel *label() const { return m_label; }
    QLabel *valueLabel() const { return m_value; }

private:
    QLabel *m_label = nullptr;
    QLabel *m_value = nullptr;
};

// One viewer session: its symbol, the user and what they do, and where they watch from.
class DiagnosticsViewerRow : public QWidget {
    Q_OBJECT
public:
    DiagnosticsViewerRow(const DiagnosticsViewModel::ViewerRow &row, QWidget *parent = nullptr);

    design::SymbolView *symbol() const { return m_symbol; }
    QLabel *usernameLabel() const { return m_username; }
    QLabel *detailLabel() const { return m_detail; }
    QLabel *placeLabel() const { return m_place; }
    QLabel *ipLabel() const { return m_ip; }

    static constexpr int symbolFrameWidth = 22;

private:
    design::SymbolView *m_symbol = nullptr;
    QLabel *m_username = nullptr;
    QLabel *m_detail = nullptr;
    QLabel *m_place = nullptr;
    QLabel *m_ip = nullptr;
};

// One movie folder: its drive symbol, the path cut in the middle, and whether it is there.
class DiagnosticsFolderRow : public QWidget {
    Q_OBJECT
public:
    DiagnosticsFolderRow(const DiagnosticsViewModel::FolderRow &row, QWidget *parent = nullptr);

    design::SymbolView *symbol() const { return m_symbol; }
    design::SymbolLabel *pathLabel() const { return m_path; }
    QLabel *statusLabel() const { return m_status; }

private:
    design::SymbolView *m_symbol = nullptr;
    design::SymbolLabel *m_path = nullptr;
    QLabel *m_status = nullptr;
};

// A symbol before a text that wraps beside it, in one font and colour (an invalid colour keeps
// the inherited ink).
class DiagnosticsNote : public QWidget {
    Q_OBJECT
public:
    DiagnosticsNote(const QString &symbol, const QString &text, const QFont &font, const QColor &color,
                    QWidget *parent = nullptr);

    design::SymbolView *symbol() const { return m_symbol; }
    QLabel *textLabel() const { return m_text; }
    void setText(const QString &text);

private:
    design::SymbolView *m_symbol = nullptr;
    QLabel *m_text = nullptr;
};

} // namespace ondrel
