/*
 * Builds the small widgets of the diagnostics screen: tiles, facts, viewers, folders and notes.
 * Tiles and fact rows are created empty and filled through display(), so the same widget can take
 * new values later. Viewer and folder rows take their data in the constructor and have no way here
 * to change it. Text and symbol colours go through diagnosticsColor(), which fits a tone to the
 * current palette; a note takes its colour from the caller.
 */
#include "DiagnosticsRows.h"

#include "design/Contrast.h"
#include "design/OndrelPalette.h"
#include "design/OndrelText.h"
#include "design/ScreenKit.h"
#include "design/SymbolLabel.h"
#include "platform/Typography.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace ondrel {

using design::OndrelPalette;
using platform::FontDesign;
using platform::TextStyle;

namespace {

using design::textFont;

constexpr int tileSpacing = 10;
constexpr int tileSymbolSize = 18;
constexpr int tileTitleSpacing = 8;
constexpr int factSpacing = 12;
constexpr int viewerSpacing = 10;
constexpr int viewerPadding = 4;
constexpr int viewerLineSpacing = 2;
constexpr int folderSpacing = 10;
constexpr int noteSymbolSpacing = 6;

// Becomes the owner's own layout, so a widget may call this once. The sides get no margin, which
// leaves the content flush with the surrounding card or list.
QHBoxLayout *rowLayout(QWidget *owner, int spacing, int verticalPadding = 0)
{
    auto *row = new QHBoxLayout(owner);
    row->setContentsMargins(0, verticalPadding, 0, verticalPadding);
    row->setSpacing(spacing);
    return row;
}

// Has no owner until the caller adds it to a row, and that step also gives its labels their place
// in the widget.
QVBoxLayout *lineColumn(int spacing)
{
    auto *column = new QVBoxLayout;
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(spacing);
    return column;
}

// A symbol as tall as a line of the font.
design::SymbolView *symbolFor(const QString &name, const QFont &font, QWidget *parent)
{
    // Slightly less than the full line height: a font 20 pixels high gives a symbol of 19.
    return new design::SymbolView(name, qRound(QFontMetrics(font).height() * 0.95), parent);
}

} // namespace

// Each tone is adjusted against the palette's paper colour until it reaches the contrast asked
// for. Symbols in the rows below pass design::minimumMarkContrast, while text uses the default.
// The palette is read at each call, but a colour already given to a label stays until it is set
// again.
QColor diagnosticsColor(DiagnosticsTone tone, qreal minimumContrast)
{
    const OndrelPalette &palette = OndrelPalette::current();
    const design::SemanticColors &colors = palette.semantic();
    switch (tone) {
    case DiagnosticsTone::primary:
        return design::legibleMark(palette.ink, palette.paper, minimumContrast);
    case DiagnosticsTone::secondary:
        return design::legibleMark(colors.secondaryLabel, palette.paper, minimumContrast);
    case DiagnosticsTone::green:
        return design::legibleMark(colors.green, palette.paper, minimumContrast);
    case DiagnosticsTone::orange:
        return design::legibleMark(colors.orange, palette.paper, minimumContrast);
    }
    return palette.ink;
}

