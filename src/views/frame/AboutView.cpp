/*
 * Builds the fixed-size About dialog: a textured background, a card centred on it and the card's
 * contents in one column. Everything visible hangs under m_content, so applyLook can delete that
 * one widget and call build again to take on another palette. The dialog and its outer layout
 * survive this, so the sheet stays open meanwhile.
 */
#include "AboutView.h"

#include "design/OndrelButton.h"
#include "design/OndrelPalette.h"
#include "design/OndrelSurface.h"
#include "design/OndrelText.h"
#include "design/VeskEmblem.h"
#include "design/VeskWoodBackground.h"
#include "platform/Typography.h"

#include <QVBoxLayout>

namespace ondrel {

using design::OndrelPalette;
using platform::FontDesign;
using platform::TextStyle;

namespace {
// The card is 50 smaller than the sheet in both directions, which leaves 25 of background on each
// side.
constexpr QSize sheetSize(410, 320);
constexpr QSize cardSize(360, 270);
} // namespace

AboutView::AboutView(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("AboutView"));
    setWindowTitle(QStringLiteral("About Ondrel"));
    setWindowModality(Qt::WindowModal);
    setFixedSize(sheetSize);
    // Has to exist before build, which adds the background through layout().
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    build();
}

void AboutView::applyLook()
{
    // Deletes at once, taking the Done button and all other children along and dropping the item
    // from the outer layout. It must therefore not run from a signal handler of a widget inside
    // m_content.
    delete m_content;
    build();
}

void AboutView::build()
{
    const OndrelPalette &palette = OndrelPalette::current();
    // Set on the dialog so that the children created below inherit the palette and font. Both are
    // set again on each build because the theme may have changed.
    setPalette(palette.widgetPalette());
    setFont(platform::font(TextStyle::body, FontDesign::rounded));

    auto *background = new design::VeskWoodBackground(this);
    m_content = background;
    auto *centre = new QVBoxLayout(background);
    centre->setContentsMargins(0, 0, 0, 0);

    auto *card = new design::OndrelPanel(22, 18, 8, background);
    card->setShadowOpacity(0.1, 0.1);
    card->setFixedSize(cardSize);
    centre->addWidget(card, 0, Qt::AlignCenter);

    auto *column = new QVBoxLayout(card);
    // Padded by 30 on every side; when the column is taller than that leaves, it stays centred
    // and takes some of the padding above and below.
    column->setContentsMargins(30, 0, 30, 0);
    column->setSpacing(13);
    // Together with the equal stretch at the end, this centres the column vertically in the card.
    column->addStretch(1);
    // The emblem's colours are derived from the current paper colour, so they have to be worked
    // out anew for each palette.
    auto *emblem = new design::VeskEmblem(62, design::EmblemColors().legibleOn(palette.paper), card);
    emblem->setFixedSize(62, 62);
    column->addWidget(emblem, 0, Qt::AlignHCenter);
    column->addWidget(design::makeLabel(QStringLiteral("Ondrel"), platform::systemFont(30, QFont::Medium, FontDesign::rounded),
                                        QColor(), card),
                      0, Qt::AlignHCenter);
    column->addWidget(design::makeLabel(QStringLiteral("Your personal movie library, anywhere."),
                                        platform::font(TextStyle::body, FontDesign::rounded),
                                        palette.text().secondary, card),
                      0, Qt::AlignHCenter);
    column->addWidget(design::makeLabel(QStringLiteral("Vesk personal media server"),
                                        platform::font(TextStyle::caption, FontDesign::rounded),
                                        palette.text().tertiary, card),
                      0, Qt::AlignHCenter);
    column->addSpacing(8);
    auto *done = new design::OndrelButton(QStringLiteral("Done"), design::OndrelButtonKind::primary, card);
    done->setDefault(true);
    done->setAutoDefault(true);
    // accept ends the dialog and emits finished, the signal ContentView uses to reset the state's
    // showAbout flag.
    connect(done, &QAbstractButton::clicked, this, &QDialog::accept);
    column->addWidget(done, 0, Qt::AlignHCenter);
    column->addStretch(1);

    layout()->addWidget(background);
    // On a rebuild the old button took the focus with it when it was deleted, so the new one has
    // to ask for it again.
    done->setFocus();
}

} // namespace ondrel
