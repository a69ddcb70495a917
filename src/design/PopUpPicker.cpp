/*
 * Draws a button with the chosen title and two chevrons, and opens a menu from which another title
 * can be chosen. The titles and the current index are the shared state: painting, size hints and
 * the menu all read them, and the index is kept at -1 or inside the list. Clicks and several keys
 * lead to showMenu(), whose actions store the new index and then emit the signal. Set the items
 * before the index, since a changed list clears the choice.
 */
#include "PopUpPicker.h"

#include "MenuBarLook.h"
#include "OndrelButton.h"
#include "OndrelPalette.h"
#include "platform/Symbols.h"
#include "platform/Typography.h"

#include <QFocusEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QWheelEvent>
#include <QtMath>

namespace ondrel::design {
namespace {

constexpr qreal disabledOpacity = 0.45;
constexpr int checkmarkSize = 16;

// Two small chevrons, one up and one down, as pop-up buttons mark themselves.
void paintUpDownChevrons(QPainter &painter, const QRectF &area, const QColor &color)
{
    // Both chevrons are 7 wide, and their tips lie gap + rise = 5 above and below the centre, so
    // the pair is 10 high.
    const QPointF centre = area.center();
    const qreal halfWidth = 3.5;
    const qreal rise = 3;
    const qreal gap = 2;
    QPainterPath chevrons;
    chevrons.moveTo(centre.x() - halfWidth, centre.y() - gap);
    chevrons.lineTo(centre.x(), centre.y() - gap - rise);
    chevrons.lineTo(centre.x() + halfWidth, centre.y() - gap);
    chevrons.moveTo(centre.x() - halfWidth, centre.y() + gap);
    chevrons.lineTo(centre.x(), centre.y() + gap + rise);
    chevrons.lineTo(centre.x() + halfWidth, centre.y() + gap);
    painter.save();
    painter.setPen(QPen(color, 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(chevrons);
    painter.restore();
}

} // namespace

PopUpPicker::PopUpPicker(QWidget *parent)
    : QAbstractButton(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setFont(platform::systemFont(platform::pixelSize(platform::TextStyle::body), QFont::Medium,
                                 platform::FontDesign::rounded));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // The base class turns a mouse click or Space into clicked(), so both reach the menu through
    // this connection.
    connect(this, &QAbstractButton::clicked, this, &PopUpPicker::showMenu);
}

void PopUpPicker::setItems(const QStringList &titles)
{
    // An equal list leaves the choice alone, so callers may pass the same titles repeatedly. A
    // different list resets the index, as the old one could point at another title or past the
    // end.
    if (titles == m_items)
        return;
    m_items = titles;
    m_current = -1;
    setAccessibleDescription(QString());
    updateGeometry();
    update();
}

void PopUpPicker::setCurrentIndex(int index)
{
    // Every index out of range becomes -1, which lets currentText() look up the title with no
    // upper check of its own.
    if (index < 0 || index >= m_items.size())
        index = -1;
    m_current = index;
    // Not the button's text: a theme's name with "&" would take a keyboard shortcut.
    setAccessibleDescription(currentText());
    update();
}

// Measures all titles, not just the current one, so the button keeps its width when the choice
// changes. A widest title of 80.3 gives 12 + 81 + 22 + 6 = 121; painting then leaves 87 for the
// title, 6 more than it needs.
QSize PopUpPicker::sizeHint() const
{
    const QFontMetricsF metrics(font());
    qreal widest = 0;
    for (const QString &item : m_items)
        widest = qMax(widest, metrics.horizontalAdvance(item));
    return {leadingPadding + qCeil(widest) + indicatorWidth + 6, controlHeight};
}

QSize PopUpPicker::minimumSizeHint() const
{
    // Room for about six characters; paintEvent() elides a title that does not fit.
    return {leadingPadding + indicatorWidth + QFontMetrics(font()).averageCharWidth() * 6, controlHeight};
}

void PopUpPicker::showMenu()
{
    // One menu at a time: m_menu is a QPointer and becomes null by itself once the closed menu is
    // deleted, which allows the next one.
    if (m_menu || m_items.isEmpty())
        return;
    auto *menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    applyMenuLook(*menu, OndrelPalette::current());
    const QIcon check(platform::symbolPixmap(u"checkmark", checkmarkSize, OndrelPalette::current().ink,
                                             devicePixelRatioF()));
    // Items without the mark keep its room, so that all titles line up.
    QPixmap blank(QSize(checkmarkSize, checkmarkSize) * devicePixelRatioF());
    // At a ratio of 2 the pixmap holds 32 by 32 pixels; this makes them count as 16 by 16, the
    // size given for the mark.
    blank.setDevicePixelRatio(devicePixelRatioF());
    // A new pixmap has undefined contents until it is filled.
    blank.fill(Qt::transparent);
    QAction *chosen = nullptr;
    for (int index = 0; index < m_items.size(); ++index) {
        // Titles are names, not mnemonics: "Rock & Roll" keeps its "&".
        QString title = m_items.at(index);
        QAction *action = menu->addAction(index == m_current ? check : QIcon(blank), title.replace(u'&', QStringLiteral("&&")));
        if (index == m_current)
            chosen = action;
        // The index is captured by value, one per action, while m_current is read when the action
        // fires. The new index is stored before picked() goes out, so a slot that asks
        // currentIndex() gets the new choice.
        connect(action, &QAction::triggered, this, [this, index] {
            if (index == m_current)
                return;
            setCurrentIndex(index);
            emit picked(index);
        });
    }
    // Keeps the menu at least as wide as the button it covers.
    menu->setMinimumWidth(width());
    m_menu = menu;
    connect(menu, &QMenu::aboutToHide, this, [this] { update(); });
    // The chosen item lies over the button's title; with none chosen the menu opens below.
    const QPoint anchor = chosen ? mapToGlobal(QPoint(0, 0)) : mapToGlobal(QPoint(0, height()));
    // popup() puts the given action at the point and returns at once, so this function ends with
    // the menu still open; the choice arrives later through the triggered connections.
    menu->popup(anchor, chosen);
    // The arrows move on from the chosen item.
    if (chosen)
        menu->setActiveAction(chosen);
}

void PopUpPicker::paintEvent(QPaintEvent *)
{
    const OndrelPalette &palette = OndrelPalette::current();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    // Being disabled outranks being pressed, and the opacity applies to everything painted below,
    // focus ring included.
    if (!isEnabled())
        painter.setOpacity(disabledOpacity);
    else if (isDown())
        painter.setOpacity(OndrelButtonStyle::pressedOpacity);

    const OndrelButtonStyle look(OndrelButtonKind::secondary);
    look.paintFrame(painter, rect(), palette, underMouse() && isEnabled());

    const QRect title = rect().adjusted(leadingPadding, 0, -indicatorWidth, 0);
    painter.setFont(font());
    painter.setPen(look.legibleTextColor(palette, underMouse() && isEnabled()));
    painter.drawText(title, Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetrics(font()).elidedText(currentText(), Qt::ElideRight, title.width()));
    // The area stops 4 pixels short of the right edge: in a button 121 wide it runs from 99 to
    // 117, with the chevrons centred on 108.
    paintUpDownChevrons(painter, QRectF(width() - indicatorWidth, 0, indicatorWidth - 4, height()),
                        withOpacity(palette.ink, 0.72));

    if (showsFocusRing())
        FocusRing::paint(painter, rect(), cornerRadius, 2, palette);
}

void PopUpPicker::keyPressEvent(QKeyEvent *event)
{
    // Comes before the switch so that the ring also learns of the keys that return early.
    m_focusRing.keyPressed();
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Up:
    case Qt::Key_Down:
        // The arrows must not reach the base class, which would use them to move the focus to
        // another widget.
        showMenu();
        return;
    default:
        QAbstractButton::keyPressEvent(event);
    }
}

void PopUpPicker::focusInEvent(QFocusEvent *event)
{
    m_focusRing.focusIn(event->reason());
    QAbstractButton::focusInEvent(event);
}

// The page scrolls under the pointer; the wheel never changes a setting by accident.
void PopUpPicker::wheelEvent(QWheelEvent *event)
{
    // An ignored event goes on to the parent widget, which lets a surrounding scroll area take it.
    event->ignore();
}

} // namespace ondrel::design