DiagnosticsTile::DiagnosticsTile(QWidget *parent)
    : QWidget(parent)
{
    setMinimumHeight(minimumHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(padding, padding, padding, padding);
    column->setSpacing(tileSpacing);
    // Keeps title and value together at the top when the tile is made taller than its content.
    column->setAlignment(Qt::AlignTop | Qt::AlignLeading);

    auto *titleRow = new QHBoxLayout;
    titleRow->setSpacing(tileTitleSpacing);
    m_symbol = new design::SymbolView(QString(), tileSymbolSize, this);
    m_symbol->setColor(diagnosticsColor(DiagnosticsTone::primary));
    titleRow->addWidget(m_symbol, 0, Qt::AlignVCenter);
    m_title = design::makeLabel(QString(), textFont(TextStyle::headline), QColor(), this);
    titleRow->addWidget(m_title, 0, Qt::AlignVCenter);
    titleRow->addStretch(1);
    column->addLayout(titleRow);

    m_value = design::makeLabel(QString(), textFont(TextStyle::body), QColor(), this);
    // One line; a narrow tile cuts it rather than growing the row.
    m_value->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    column->addWidget(m_value);
}

void DiagnosticsTile::display(const DiagnosticsViewModel::Tile &tile)
{
    m_symbol->setSymbol(tile.symbol);
    m_title->setText(tile.title);
    m_value->setText(tile.value);
    // Set on every call, because a tile that was good before may not be now, and the other way
    // round.
    design::setTextColor(m_value, diagnosticsColor(tile.good ? DiagnosticsTone::primary : DiagnosticsTone::secondary));
}

DiagnosticsFactRow::DiagnosticsFactRow(QWidget *parent)
    : QWidget(parent)
{
    QHBoxLayout *row = rowLayout(this, factSpacing);
    m_label = design::makeLabel(QString(), textFont(TextStyle::body), QColor(), this);
    // The label keeps its full width; only the value gives way when the row gets narrow.
    m_label->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    row->addWidget(m_label, 0, Qt::AlignTop);
    // Addresses and names the owner may copy; a long one wraps at the far end.
    m_value = design::makeLabel(QString(), textFont(TextStyle::body), diagnosticsColor(DiagnosticsTone::secondary), this);
    m_value->setWordWrap(true);
    m_value->setAlignment(Qt::AlignTrailing | Qt::AlignTop);
    m_value->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // The value's own width is left out of the row's size, so a long address cannot widen the row.
    // The stretch of 1 below gives it all the room beside the label.
    m_value->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    row->addWidget(m_value, 1);
}

void DiagnosticsFactRow::display(const DiagnosticsViewModel::Fact &fact)
{
    m_label->setText(fact.label);
    m_value->setText(fact.value);
}

DiagnosticsViewerRow::DiagnosticsViewerRow(const DiagnosticsViewModel::ViewerRow &viewer, QWidget *parent)
    : QWidget(parent)
{
    QHBoxLayout *row = rowLayout(this, viewerSpacing, viewerPadding);
    const QFont nameFont = textFont(TextStyle::body, QFont::DemiBold);
    m_symbol = symbolFor(viewer.symbol, nameFont, this);
    m_symbol->setFrameWidth(symbolFrameWidth);
    // Only the symbol's colour tells a streaming viewer from an idle one; the texts keep their
    // colours.
    m_symbol->setColor(diagnosticsColor(viewer.streaming ? DiagnosticsTone::green : DiagnosticsTone::secondary,
                                        design::minimumMarkContrast));
    row->addWidget(m_symbol, 0, Qt::AlignTop);

    QVBoxLayout *who = lineColumn(viewerLineSpacing);
    m_username = design::makeLabel(viewer.username, nameFont, QColor(), this);
    who->addWidget(m_username);
    m_detail = design::makeLabel(viewer.detail, textFont(TextStyle::caption), diagnosticsColor(DiagnosticsTone::secondary), this);
    m_detail->setWordWrap(true);
    // A hidden label takes no room, so a viewer without details gets a row one line shorter.
    m_detail->setVisible(!viewer.detail.isEmpty());
    who->addWidget(m_detail);
    row->addLayout(who, 1);

    // The place and address stay as wide as their text, while the name column takes the rest. The
    // stretch at the end of this column holds both lines at the top when the detail on the left
    // wraps.
    QVBoxLayout *where = lineColumn(viewerLineSpacing);
    m_place = design::makeLabel(viewer.place, textFont(TextStyle::caption, QFont::DemiBold), QColor(), this);
    m_place->setAlignment(Qt::AlignTrailing);
    where->addWidget(m_place);
    m_ip = design::makeLabel(viewer.ip, platform::font(TextStyle::caption2, FontDesign::monospaced),
                             diagnosticsColor(DiagnosticsTone::secondary), this);
    m_ip->setAlignment(Qt::AlignTrailing);
    m_ip->setTextInteractionFlags(Qt::TextSelectableByMouse);
    where->addWidget(m_ip);
    where->addStretch(1);
    row->addLayout(where);
}

DiagnosticsFolderRow::DiagnosticsFolderRow(const DiagnosticsViewModel::FolderRow &folder, QWidget *parent)
    : QWidget(parent)
{
    QHBoxLayout *row = rowLayout(this, folderSpacing);
    // One tone serves both the symbol and the status text, so the two cannot disagree about
    // whether the folder is available.
    const DiagnosticsTone tone = folder.available ? DiagnosticsTone::green : DiagnosticsTone::orange;
    const QFont pathFont = textFont(TextStyle::body);
    m_symbol = symbolFor(folder.symbol, pathFont, this);
    m_symbol->setColor(diagnosticsColor(tone, design::minimumMarkContrast));
    row->addWidget(m_symbol, 0, Qt::AlignVCenter);
    m_path = new design::SymbolLabel(QString(), folder.path, this);
    m_path->setFont(pathFont);
    // Cutting in the middle keeps the start of the path and the folder's own name visible; the
    // tooltip has the whole path.
    m_path->setElideMode(Qt::ElideMiddle);
    m_path->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_path->setToolTip(folder.path);
    row->addWidget(m_path, 1, Qt::AlignVCenter);
    m_status = design::makeLabel(folder.status, textFont(TextStyle::caption, QFont::DemiBold), diagnosticsColor(tone), this);
    row->addWidget(m_status, 0, Qt::AlignVCenter);
}

DiagnosticsNote::DiagnosticsNote(const QString &symbol, const QString &text, const QFont &font, const QColor &color,
                                 QWidget *parent)
    : QWidget(parent)
{
    QHBoxLayout *row = rowLayout(this, noteSymbolSpacing);
    m_symbol = symbolFor(symbol, font, this);
    // An invalid colour means none was chosen, and the symbol then keeps its default.
    if (color.isValid())
        m_symbol->setColor(color);
    // The symbol sits on the first line's centre however many lines the text takes.
    const int firstLine = QFontMetrics(font).height();
    // The symbol is a little smaller than the line, so the height is fixed to the full line and
    // the row aligns it to the top. Centring it in the row would move it down beside a text of
    // several lines.
    m_symbol->setFixedHeight(firstLine);
    row->addWidget(m_symbol, 0, Qt::AlignTop);
    m_text = design::makeLabel(text, font, color, this);
    m_text->setWordWrap(true);
    m_text->setAlignment(Qt::AlignLeading | Qt::AlignTop);
    row->addWidget(m_text, 1, Qt::AlignTop);
}

// Replaces the words only; symbol, font and colour stay as constructed.
void DiagnosticsNote::setText(const QString &text)
{
    m_text->setText(text);
}

} // namespace ondrel
