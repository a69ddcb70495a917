#include "OndrelPage.h"

#include "OndrelLayout.h"
#include "OndrelPalette.h"
#include "OndrelText.h"
#include "platform/Typography.h"

#include <QHBoxLayout>
#include <QScrollBar>
#include <QVBoxLayout>

namespace ondrel::design {
namespace {

constexpr int headerSpacing = 6;

QString scrollBarStyle(const OndrelPalette &palette)
{
    const QColor handle = withOpacity(palette.ink, 0.28);
    return QStringLiteral("QScrollBar:vertical { background: transparent; width: 11px; margin: 14px 3px 14px 0; }"
                          "QScrollBar::handle:vertical { background: rgba(%1, %2, %3, %4); border-radius: 4px;"
                          " min-height: 32px; }"
                          "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
                          "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: none; }")
        .arg(handle.red())
        .arg(handle.green())
        .arg(handle.blue())
        .arg(handle.alpha());
}

} // namespace

void applyPageScrollBarStyle(QScrollBar *bar)
{
    bar->setStyleSheet(scrollBarStyle(OndrelPalette::current()));
}

OndrelPage::OndrelPage(QWidget *parent)
    : QScrollArea(parent)
{
    setFrameShape(QFrame::NoFrame);
    // The page draws no focus of its own, so it is no Tab stop; its controls are.
    setFocusPolicy(Qt::NoFocus);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    applyPageScrollBarStyle(verticalScrollBar());

    auto *content = new QWidget;
    content->setAutoFillBackground(false);
    auto *row = new QHBoxLayout(content);
    row->setContentsMargins(OndrelLayout::pagePadding, OndrelLayout::pagePadding, OndrelLayout::pagePadding,
                            OndrelLayout::pagePadding);
    row->setSpacing(0);
    m_columnWidget = new QWidget(content);
    m_columnWidget->setMaximumWidth(OndrelLayout::contentMaxWidth);
    m_column = new QVBoxLayout(m_columnWidget);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(OndrelLayout::sectionSpacing);
    m_column->setAlignment(Qt::AlignTop);
    row->addWidget(m_columnWidget, 1, Qt::AlignTop);
    // The column takes the width up to its maximum; what is left stays on the trailing side.
    row->addStretch(0);
    setWidget(content);
    // setWidget() turns the background filling on; the page lies on the panel's paper.
    content->setAutoFillBackground(false);
}

void OndrelPage::setHeader(const QString &title, const QString &explanation)
{
    auto *header = new QWidget(m_columnWidget);
    auto *layout = new QVBoxLayout(header);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(headerSpacing);
    QFont titleFont = platform::font(platform::TextStyle::largeTitle, platform::FontDesign::rounded);
    titleFont.setWeight(QFont::Bold);
    layout->addWidget(makeLabel(title, titleFont, QColor(), header));
    if (!explanation.isEmpty()) {
        QLabel *line = makeLabel(explanation, platform::font(platform::TextStyle::body, platform::FontDesign::rounded),
                                 OndrelPalette::current().text().secondary, header);
        // A long explanation wraps rather than widening the page.
        line->setWordWrap(true);
        layout->addWidget(line);
    }
    m_column->insertWidget(0, header);
}

} // namespace ondrel::design
