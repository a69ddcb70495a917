/*
 * Builds the setup page once and from then on only updates it. Clicks and typing change either
 * AppState or m_form; refresh then computes a new SetupViewModel from both and copies it into the
 * widgets, so what the page shows is decided in the model and not in the handlers. The make
 * functions create the cards and store the widgets that refresh needs, which is why they all run
 * before the first refresh. The password editor has its own small cycle: open, type, then save or
 * cancel, both of which end in closePasswordEditor.
 */
#include "SetupView.h"

#include "SetupBadge.h"
#include "SetupStepCard.h"
#include "SetupStepParts.h"
#include "design/BorderlessButton.h"
#include "design/Contrast.h"
#include "design/OndrelButton.h"
#include "design/OndrelLayout.h"
#include "design/OndrelPalette.h"
#include "design/OndrelSurface.h"
#include "design/OndrelText.h"
#include "design/ScreenKit.h"
#include "models/AppState.h"
#include "platform/Typography.h"
#include "views/StateObserver.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QShowEvent>
#include <QVBoxLayout>

namespace ondrel {

using design::BorderlessButton;
using design::OndrelButton;
using design::OndrelButtonKind;
using design::OndrelPalette;
using Model = SetupViewModel;
using Role = SetupViewModel::ColorRole;
namespace layout = design::OndrelLayout;
using platform::FontDesign;
using platform::TextStyle;

namespace {

constexpr int pageSpacing = 26;
constexpr int pageEndSpace = 20;
constexpr int progressRowSpacing = 12;
constexpr int progressTextSpacing = 2;
constexpr int progressSymbolSize = 22;
constexpr int cardColumnSpacing = 14;
// The password controls line up with the step's texts, past the marker.
constexpr int formIndent = 50;
constexpr int formSpacing = 10;
constexpr int formButtonSpacing = 10;
constexpr int messageSpacing = 6;
constexpr qreal messageTextContrast = 4.5;

QColor roleColor(Role role)
{
    const design::SemanticColors &colors = OndrelPalette::current().semantic();
    // There is no default case, so a compiler that checks enum switches can point out a role added
    // later. Until it gets a case, such a role is drawn in the secondary colour.
    switch (role) {
    case Role::green:
        return colors.green;
    case Role::orange:
        return colors.orange;
    case Role::secondary:
        break;
    }
    return colors.secondaryLabel;
}

// A secure field with the rounded border of the palette, the accent when it has the focus.
QLineEdit *secureField(const QString &placeholder, QWidget *parent)
{
    const OndrelPalette &palette = OndrelPalette::current();
    auto *field = new QLineEdit(parent);
    field->setEchoMode(QLineEdit::Password);
    field->setPlaceholderText(placeholder);
    // The placeholder disappears once something is typed, so the same words are also set as the
    // name that assistive technology reads.
    field->setAccessibleName(placeholder);
    field->setFont(platform::font(TextStyle::body, FontDesign::rounded));
    // The colours are written into the style sheet as text when the field is made, and refresh
    // does not write them again. The arg call with several strings fills %1 to %4 in one pass, in
    // the order background, text, border and focused border.
    field->setStyleSheet(QStringLiteral("QLineEdit { background: %1; color: %2; border: 1px solid %3;"
                                        " border-radius: 6px; padding: 4px 7px; }"
                                        "QLineEdit:focus { border: 1px solid %4; }")
                             .arg(palette.paper.name(), palette.ink.name(), palette.line.name(),
                                  palette.accent.name()));
    return field;
}

} // namespace

SetupView::SetupView(AppState &state, QWidget *parent)
    : design::OndrelPage(parent)
    , m_state(state)
{
    setObjectName(QStringLiteral("SetupView"));
    // A scroll bar that comes and goes would change the width at which the texts wrap, for example
    // when the password form opens or the message line appears.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHeader(Model::title, Model::subtitle);
    column()->setSpacing(pageSpacing);
    column()->addWidget(makeProgressCard());
    column()->addWidget(makeComponentsCard());
    // The marker numbers are fixed here and in the make functions: 1 for components, 2 for
    // folders, 3 for the admin login, 4 and 5 below. display does not read the number in the
    // model, so a change of order has to be made here and in SetupViewModel::make.
    column()->addWidget(design::card(m_movieFolders = new SetupStepCard(2)));
    column()->addWidget(makeAdminCard());
    column()->addWidget(design::card(m_remoteAccess = new SetupStepCard(4)));
    column()->addWidget(design::card(m_router = new SetupStepCard(5)));
    column()->addWidget(makeMessageLine());
    column()->addSpacing(pageEndSpace);

    // The three handlers look the destination up in m_model at the time of the click, so they
    // follow the latest refresh and not the state at construction.
    connect(m_movieFolders, &SetupStepCard::activated, this,
            [this] { m_state.setSelection(m_model.movieFolders.destination); });
    connect(m_remoteAccess, &SetupStepCard::activated, this,
            [this] { m_state.setSelection(m_model.remoteAccess.destination); });
    connect(m_router, &SetupStepCard::activated, this,
            [this] { m_state.setSelection(m_model.routerForwarding.destination); });

    new StateObserver(state, [this] { refresh(); }, this);
    // refresh uses the widgets without null checks, so it can run only after every make function
    // has set its pointers. This first call fills the texts, which are mostly empty until now.
    refresh();
}

QWidget *SetupView::makeProgressCard()
{
    auto *content = new QWidget;
    auto *row = new QHBoxLayout(content);
    row->setContentsMargins(design::cardMargins());
    row->setSpacing(progressRowSpacing);
    m_progressSymbol = new design::SymbolView(QString(), progressSymbolSize, content);
    row->addWidget(m_progressSymbol, 0, Qt::AlignVCenter);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(progressTextSpacing);
    m_progressHeadline = setup::stepTitle(content);
    m_progressCaption = setup::secondaryText(content);
    texts->addWidget(m_progressHeadline);
    texts->addWidget(m_progressCaption);
    row->addLayout(texts, 1);
    return design::card(content);
}

QWidget *SetupView::makeComponentsCard()
{
    auto *content = new QWidget;
    QVBoxLayout *lines = design::cardColumn(content, cardColumnSpacing);
    auto *stepRow = new QWidget(content);
    QHBoxLayout *row = setup::stepRow(stepRow);
    m_componentsBadge = new SetupBadge(1, stepRow);
    row->addWidget(m_componentsBadge, 0, Qt::AlignTop);

    QVBoxLayout *texts = setup::stepTexts();
    m_componentsDetail = setup::secondaryText(stepRow);
    m_componentsStatus = setup::secondaryCaption(stepRow);
    QLabel *title = setup::stepTitle(stepRow);
    // refresh copies the detail and the completion of this step but not its title. The model holds
    // the same words, so a new wording has to be entered in both places; the admin card works the
    // same way.
    title->setText(QStringLiteral("Prepare Ondrel components"));
    texts->addWidget(title);
    texts->addWidget(m_componentsDetail);
    texts->addWidget(m_componentsStatus);
    row->addLayout(texts, 1);

    m_componentsButton = new OndrelButton(QString(), OndrelButtonKind::primary, stepRow);
    connect(m_componentsButton, &QPushButton::clicked, this, &SetupView::runComponentsAction);
    row->addWidget(m_componentsButton, 0, Qt::AlignTop);
    lines->addWidget(stepRow);
    return design::card(content);
}

QWidget *SetupView::makeAdminCard()
{
    auto *content = new QWidget;
    QVBoxLayout *lines = design::cardColumn(content, cardColumnSpacing);
    auto *stepRow = new QWidget(content);
    QHBoxLayout *row = setup::stepRow(stepRow);
    m_adminBadge = new SetupBadge(3, stepRow);
    row->addWidget(m_adminBadge, 0, Qt::AlignTop);
    QVBoxLayout *texts = setup::stepTexts();
    QLabel *title = setup::stepTitle(stepRow);
    title->setText(QStringLiteral("Create your admin login"));
    m_adminDetail = setup::secondaryText(stepRow);
    texts->addWidget(title);
    texts->addWidget(m_adminDetail);
    row->addLayout(texts, 1);
    lines->addWidget(stepRow);

    // Holds the change link and the password form one above the other. refresh shows exactly one
    // of them, and both are indented by formIndent, the link through alignedLink and the form
    // through its own margin.
    auto *below = new QWidget(content);
    auto *indented = new QVBoxLayout(below);
    indented->setContentsMargins(0, 0, 0, 0);
    indented->setSpacing(0);
    m_changePassword = new BorderlessButton(Model::changePasswordTitle, BorderlessButton::Tone::accent, below);
    connect(m_changePassword, &QPushButton::clicked, this, [this] {
        // The order matters: the flag makes the next model ask for the form, refresh shows it, and
        // only then can the field take the focus, since a hidden widget cannot hold it.
        m_form.showAdminPasswordEditor = true;
        refresh();
        m_password->setFocus(Qt::OtherFocusReason);
    });
    indented->addLayout(setup::alignedLink(m_changePassword, formIndent));
    indented->addWidget(makePasswordForm(below));
    lines->addWidget(below);
    return design::card(content);
}

QWidget *SetupView::makePasswordForm(QWidget *parent)
{
    m_passwordForm = new QWidget(parent);
    auto *form = new QVBoxLayout(m_passwordForm);
    form->setContentsMargins(formIndent, 0, 0, 0);
    form->setSpacing(formSpacing);
    m_password = secureField(Model::passwordPlaceholder, m_passwordForm);
    m_confirmPassword = secureField(Model::confirmPlaceholder, m_passwordForm);
    // Each edit is copied to m_form before refresh, because the model judges the form's copy and
    // not the field. That is how Save turns on or off while typing. refresh does not write to the
    // fields, so this cannot loop.
    connect(m_password, &QLineEdit::textChanged, this, [this](const QString &text) {
        m_form.adminPassword = text;
        refresh();
    });
    connect(m_confirmPassword, &QLineEdit::textChanged, this, [this](const QString &text) {
        m_form.confirmAdminPassword = text;
        refresh();
    });
    form->addWidget(m_password);
    form->addWidget(m_confirmPassword);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(formButtonSpacing);
    m_save = new OndrelButton(QString(), OndrelButtonKind::primary, m_passwordForm);
    m_cancel = new BorderlessButton(Model::cancelTitle, BorderlessButton::Tone::secondary, m_passwordForm);
    connect(m_save, &QPushButton::clicked, this, &SetupView::savePassword);
    connect(m_cancel, &QPushButton::clicked, this, &SetupView::closePasswordEditor);
    // Return in either field saves, as the button would.
    for (QLineEdit *field : {m_password, m_confirmPassword}) {
        connect(field, &QLineEdit::returnPressed, this, [this] {
            // The field emits returnPressed whatever the state of the Save button, so the rule
            // behind the button is checked here too. Without it, Return would send passwords that
            // are too short or do not match.
            if (m_save->isEnabled())
                savePassword();
        });
    }
    buttons->addWidget(m_save, 0, Qt::AlignVCenter);
    buttons->addWidget(m_cancel, 0, Qt::AlignVCenter);
    buttons->addStretch(1);
    form->addLayout(buttons);
    return m_passwordForm;
}

QWidget *SetupView::makeMessageLine()
{
    m_message = new QWidget(columnWidget());
    auto *row = new QHBoxLayout(m_message);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(messageSpacing);
    const QFont font = platform::font(TextStyle::body, FontDesign::rounded);
    // The symbol is as tall as one line of the text, so with both aligned at the top it stays
    // beside the first line when a message wraps.
    m_messageSymbol = new design::SymbolView(QString(), QFontMetrics(font).height(), m_message);
    row->addWidget(m_messageSymbol, 0, Qt::AlignTop);
    m_messageText = design::makeLabel(QString(), font, QColor(), m_message);
    m_messageText->setWordWrap(true);
    m_messageText->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // As in wrappingLabel, the width hint is ignored so that a long message wraps and does not
    // widen the page.
    m_messageText->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    row->addWidget(m_messageText, 1);
    return m_message;
}

void SetupView::runComponentsAction()
{
    // Follows the model of the last refresh, which also set the button's title, so a click does
    // what the button says: a recheck when the components are ready, an installation otherwise.
    if (m_model.componentsAction == Model::ComponentsAction::recheck)
        m_state.refreshComponentStatus();
    else
        m_state.installRequiredComponents(false);
}

void SetupView::savePassword()
{
    // This call has to come before the editor closes: clearing the fields also empties m_form
    // through textChanged, and two empty passwords would be passed on.
    m_state.setAdminPassword(m_form.adminPassword, m_form.confirmAdminPassword);
    // The fields empty at once; the backend's reply arrives on the message line.
    closePasswordEditor();
}

void SetupView::closePasswordEditor()
{
    // The flag goes first because each clear of a filled field runs refresh at once through
    // textChanged, and that refresh should already see the editor as closed.
    m_form.showAdminPasswordEditor = false;
    m_password->clear();
    m_confirmPassword->clear();
    // Clearing an empty field emits no textChanged, so cancelling an untouched form would leave it
    // open without this call. While no administrator password is configured the form stays visible
    // and is merely emptied.
    refresh();
}

void SetupView::showEvent(QShowEvent *event)
{
    design::OndrelPage::showEvent(event);
    // Spontaneous events come from the window system, for example when a minimised window is
    // restored. Only a show caused by the application itself, such as switching to this page, asks
    // for the remote status again.
    if (!event->spontaneous())
        m_state.refreshRemoteStatus();
}

void SetupView::refresh()
{
    // The model is replaced as a whole and kept as a member, since the click handlers read the
    // destinations and the components action from it later.
    m_model = Model::make(m_state, m_form);
    const Model &model = m_model;

    m_progressSymbol->setSymbol(model.progressSymbol);
    m_progressSymbol->setColor(roleColor(model.progressSymbolColor));
    m_progressHeadline->setText(model.progressHeadline);
    m_progressCaption->setText(model.progressCaption);

    m_componentsBadge->setComplete(model.components.complete);
    m_componentsDetail->setText(model.components.detail);
    m_componentsStatus->setText(model.componentsStatusText);
    m_componentsButton->setText(model.componentsButtonTitle);
    m_componentsButton->setEnabled(model.componentsButtonEnabled);
    m_componentsButton->updateGeometry();

    m_movieFolders->display(model.movieFolders);

    m_adminBadge->setComplete(model.adminLogin.complete);
    m_adminDetail->setText(model.adminLogin.detail);
    // A focused control that hides or turns off hands the focus on as Tab would, which rings the
    // next step's link; the focus goes to the change link instead, or nowhere.
    QWidget *focused = QApplication::focusWidget();
    // Worked out before any widget is hidden or disabled, because Qt moves the focus at that
    // moment and the old holder would be lost. It is true when the focus is inside a form about to
    // hide, or on a Save button about to turn off. Typing a character that makes the passwords
    // differ also disables Save, but the focus is then in a field and stays there.
    const bool formLosesFocus = focused && m_passwordForm->isAncestorOf(focused)
        && (model.showsChangePasswordLink || (focused == m_save && !model.saveButtonEnabled));
    if (formLosesFocus)
        focused->clearFocus();
    m_changePassword->setVisible(model.showsChangePasswordLink);
    m_passwordForm->setVisible(!model.showsChangePasswordLink);
    m_save->setText(model.saveButtonTitle);
    m_save->setEnabled(model.saveButtonEnabled);
    // The link can take the focus only now that it is visible. If the form stays open and only
    // Save was turned off, nothing takes the focus.
    if (formLosesFocus && model.showsChangePasswordLink)
        m_changePassword->setFocus(Qt::OtherFocusReason);
    m_save->updateGeometry();
    m_cancel->setVisible(model.showsCancelButton);

    m_remoteAccess->display(model.remoteAccess);
    m_router->display(model.routerForwarding);

    // Without a message the line is hidden and keeps its old text and colour, which are replaced
    // before it is shown with a new one.
    m_message->setVisible(model.message.has_value());
    if (model.message) {
        // Green and orange text on paper, deepened just enough to read.
        const QColor color = design::legibleMark(roleColor(model.message->color), OndrelPalette::current().paper,
                                                 messageTextContrast);
        m_messageSymbol->setSymbol(model.message->symbol);
        m_messageSymbol->setColor(color);
        m_messageText->setText(model.message->text);
        design::setTextColor(m_messageText, color);
    }
    noteMessage(m_message, model.message ? model.message->text : QString());
}

} // namespace ondrel
