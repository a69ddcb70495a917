#include "SheetScrim.h"

#include "OndrelPalette.h"
#include "ShadowCache.h"
#include "SheetPlacement.h"

#include <QDialog>
#include <QEvent>
#include <QPainter>

namespace ondrel::design {
namespace {

// The page behind is dimmed so that its text does not run into the sheet's edge.
constexpr qreal dimLight = 0.28;
constexpr qreal dimDark = 0.45;
constexpr qreal shadowOpacity = 0.35;

} // namespace

void presentAsSheet(QDialog *sheet, std::optional<QSize> wanted)
{
    QWidget *parent = sheet->parentWidget();
    if (!parent)
        return;
    new SheetScrim(sheet, parent->window(), wanted);
}

SheetScrim::SheetScrim(QDialog *sheet, QWidget *window, std::optional<QSize> wanted)
    : QWidget(window)
    , m_sheet(sheet)
    , m_window(window)
    , m_wanted(wanted)
{
    setObjectName(QStringLiteral("SheetScrim"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    hide();
    sheet->installEventFilter(this);
    window->installEventFilter(this);
    connect(sheet, &QObject::destroyed, this, &QObject::deleteLater);
    fit();
}

QRect SheetScrim::sheetRect() const
{
    if (!m_sheet)
        return {};
    const QRect frame = m_sheet->frameGeometry();
    return {m_window->mapFromGlobal(frame.topLeft()), frame.size()};
}

void SheetScrim::cover()
{
    setGeometry(m_window->rect());
    raise();
}

void SheetScrim::fit()
{
    if (!m_sheet || m_fitting)
        return;
    m_fitting = true;
    // What a window manager adds around the sheet counts as part of it.
    const QSize frame = m_sheet->frameGeometry().size() - m_sheet->size();
    const QSize wanted = (m_wanted ? *m_wanted : m_sheet->size()) + frame;
    const QRect placed = SheetPlacement::place(wanted, m_window->size());
    const QSize inside = (placed.size() - frame).expandedTo(QSize(0, 0));
    if (m_wanted)
        m_sheet->setFixedSize(inside);
    else
        m_sheet->setMaximumSize(inside);
    m_sheet->move(m_window->mapToGlobal(placed.topLeft()));
    m_fitting = false;
    update();
}

bool SheetScrim::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_window) {
        if (event->type() == QEvent::Resize || event->type() == QEvent::Move) {
            cover();
            fit();
        } else if (event->type() == QEvent::ChildAdded && static_cast<QChildEvent *>(event)->child() != this) {
            // Content the window builds anew while its sheet is up stays under the dim.
            raise();
        }
    } else if (watched == m_sheet) {
        switch (event->type()) {
        case QEvent::Show:
            fit();
            cover();
            show();
            break;
        case QEvent::Hide:
            hide();
            break;
        case QEvent::Resize:
            // A message box settles on its size as it is shown.
            fit();
            break;
        case QEvent::Move:
            update();
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void SheetScrim::paintEvent(QPaintEvent *)
{
    const OndrelPalette &palette = OndrelPalette::current();
    QPainter painter(this);
    painter.fillRect(rect(), QColor::fromRgbF(0, 0, 0, float(palette.dark ? dimDark : dimLight)));
    const QRect sheet = sheetRect();
    if (sheet.isEmpty())
        return;
    painter.setRenderHint(QPainter::Antialiasing);
    paintShadow(painter, sheet, 0, QColor::fromRgbF(0, 0, 0, float(shadowOpacity)), shadowBlur, shadowOffset);
    // The edge, just outside the sheet: a line darker than the dimmed page on light paper, lighter on dark.
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(palette.dark ? QColor(255, 255, 255, 56) : QColor(0, 0, 0, 90));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(QRect(sheet.topLeft() - QPoint(1, 1), sheet.size() + QSize(1, 1)));
}

} // namespace ondrel::design
