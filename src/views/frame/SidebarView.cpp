/*
 * Builds the sidebar and keeps it in step with the application state. A click on a row or on
 * Settings, or an arrow key on a row, writes the selection into AppState; refresh(), which is
 * handed to a StateObserver, reads it back and marks the matching row. The rows therefore hold no
 * selection logic of their own. Focus is tracked beside the selection: the event filter watches
 * the rows and reruns updateTabStop(), so that a single row takes part in the Tab cycle. The same
 * filter keeps the emblem centred on its slot in the header.
 */
#include "SidebarView.h"

#include "design/Contrast.h"
#include "design/Divider.h"
#include "design/OndrelButton.h"
#include "design/OndrelPalette.h"
#include "design/OndrelSurface.h"
#include "design/OndrelText.h"
#include "design/Squircle.h"
#include "design/VeskEmblem.h"
#include "models/AppState.h"
#include "platform/Symbols.h"
#include "platform/Typography.h"
#include "views/StateObserver.h"

#include <QEvent>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace ondrel {

using design::OndrelPalette;
using design::withOpacity;
using platform::FontDesign;
using platform::TextStyle;

namespace {

// The product name in the brand header. "Ondrel" is one word, so it stands whole on the first
// line and the smaller second line stays empty rather than splitting the word.
const QString nameFirstPart = QStringLiteral("Ondrel");
const QString nameSecondPart;

// The symbol is centred in its frame, so 16 in 20 leaves 2 on either side, and the title starts at
// 10 + 20 + 10 = 40. sizeHint() and paintEvent() both compute from these values, so the measured
// and the painted row stay in agreement.
constexpr int rowSymbolFrame = 20;
constexpr int rowSymbolSize = 16;
constexpr int rowSpacing = 10;
constexpr int rowHorizontalPadding = 10;
constexpr int rowVerticalPadding = 7;
constexpr qreal rowCornerRadius = 10;
// The emblem is 56 wide on a slot of 38, so it reaches (56 - 38) / 2 = 9 past the slot on each
// side.
constexpr int emblemSize = 56;
constexpr int emblemFrame = 38;

// A filled circle of a colour.
class Dot : public QWidget {
public:
    explicit Dot(QWidget *parent)
        : QWidget(parent)
    {
        setFixedSize(8, 8);
    }
    void setColor(const QColor &color)
    {
        m_color = color;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_color);
        painter.drawEllipse(QRectF(rect()));
    }

private:
    QColor m_color;
};

QFont rowFont(bool selected)
{
    return platform::systemFont(platform::pixelSize(TextStyle::body), selected ? QFont::DemiBold : QFont::Normal,
                                FontDesign::rounded);
}

} // namespace

SidebarRow::SidebarRow(Section section, QWidget *parent)
    : QAbstractButton(parent)
    , m_section(section)
{
    // The title is kept as the button's text; sizeHint() measures it and paintEvent() draws it
    // from there.
    setText(section.rawValue());
    setAccessibleName(section.rawValue());
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // A click moves the focus here, so the ring never stays behind on another row.
    setFocusPolicy(Qt::ClickFocus);
}

void SidebarRow::setSelectedRow(bool selected)
{
    // refresh() calls this for every row on each run, so an unchanged row leaves here without a
    // repaint.
    if (selected == m_selected)
        return;
    m_selected = selected;
    update();
}

QSize SidebarRow::sizeHint() const
{
    // Measured in the heavier font of a selected row whatever the current state, so selecting a
    // row does not change its size hint.
    const QFontMetrics metrics(rowFont(true));
    // A font 18 high gives max(18, 16) + 2 * 7 = 32 for the row; a font lower than the symbol
    // would give 16 + 14 = 30.
    const int content = qMax(metrics.height(), rowSymbolSize);
    return {rowSymbolFrame + rowSpacing + metrics.horizontalAdvance(text()) + 2 * rowHorizontalPadding,
            content + 2 * rowVerticalPadding};
}

