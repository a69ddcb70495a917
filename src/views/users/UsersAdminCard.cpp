/*
 * Builds the administrator's card once and afterwards updates it in place from a view model. The
 * constructor lays out heading, account row, editor and outcome line from top to bottom, and its
 * two helpers create the widgets that display() later writes to without checking them. No signal
 * is connected here: the menu items, fields and button are handed out through accessors, and the
 * owner wires them. display() can be called repeatedly; it changes texts, colours and visibility
 * but leaves what is typed in the password fields alone.
 */
#include "UsersAdminCard.h"

#include "ManageMenuButton.h"
#include "UsersCardParts.h"
#include "UsersViewModel.h"
#include "design/Contrast.h"
#include "design/Divider.h"
#include "design/OndrelButton.h"
#include "design/OndrelPalette.h"
#include "design/OndrelText.h"
#include "design/RoundedField.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace ondrel {

using design::OndrelPalette;
using Model = UsersViewModel;
using platform::TextStyle;
using namespace users;

namespace {

constexpr int titleSpacing = 2;
constexpr int nameSpacing = 3;
constexpr int symbolFrame = 32;
constexpr int outcomeSpacing = 6;
constexpr qreal outcomeTextContrast = 4.5;

} // namespace

UsersAdminCard::UsersAdminCard(QWidget *parent)
    : QWidget(parent)
{
    QVBoxLayout *lines = design::cardColumn(this, cardSpacing);

    QHBoxLayout *heading = design::row(rowSpacing);
    auto *symbol = new design::SymbolView(Model::adminSymbol, platform::pixelSize(TextStyle::title2), this);
    symbol->setFrameWidth(symbolFrame);
    symbol->setColor(design::accentMark());
    heading->addWidget(symbol, 0, Qt::AlignVCenter);
    heading->addLayout(titleOverCaption(design::headline(Model::adminCardTitle, this), Model::adminCardCaption, titleSpacing, this),
                       1);
    lines->addLayout(heading);
    lines->addWidget(new design::Divider(1.0, this));

    QHBoxLayout *account = design::row(rowSpacing);
    m_name = design::makeLabel(QString(), semiboldFont(TextStyle::body), QColor(), this);
    // The name comes from the state, so it is shown literally; Qt's automatic detection would
    // render a name holding tags as rich text.
    m_name->setTextFormat(Qt::PlainText);
    // Stretch 1 gives the name the spare width, which pushes the menu button to the far edge of
    // the row.
    account->addLayout(titleOverCaption(m_name, Model::adminRoleCaption, nameSpacing, this), 1);
    m_manage = new ManageMenuButton(this);
    m_passwordEditor = m_manage->addItem(Model::changePasswordTitle);
    m_clearProgress = m_manage->addItem(Model::clearProgressTitle);
    m_signOut = m_manage->addItem(Model::adminSignOutTitle);
    account->addWidget(m_manage, 0, Qt::AlignVCenter);
    lines->addLayout(account);

    // Both parts are built whatever the state and are merely hidden later, so their accessors stay
    // valid between redraws.
    lines->addWidget(makeEditor());
    lines->addWidget(makeOutcome());
}

QWidget *UsersAdminCard::makeEditor()
{
    m_editor = new QWidget(this);
    auto *lines = new QVBoxLayout(m_editor);
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(cardSpacing);
    lines->addWidget(new design::Divider(1.0, m_editor));
    lines->addWidget(design::caption(Model::reservedNameCaption, m_editor));

    QHBoxLayout *fields = design::row(formRowSpacing);
    m_password = design::secureField(Model::newPasswordPlaceholder, m_editor);
    m_confirmPassword = design::secureField(Model::confirmPasswordPlaceholder, m_editor);
    m_save = new design::OndrelButton(Model::savePasswordTitle, design::OndrelButtonKind::primary, m_editor);
    fields->addWidget(m_password, 1);
    fields->addWidget(m_confirmPassword, 1);
    fields->addWidget(m_save);
    lines->addLayout(fields);
    return m_editor;
}

// The outcome of the password sent from here, which would otherwise go unseen.
QWidget *UsersAdminCard::makeOutcome()
{
    m_outcome = new QWidget(this);
    QHBoxLayout *line = design::row(outcomeSpacing);
    m_outcome->setLayout(line);
    const QFont font = textFont(TextStyle::callout);
    // The symbol is as tall as one line of text and aligned to the top, so it stays beside the
    // first line when the message wraps.
    m_outcomeSymbol = new design::SymbolView(QString(), QFontMetrics(font).height(), m_outcome);
    line->addWidget(m_outcomeSymbol, 0, Qt::AlignTop);
    m_outcomeText = design::makeLabel(QString(), font, QColor(), m_outcome);
    m_outcomeText->setWordWrap(true);
    m_outcomeText->setTextFormat(Qt::PlainText);
    m_outcomeText->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Ignored drops the label's own width from the layout's reckoning, so a long message wraps in
    // the room it gets instead of widening the card.
    m_outcomeText->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    line->addWidget(m_outcomeText, 1);
    return m_outcome;
}

void UsersAdminCard::display(const UsersViewModel &model)
{
    m_name->setText(model.adminUsername);
    m_passwordEditor->setText(model.passwordMenuTitle);
    m_editor->setVisible(model.showsAdminPasswordEditor);
    m_save->setEnabled(model.adminSaveEnabled);
    m_outcome->setVisible(model.adminOutcome.has_value());
    // Without an outcome the hidden line keeps its old symbol and text; the next outcome
    // overwrites both.
    if (!model.adminOutcome)
        return;
    const OndrelPalette &palette = OndrelPalette::current();
    // Green or red text on paper, deepened just enough to read.
    const QColor color = design::legibleMark(model.adminOutcome->isError ? palette.semantic().red : palette.semantic().green,
                                             palette.paper, outcomeTextContrast);
    m_outcomeSymbol->setSymbol(model.adminOutcome->symbol);
    m_outcomeSymbol->setColor(color);
    m_outcomeText->setText(model.adminOutcome->text);
    design::setTextColor(m_outcomeText, color);
}

} // namespace ondrel
