/*
 * Runs the Users screen as a loop: typing, a click or a state change alters m_form or m_state,
 * then refresh() builds a new view model from both and pushes it into the widgets. Actions that
 * change the form in code also call showFormInFields(), which writes the values back to the line
 * edits; their textChanged signal returns through bind() and stores the same value, so the loop
 * settles. The save and add actions check m_model, which is as recent as the last refresh().
 * Deleting a viewer goes through a dialog, with the account kept in m_form until the answer
 * arrives.
 */
#include "UsersView.h"

#include "ManageMenuButton.h"
#include "UsersCardParts.h"
#include "UsersViewerRow.h"
#include "design/BorderlessSymbolButton.h"
#include "design/OndrelButton.h"
#include "design/OndrelPalette.h"
#include "design/OndrelText.h"
#include "design/RoundedField.h"
#include "design/SheetScrim.h"
#include "design/ToggleRow.h"
#include "models/AppState.h"
#include "views/StateObserver.h"

#include <QAction>
#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>

namespace ondrel {

using design::OndrelButton;
using design::OndrelButtonKind;
using design::OndrelPalette;
using Model = UsersViewModel;
using platform::TextStyle;
using namespace users;

namespace {

constexpr int dialogTextWidth = 300;

// Emptying a field with setText() also forgets its undo history, so a sent password cannot be
// brought back into the field.
void empty(QLineEdit *field)
{
    if (!field->text().isEmpty())
        field->setText(QString());
}

} // namespace

UsersView::UsersView(AppState &state, QWidget *parent)
    : design::OndrelPage(parent)
    , m_state(state)
{
    setObjectName(QStringLiteral("UsersView"));
    setHeader(Model::title, Model::subtitle);
    column()->addWidget(makeAdminCard());
    column()->addWidget(makeViewersCard());
    column()->addWidget(makeAddViewerCard());
    column()->addWidget(makeResetCard());

    m_message = design::messageText(textFont(TextStyle::caption), secondaryText(), columnWidget());
    column()->addWidget(m_message);

    // The cards and the message label have to exist by now, since refresh() writes to them without
    // null checks.
    new StateObserver(state, [this] { refresh(); }, this);
    refresh();
}

UsersView::~UsersView()
{
    // The confirmation belongs to the window; it must not outlive the screen it answers to.
    if (m_deleteDialog) {
        // The connection is cut first, so that nothing the deletion sets off can call
        // deletionAnswered() on a half-destroyed screen. A dialog that already deleted itself
        // reads as null through the QPointer and is skipped.
        m_deleteDialog->disconnect(this);
        delete m_deleteDialog;
    }
}

QWidget *UsersView::makeAdminCard()
{
    m_admin = new UsersAdminCard;
    connect(m_admin->passwordEditorAction(), &QAction::triggered, this, &UsersView::toggleAdminPasswordEditor);
    // The authentication system knows the administrator by the reserved name alone.
    connect(m_admin->clearProgressAction(), &QAction::triggered, this,
            [this] { m_state.clearViewerProgress(Model::reservedAdminUsername); });
    connect(m_admin->signOutAction(), &QAction::triggered, this,
            [this] { m_state.signOutViewerEverywhere(Model::reservedAdminUsername); });
    bind(m_admin->passwordField(), &Model::Form::adminPassword);
    bind(m_admin->confirmPasswordField(), &Model::Form::confirmAdminPassword);
    connect(m_admin->saveButton(), &QPushButton::clicked, this, &UsersView::saveAdminPassword);
    return design::card(m_admin);
}

QWidget *UsersView::makeViewersCard()
{
    m_viewers = new UsersViewersCard;
    connect(m_viewers, &UsersViewersCard::resetPasswordChosen, this, &UsersView::beginReset);
    // Clearing progress and signing out go straight to the state; resetting and deleting pass
    // through m_form first, because they still need a password or an answer.
    connect(m_viewers, &UsersViewersCard::clearProgressChosen, this,
            [this](const QString &username) { m_state.clearViewerProgress(username); });
    connect(m_viewers, &UsersViewersCard::signOutChosen, this,
            [this](const QString &username) { m_state.signOutViewerEverywhere(username); });
    connect(m_viewers, &UsersViewersCard::deleteChosen, this, &UsersView::askToDelete);
    return design::card(m_viewers);
}

QWidget *UsersView::makeAddViewerCard()
{
    auto *content = new QWidget;
    QVBoxLayout *lines = design::cardColumn(content, cardSpacing);
    lines->addWidget(design::headline(Model::addCardTitle, content));
    lines->addWidget(design::caption(Model::addCardCaption, content));

    QHBoxLayout *fields = design::row(formRowSpacing);
    m_viewerUsername = bind(design::roundedField(Model::usernamePlaceholder, content), &Model::Form::viewerUsername);
    m_viewerPassword = bind(design::secureField(Model::viewerPasswordPlaceholder, content), &Model::Form::viewerPassword);
    m_addUser = new OndrelButton(Model::addUserTitle, OndrelButtonKind::primary, content);
    connect(m_addUser, &QPushButton::clicked, this, &UsersView::addViewer);
    fields->addWidget(m_viewerUsername, 1);
    fields->addWidget(m_viewerPassword, 1);
    fields->addWidget(m_addUser);
    lines->addLayout(fields);

    m_readOnly = new design::ToggleRow(Model::readOnlyLabel, content);
    // The toggle does for a bool what bind() does for the text fields: store the value in the
    // form, then redraw.
    connect(m_readOnly, &design::ToggleRow::clicked, this, [this](bool checked) {
        m_form.newViewerReadOnly = checked;
        refresh();
    });
    lines->addWidget(m_readOnly);
    lines->addWidget(design::caption(Model::guestExplanation, content));
    return design::card(content);
}

QWidget *UsersView::makeResetCard()
{
    auto *content = new QWidget;
    QVBoxLayout *lines = design::cardColumn(content, cardSpacing);
    lines->addWidget(design::headline(Model::resetCardTitle, content));
    m_resetCaption = design::caption(QString(), content);
    m_resetCaption->setTextFormat(Qt::PlainText);
    lines->addWidget(m_resetCaption);

    QHBoxLayout *fields = design::row(formRowSpacing);
    m_resetPassword = bind(design::secureField(Model::newPasswordPlaceholder, content), &Model::Form::resetPassword);
    m_saveReset = new OndrelButton(Model::savePasswordTitle, OndrelButtonKind::primary, content);
    m_cancelReset = new OndrelButton(Model::cancelTitle, OndrelButtonKind::secondary, content);
    connect(m_saveReset, &QPushButton::clicked, this, &UsersView::saveReset);
    connect(m_cancelReset, &QPushButton::clicked, this, &UsersView::cancelReset);
    fields->addWidget(m_resetPassword, 1);
    fields->addWidget(m_saveReset);
    fields->addWidget(m_cancelReset);
    lines->addLayout(fields);
    // The outer card is kept, not its content, so that hiding it takes the frame away as well.
    m_resetCard = design::card(content);
    return m_resetCard;
}

// What is typed goes straight into the form, which decides what the buttons allow.
QLineEdit *UsersView::bind(QLineEdit *field, QString UsersViewModel::Form::*value)
{
    // The pointer to member lets one handler serve each text field: bound to &Form::resetPassword,
    // typing "abc" puts "abc" into m_form.resetPassword. setText() emits textChanged too, so
    // values written by showFormInFields() also pass through here.
    connect(field, &QLineEdit::textChanged, this, [this, value](const QString &text) {
        m_form.*value = text;
        refresh();
    });
    return field;
}

void UsersView::toggleAdminPasswordEditor()
{
    m_form.toggleAdminPasswordEditor();
    // Opening and closing both clear the two passwords in the form, so the fields are emptied in
    // either case.
    showFormInFields();
    refresh();
    // refresh() has made the editor visible by now, so the field can take the focus at once.
    if (m_form.showAdminPasswordEditor)
        m_admin->passwordField()->setFocus(Qt::OtherFocusReason);
}

void UsersView::saveAdminPassword()
{
    // Each edit refreshes the model, so this flag matches the two values about to be sent.
    if (!m_model.adminSaveEnabled)
        return;
    m_state.setAdminPassword(m_form.adminPassword, m_form.confirmAdminPassword);
    // Closed and emptied at once; the outcome arrives later under the card.
    keepFocusNear(m_admin->manageButton());
    // This clears the passwords and marks the editor closed, so it must follow both the send,
    // which reads them, and the focus move, which needs the editor still open.
    m_form.adminPasswordSent();
    showFormInFields();
    refresh();
}

void UsersView::addViewer()
{
    if (!m_model.addUserEnabled)
        return;
    // The name goes as typed: the backend trims it and answers with the name it stored.
    m_state.addViewer(m_form.viewerUsername, m_form.viewerPassword, m_form.newViewerReadOnly);
    // The form is emptied as soon as the request is made, whatever the answer turns out to be.
    m_form.viewerAdded();
    showFormInFields();
    refresh();
}

void UsersView::beginReset(const QString &username)
{
    // A reset already under way for another viewer is replaced and its half-typed password
    // dropped.
    m_form.beginReset(username);
    showFormInFields();
    refresh();
    m_resetPassword->setFocus(Qt::OtherFocusReason);
    // The card opens at the foot of the page, often below the window: brought into view once
    // the page has been laid out again, so that the choice visibly did something.
    QTimer::singleShot(0, this, [this] {
        // The card may have been closed again before the timer fires, for instance by Cancel. With
        // this as its context, the timer does nothing once the screen is gone.
        if (m_resetCard->isVisible())
            ensureWidgetVisible(m_resetCard);
    });
}

void UsersView::saveReset()
{
    // The username is checked separately because resetSaveEnabled looks at the password's length
    // alone; without the check the dereference below could hit an empty optional.
    if (!m_form.resetViewerUsername || !m_model.resetSaveEnabled)
        return;
    m_state.resetViewerPassword(*m_form.resetViewerUsername, m_form.resetPassword);
    // Then closed and emptied, as Cancel does.
    cancelReset();
}

void UsersView::cancelReset()
{
    // The row is looked up before endReset(), which forgets the username that the search compares
    // with.
    keepFocusNear(resetViewerManageButton());
    m_form.endReset();
    showFormInFields();
    refresh();
}

// A form that closes under the focus would pass it to the next control of the page, which
// scrolls the page away from where the owner was working.
void UsersView::keepFocusNear(QWidget *control)
{
    // Focus moves only when it lies inside one of the two closing forms; anywhere else it stays
    // put. A null control, as when the viewer's row has gone, changes nothing.
    QWidget *focused = QApplication::focusWidget();
    if (control && focused && (m_admin->editor()->isAncestorOf(focused) || m_resetCard->isAncestorOf(focused)))
        control->setFocus(Qt::OtherFocusReason);
}

ManageMenuButton *UsersView::resetViewerManageButton() const
{
    for (UsersViewerRow *shown : m_viewers->rows()) {
        // An empty optional equals no username, so without a reset under way the search ends in
        // null.
        if (shown->username() == m_form.resetViewerUsername)
            return shown->manageButton();
    }
    return nullptr;
}

void UsersView::askToDelete(const QString &username)
{
    // A second question would replace the pending account under the open dialog, whose answer
    // would then remove the wrong viewer.
    if (m_deleteDialog)
        return;
    // If the name is no longer in the list, this stand-alone record is used; the question needs
    // just the username.
    ViewerAccount account{username, false};
    for (const ViewerAccount &shown : m_state.viewerAccounts()) {
        if (shown.username == username)
            account = shown;
    }
    m_form.askToDelete(account);
    refresh();
    if (!m_model.deleteConfirmation)
        return;
    // The reference points into m_model, which the next refresh() overwrites. Its texts are
    // therefore handed over here, and the lambda below does not capture it.
    const Model::DeleteConfirmation &confirmation = *m_model.deleteConfirmation;

    const OndrelPalette &palette = OndrelPalette::current();
    auto *dialog = new QMessageBox(window());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setPalette(palette.widgetPalette());
    dialog->setFont(textFont(TextStyle::body));
    dialog->setWindowTitle(Model::deleteDialogTitle);
    dialog->setTextFormat(Qt::PlainText);
    dialog->setText(Model::deleteDialogTitle);
    dialog->setInformativeText(confirmation.message);
    // The question stands out over its explanation, which wraps at a readable width.
    dialog->setStyleSheet(QStringLiteral("QLabel#qt_msgbox_label { font-weight: 600; }"
                                         "QLabel#qt_msgbox_informativelabel { min-width: %1px; }")
                              .arg(dialogTextWidth));
    // Drawn like the row's own "Delete", so the destructive choice reads the same in both places.
    auto *remove = new design::BorderlessSymbolButton(Model::deleteSymbol, confirmation.deleteButtonTitle,
                                                      design::BorderlessSymbolButton::Role::destructive);
    auto *cancel = new OndrelButton(Model::cancelTitle, OndrelButtonKind::secondary);
    // The message box takes ownership of both buttons, which were created without a parent.
    dialog->addButton(remove, QMessageBox::DestructiveRole);
    dialog->addButton(cancel, QMessageBox::RejectRole);
    // Return does not delete: removing an account is chosen on purpose.
    dialog->setDefaultButton(cancel);
    // Escape and closing the dialog's window then count as Cancel, so the account is kept unless
    // the delete button itself is pressed.
    dialog->setEscapeButton(cancel);
    // For buttons added this way finished() carries an opaque code, so the clicked button is
    // compared instead. The dialog still exists at this point, as closing only schedules its
    // deletion.
    connect(dialog, &QDialog::finished, this,
            [this, dialog, remove] { deletionAnswered(dialog->clickedButton() == remove); });
    m_deleteDialog = dialog;
    design::presentAsSheet(dialog);
    // open() returns at once; the answer arrives later in deletionAnswered(), and until then the
    // pending account waits in m_form.
    dialog->open();
}

void UsersView::deletionAnswered(bool confirmed)
{
    if (confirmed && m_form.viewerPendingDeletion) {
        // The name is sent first, because deletionConfirmed() clears the pending account it is
        // read from.
        m_state.removeViewer(m_form.viewerPendingDeletion->username);
        m_form.deletionConfirmed();
    } else {
        m_form.deletionDismissed();
    }
    // A confirmed deletion can also end a password reset for the same viewer, so that field may
    // have to be emptied.
    showFormInFields();
    refresh();
}

void UsersView::showFormInFields()
{
    // A field that already shows its value is left alone, since setText() would move the cursor to
    // the end and drop the undo history.
    const auto show = [](QLineEdit *field, const QString &value) {
        if (value.isEmpty())
            empty(field);
        else if (field->text() != value)
            field->setText(value);
    };
    show(m_admin->passwordField(), m_form.adminPassword);
    show(m_admin->confirmPasswordField(), m_form.confirmAdminPassword);
    show(m_viewerUsername, m_form.viewerUsername);
    show(m_viewerPassword, m_form.viewerPassword);
    show(m_resetPassword, m_form.resetPassword);
    m_readOnly->setChecked(m_form.newViewerReadOnly);
}

void UsersView::showEvent(QShowEvent *event)
{
    design::OndrelPage::showEvent(event);
    // Spontaneous show events come from the window system, such as restoring a minimised window;
    // they do not reload the list.
    if (!event->spontaneous())
        m_state.refreshViewerAccounts();
}

void UsersView::refresh()
{
    // The model is replaced before any widget is touched, so the actions' guards and the display
    // rest on the same snapshot.
    m_model = Model::make(m_state, m_form);
    const Model &model = m_model;
    m_admin->display(model);
    m_viewers->display(model);

    m_addUser->setEnabled(model.addUserEnabled);

    m_resetCard->setVisible(model.resetCaption.has_value());
    m_resetCaption->setText(model.resetCaption.value_or(QString()));
    m_saveReset->setEnabled(model.resetSaveEnabled);

    m_message->setVisible(model.message.has_value());
    m_message->setText(model.message.value_or(QString()));
    noteMessage(m_message, model.message.value_or(QString()));
}

} // namespace ondrel