void SidebarRow::paintEvent(QPaintEvent *)
{
    const OndrelPalette &palette = OndrelPalette::current();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    // Half of the 0.8 pen used for the border below, so the stroke stays inside the widget instead
    // of being cut at its edge.
    const qreal inset = 0.4;
    const QPainterPath shape =
        design::continuousRoundedRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset), rowCornerRadius);
    const bool hovered = underMouse();
    // The name is made legible on whatever the row shows behind it.
    QColor background = palette.paper;
    if (m_selected) {
        // The tint is translucent, so the colour really seen is the tint laid over the paper. That
        // mix goes into background, because the contrast of the ink has to be judged against it
        // and not against the bare tint.
        const QColor tint = withOpacity(palette.highlight, hovered ? 1.0 : 0.8);
        painter.fillPath(shape, tint);
        painter.setPen(QPen(withOpacity(palette.accent, 0.4), 0.8));
        painter.drawPath(shape);
        background = design::composite(tint, palette.paper);
    } else if (hovered) {
        const QColor tint = withOpacity(palette.highlight, 0.45);
        painter.fillPath(shape, tint);
        background = design::composite(tint, palette.paper);
    }
    // Has to follow the branches above, which settle the background. The symbol and the title
    // share this ink.
    const QColor ink = design::legibleText(palette.ink, background);
    if (showsFocusRing())
        design::FocusRing::paint(painter, rect(), rowCornerRadius, 1.5, palette);
    const QRectF symbolFrame(rowHorizontalPadding, 0, rowSymbolFrame, height());
    platform::paintSymbol(painter,
                          QRectF(symbolFrame.center().x() - rowSymbolSize / 2.0, (height() - rowSymbolSize) / 2.0,
                                 rowSymbolSize, rowSymbolSize),
                          m_section.systemImage(), ink);
    const QFont font = rowFont(m_selected);
    painter.setFont(font);
    painter.setPen(ink);
    // In a row 200 wide the title gets 200 - 40 - 10 = 150 and is elided beyond that.
    const int textLeft = rowHorizontalPadding + rowSymbolFrame + rowSpacing;
    const QRect textRect(textLeft, 0, width() - textLeft - rowHorizontalPadding, height());
    painter.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetrics(font).elidedText(text(), Qt::ElideRight, textRect.width()));
}

void SidebarRow::keyPressEvent(QKeyEvent *event)
{
    // The ring hears of the key before it is handled, and for keys passed on to the base class
    // too. The repaint is needed because paintEvent() asks the ring whether to show itself.
    m_focusRing.keyPressed();
    update();
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Goes through the button's clicked signal, so Return and Enter take the same path as the
        // mouse. Space reaches QAbstractButton through the default case.
        click();
        break;
    case Qt::Key_Up:
        // Taking the arrows here keeps QAbstractButton from moving the focus in its own way; the
        // sidebar decides on the neighbour in step().
        emit stepRequested(-1);
        break;
    case Qt::Key_Down:
        emit stepRequested(1);
        break;
    default:
        QAbstractButton::keyPressEvent(event);
    }
}

void SidebarRow::focusInEvent(QFocusEvent *event)
{
    m_focusRing.focusIn(event->reason());
    QAbstractButton::focusInEvent(event);
}

void SidebarRow::enterEvent(QEnterEvent *event)
{
    // The hover state is not stored but read with underMouse() while painting, so a repaint must
    // be asked for here and in leaveEvent().
    update();
    QAbstractButton::enterEvent(event);
}

void SidebarRow::leaveEvent(QEvent *event)
{
    update();
    QAbstractButton::leaveEvent(event);
}

