/*
 * Builds one line of the viewers' list, from left to right: symbol, name over caption, menu
 * button, delete button. All the work is done in the constructor and nothing refreshes a row
 * later, so a changed account needs a new row. The menu actions and the delete click leave as the
 * row's own signals, each carrying the user name kept at construction.
 */
#include "UsersViewerRow.h"

#include "ManageMenuButton.h"
#include "design/Contrast.h"
#include "design/OndrelPalette.h"
#include "design/OndrelText.h"
#include "platform/Typography.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace ondrel {

using design::BorderlessSymbolButton;
using design::OndrelPalette;
using Model = UsersViewModel;
using platform::FontDesign;
using platform::TextStyle;

namespace {

constexpr int rowSpacing = 12;
constexpr int textSpacing = 2;
constexpr int symbolFrame = 28;

} // namespace

UsersViewerRow::UsersViewerRow(const UsersViewModel::ViewerRow &row, QWidget *parent)
    : QWidget(parent)
    , m_username(row.username)
{
    const OndrelPalette &palette = OndrelPalette::current();
    auto *line = new QHBoxLayout(this);
    line->setContentsMargins(0, verticalPadding, 0, verticalPadding);
    line->setSpacing(rowSpacing);

    auto *symbol = new design::SymbolView(Model::viewerSymbol, platform::pixelSize(TextStyle::title3), this);
    symbol->setFrameWidth(symbolFrame);
    symbol->setColor(design::legibleMark(palette.accent, palette.paper));
    line->addWidget(symbol, 0, Qt::AlignVCenter);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(textSpacing);
    QFont nameFont = platform::font(TextStyle::body, FontDesign::rounded);
    nameFont.setWeight(QFont::DemiBold);
    m_name = design::makeLabel(row.username, nameFont, QColor(), this);
    // QLabel guesses the format by default, so a user name that looks like markup would be
    // rendered as rich text instead of shown as typed.
    m_name->setTextFormat(Qt::PlainText);
    // A long name is cut rather than pushing the buttons out of the card.
    m_name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_caption = design::makeLabel(row.caption, platform::font(TextStyle::caption, FontDesign::rounded),
                                  palette.text().secondary, this);
    texts->addWidget(m_name);
    texts->addWidget(m_caption);
    // The stretch of 1 gives the texts all the spare width. The symbol and the buttons have 0, so
    // the buttons line up at the right edge in every row.
    line->addLayout(texts, 1);

    m_manage = new ManageMenuButton(this);
    // Every row has the same two buttons, so the user name is added to tell them apart for a
    // screen reader, for example "Manage anna".
    m_manage->setAccessibleName(Model::manageTitle + u' ' + row.username);
    m_resetPassword = m_manage->addItem(Model::resetPasswordTitle);
    m_clearProgress = m_manage->addItem(Model::clearProgressTitle);
    m_signOut = m_manage->addItem(Model::viewerSignOutTitle);
    // The lambdas read the member, not the constructor's reference, which may no longer be valid
    // when an action is triggered.
    connect(m_resetPassword, &QAction::triggered, this, [this] { emit resetPasswordChosen(m_username); });
    connect(m_clearProgress, &QAction::triggered, this, [this] { emit clearProgressChosen(m_username); });
    connect(m_signOut, &QAction::triggered, this, [this] { emit signOutChosen(m_username); });
    line->addWidget(m_manage, 0, Qt::AlignVCenter);

    m_delete = new BorderlessSymbolButton(Model::deleteSymbol, Model::deleteTitle, BorderlessSymbolButton::Role::destructive,
                                          this);
    m_delete->setAccessibleName(Model::deleteTitle + u' ' + row.username);
    connect(m_delete, &QPushButton::clicked, this, [this] { emit deleteChosen(m_username); });
    line->addWidget(m_delete, 0, Qt::AlignVCenter);
}

} // namespace ondrel
