/*
 * Builds a step's card once with empty texts and fills it later: display copies one LinkStep into
 * the badge, the labels and the link, and can run again whenever the model is rebuilt. The card
 * does not use the destination in that LinkStep; it passes a click on as activated, and the owner
 * decides where to go.
 */
#include "SetupStepCard.h"

#include "SetupBadge.h"
#include "SetupStepParts.h"
#include "design/BorderlessButton.h"
#include "design/ScreenKit.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace ondrel {

SetupStepCard::SetupStepCard(int number, QWidget *parent)
    : QWidget(parent)
{
    setMinimumHeight(minimumCardHeight);
    auto *lines = new QVBoxLayout(this);
    lines->setContentsMargins(design::cardMargins());
    lines->setSpacing(setup::stepTextSpacing);
    lines->setAlignment(Qt::AlignTop);

    auto *heading = new QWidget(this);
    QHBoxLayout *row = setup::stepRow(heading);
    m_badge = new SetupBadge(number, heading);
    row->addWidget(m_badge, 0, Qt::AlignTop);
    QVBoxLayout *texts = setup::stepTexts();
    m_title = setup::stepTitle(heading);
    m_detail = setup::secondaryText(heading);
    texts->addWidget(m_title);
    texts->addWidget(m_detail);
    row->addLayout(texts, 1);
    lines->addWidget(heading);

    // The link sits under the texts, past the marker, where its title lines up with them.
    m_link = new design::BorderlessButton(QString(), design::BorderlessButton::Tone::accent, this);
    // The indent is 34 + 16 = 50, the marker plus the gap after it. SetupView.cpp repeats that sum
    // as formIndent, so a new diameter or row spacing has to be carried over there.
    lines->addLayout(setup::alignedLink(m_link, SetupBadge::diameter + setup::stepRowSpacing));
    connect(m_link, &QPushButton::clicked, this, &SetupStepCard::activated);
}

void SetupStepCard::display(const SetupViewModel::LinkStep &step)
{
    m_badge->setComplete(step.step.complete);
    m_title->setText(step.step.title);
    m_detail->setText(step.step.detail);
    m_link->setText(step.buttonTitle);
    // The title changes width between "Open" and "Review".
    m_link->updateGeometry();
}

} // namespace ondrel