SidebarView::SidebarView(AppState &state, QWidget *parent)
    : QWidget(parent)
    , m_state(state)
{
    const OndrelPalette &palette = OndrelPalette::current();
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(12);

    // The header must come before the rows: it sets m_emblemSlot, which eventFilter() dereferences
    // for events of a watched row as well.
    column->addWidget(brandHeader());
    column->addWidget(design::makeLabel(QStringLiteral("Personal media server"),
                                        platform::font(TextStyle::caption, FontDesign::rounded),
                                        palette.text().secondary, this));
    column->addWidget(new design::Divider(0.55, this));

    auto *rows = new QVBoxLayout;
    rows->setSpacing(6);
    rows->setContentsMargins(0, 0, 0, 0);
    for (Section section : Section::allCases()) {
        // Settings has its own button in the footer, and setup gets no entry here. While one of
        // these two is the selection, no row matches it and none is highlighted.
        if (section == Section::setup || section == Section::settings)
            continue;
        auto *row = new SidebarRow(section, this);
        connect(row, &QAbstractButton::clicked, this, [this, section] { m_state.setSelection(section); });
        connect(row, &SidebarRow::stepRequested, this, [this, row](int delta) { step(row, delta); });
        row->installEventFilter(this);
        rows->addWidget(row);
        // The list keeps the order on screen, which step() relies on to find the row above or
        // below.
        m_rows << row;
    }
    column->addLayout(rows);
    // A flexible space of at least 12 that pushes the footer to the bottom.
    column->addItem(new QSpacerItem(0, 12, QSizePolicy::Minimum, QSizePolicy::Expanding));

    auto *footer = new QVBoxLayout;
    footer->setSpacing(10);
    footer->setContentsMargins(0, 0, 0, 0);
    auto *settings = new design::OndrelButton(QStringLiteral("Settings"), QStringLiteral("gearshape"),
                                              design::OndrelButtonKind::secondary, this);
    settings->setContentAlignment(Qt::AlignLeft);
    settings->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(settings, &QAbstractButton::clicked, this, [this] { m_state.setSelection(Section::settings); });
    footer->addWidget(settings);
    footer->addWidget(serverCard());
    column->addLayout(footer);

    new StateObserver(state, [this] { refresh(); }, this);
    // Fills in the first state. It must stay after the rows and the server card are built, since
    // refresh() uses their widgets without checking for null.
    refresh();
}

QWidget *SidebarView::brandHeader()
{
    const OndrelPalette &palette = OndrelPalette::current();
    auto *header = new QWidget(this);
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 4);
    row->setSpacing(10);

    // The emblem is drawn larger than its place in the row and overflows it on every side, so it
    // is a child of the sidebar, kept centred on an empty slot of the row.
    m_emblemSlot = new QWidget(header);
    m_emblemSlot->setFixedSize(emblemFrame, emblemFrame);
    m_emblemSlot->installEventFilter(this);
    // The header is watched along with the slot: when the header moves inside the sidebar, the
    // slot keeps its position within it and gets no move event of its own.
    header->installEventFilter(this);
    row->addWidget(m_emblemSlot, 0, Qt::AlignVCenter);
    m_emblem = new design::VeskEmblem(emblemSize, design::EmblemColors().legibleOn(palette.paper), this);
    m_emblem->setFixedSize(emblemSize, emblemSize);

    auto *name = new QVBoxLayout;
    name->setSpacing(1);
    name->setContentsMargins(0, 0, 0, 0);
    name->addWidget(design::makeLabel(nameFirstPart, platform::systemFont(27, QFont::Medium, FontDesign::rounded),
                                      QColor(), header));
    if (!nameSecondPart.isEmpty())
        name->addWidget(design::makeLabel(nameSecondPart, platform::systemFont(16, QFont::Medium, FontDesign::rounded),
                                          palette.text().themeSecondary, header));
    row->addLayout(name);
    row->addStretch(1);
    return header;
}

QWidget *SidebarView::serverCard()
{
    auto *card = new design::OndrelCard(false, 12, this);
    auto *row = new QHBoxLayout(card);
    row->setContentsMargins(11, 11, 11, 11);
    row->setSpacing(8);
    // Held as a plain QWidget because Dot is local to this source file. refresh() casts it back
    // without a check, so nothing but a Dot may be stored here.
    m_serverDot = new Dot(card);
    m_serverDot->setObjectName(QStringLiteral("serverDot"));
    row->addWidget(m_serverDot, 0, Qt::AlignVCenter);
    auto *lines = new QVBoxLayout;
    lines->setSpacing(1);
    lines->setContentsMargins(0, 0, 0, 0);
    QFont titleFont = platform::font(TextStyle::caption, FontDesign::rounded);
    titleFont.setWeight(QFont::DemiBold);
    // Both labels stay empty until refresh() gives them their text.
    m_serverTitle = design::makeLabel(QString(), titleFont, QColor(), card);
    m_serverStatus = new design::ClampedLabel(2, card);
    m_serverStatus->setFont(platform::font(TextStyle::caption2, FontDesign::rounded));
    design::setTextColor(m_serverStatus, OndrelPalette::current().text().secondary);
    lines->addWidget(m_serverTitle);
    lines->addWidget(m_serverStatus);
    row->addLayout(lines, 1);
    return card;
}

void SidebarView::refresh()
{
    const std::optional<Section> selection = m_state.selection();
    for (SidebarRow *row : m_rows)
        row->setSelectedRow(selection && *selection == row->section());
    // Comes after the loop above because the tab stop may fall to the selected row, which must be
    // up to date by then.
    updateTabStop();

    const OndrelPalette &palette = OndrelPalette::current();
    const bool running = m_state.serverRunning();
    const QColor dot = running ? palette.accent : withOpacity(palette.semantic().secondaryLabel, 0.45);
    static_cast<Dot *>(m_serverDot)->setColor(design::legibleMark(dot, palette.paper));
    m_serverTitle->setText(running ? QStringLiteral("Server running locally") : QStringLiteral("Server stopped"));
    // The text is replaced, and the layout asked to measure the label again, just when the status
    // differs, so other state changes cause no new layout.
    if (m_serverStatus->text() != m_state.backendStatusText()) {
        m_serverStatus->setText(m_state.backendStatusText());
        m_serverStatus->updateGeometry();
    }
}

void SidebarView::updateTabStop()
{
    // Three passes in falling priority, each used if the one before found nothing. With the second
    // of three rows selected and no row focused, the second gets StrongFocus; once the third has
    // the focus, it takes over. ClickFocus leaves the others clickable but out of the Tab cycle.
    SidebarRow *stop = nullptr;
    for (SidebarRow *row : m_rows) {
        if (row->hasFocus())
            stop = row;
    }
    for (SidebarRow *row : m_rows) {
        if (!stop && row->isSelectedRow())
            stop = row;
    }
    if (!stop && !m_rows.isEmpty())
        stop = m_rows.first();
    for (SidebarRow *row : m_rows)
        row->setFocusPolicy(row == stop ? Qt::StrongFocus : Qt::ClickFocus);
}

void SidebarView::focusRows(Qt::FocusReason reason)
{
    // Brings the policies up to date first, since the loop recognises the stop by its StrongFocus.
    // Focusing it runs updateTabStop() again through the event filter, which picks the same row,
    // so no second row is focused. Without rows nothing happens.
    updateTabStop();
    for (SidebarRow *row : m_rows) {
        if (row->focusPolicy() == Qt::StrongFocus)
            row->setFocus(reason);
    }
}

void SidebarView::step(SidebarRow *from, int step)
{
    // The ends do not wrap: Up on row 0 gives -1 and Down on the last of five rows gives 5, and
    // both are ignored.
    const qsizetype index = m_rows.indexOf(from) + step;
    if (index < 0 || index >= m_rows.size())
        return;
    SidebarRow *to = m_rows.at(index);
    // A keyboard move, shown with the ring like a Tab.
    to->setFocus(Qt::TabFocusReason);
    // The focus has moved already, so a refresh() caused by this change finds the new row focused
    // and keeps it as the tab stop.
    m_state.setSelection(to->section());
}

bool SidebarView::eventFilter(QObject *watched, QEvent *event)
{
    // For a watched object that is not a row the cast gives null, which is not in m_rows, so the
    // emblem's slot and header fall through to the next test.
    if ((event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)
        && m_rows.contains(qobject_cast<SidebarRow *>(watched))) {
        updateTabStop();
        return QWidget::eventFilter(watched, event);
    }
    if ((watched == m_emblemSlot || watched == m_emblemSlot->parentWidget())
        && (event->type() == QEvent::Move || event->type() == QEvent::Resize
                                    || event->type() == QEvent::Show)) {
        // The emblem is a child of the sidebar, so the centre has to be in the sidebar's
        // coordinates and not in the slot's.
        const QPoint slotCentre = m_emblemSlot->mapTo(this, m_emblemSlot->rect().center());
        // QRect::center() rounds down for an even size, and the + 1 makes up for it. For a slot at
        // x = 16 the centre comes out as 16 + 18 = 34, and 34 - 28 + 1 = 7 puts the emblem at 7 to
        // 63 around a slot at 16 to 54, with 9 to spare on both sides.
        m_emblem->move(slotCentre.x() - emblemSize / 2 + 1, slotCentre.y() - emblemSize / 2 + 1);
        // Children of the sidebar created after the emblem are stacked above it and would cover
        // the part that overflows the header.
        m_emblem->raise();
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace ondrel
