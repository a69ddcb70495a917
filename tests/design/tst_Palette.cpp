/*
 * Checks how a theme and the light or dark appearance become a palette, and how buttons, cards and
 * text colours are derived from it. Many tests build a palette by value from theme(), faintTheme()
 * or the built-in look and compare its fields; the test of resolve() and activate() looks at the
 * shared palettes instead, by address. Some expected colours are plain numbers, which guard the
 * values, and others are worked out from the palette's own fields, which guards the rules. Two
 * tests activate a palette for the whole process, and both leave the built-in light look behind.
 */
#include "design/Contrast.h"
#include "design/OndrelButton.h"
#include "design/OndrelPalette.h"
#include "design/OndrelSurface.h"
#include "formats/ThemeFiles.h"
#include "models/OndrelThemeStore.h"
#include "platform/SettingsStore.h"
#include "support/TestEnvironment.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>

using namespace ondrel;
using namespace ondrel::design;

namespace {

QColor rgbF(double r, double g, double b, double a = 1.0)
{
    QColor color = QColor::fromRgbF(float(r), float(g), float(b));
    color.setAlphaF(float(a));
    return color;
}

// Equal to within rounding of 8-bit channels.
bool close(const QColor &a, const QColor &b)
{
    // One step of an 8-bit channel is 1/255, about 0.0039, and rounding moves a value by half of
    // that at most. The limit of 0.003 lies in between: 0.44 stored as 112/255 is off by 0.0008
    // and passes, while a colour one whole step away fails.
    return std::abs(a.redF() - b.redF()) < 0.003 && std::abs(a.greenF() - b.greenF()) < 0.003
           && std::abs(a.blueF() - b.blueF()) < 0.003 && std::abs(a.alphaF() - b.alphaF()) < 0.003;
}

// A macro and not a function, so that a failure names the caller's line and expression and,
// through QVERIFY2, returns from the calling test. Inside a helper function it would only leave
// the helper.
#define QCOMPARE_COLOR(actual, expected)                                                                              \
    QVERIFY2(close(actual, expected), qPrintable(QStringLiteral("%1 is %2, expected %3")                             \
                                                     .arg(#actual, (actual).name(QColor::HexArgb),                    \
                                                          (expected).name(QColor::HexArgb))))

// A theme whose light colours are #1xxxxx-ish and dark ones #2xxxxx-ish, with changes.
VeskThemeDefinition theme(const QHash<QString, QString> &changes = {})
{
    QJsonObject object{{"id", "moss"}, {"name", "Moss"}, {"base", "#000000"}};
    int index = 1;
    for (const char *key : {"wood", "grain", "paper", "accent", "secondary", "grid", "line", "strongLine", "highlight", "ink"}) {
        // The key's place in the list becomes the middle pair, written as two decimal digits: wood
        // is 01 and gives #100110 in light and #200120 in dark, ink is 10 and gives #101010 in
        // light. themedColoursFollowTheAppearance counts on this order, so a key added in the
        // middle would shift its numbers.
        const QString hex = QStringLiteral("%1").arg(index++, 2, 10, QLatin1Char('0'));
        object.insert(QLatin1StringView(key),
                      QJsonObject{{"light", QStringLiteral("#10") + hex + QStringLiteral("10")},
                                  {"dark", QStringLiteral("#20") + hex + QStringLiteral("20")}});
    }
    // The changes are set on the decoded definition and not in the JSON, so a malformed colour
    // reaches the palette as written, whatever the reader would make of it. first() relies on the
    // list holding the one theme built above.
    VeskThemeDefinition definition = formats::decodeThemeList(QJsonDocument(QJsonArray{object}).toJson())->first();
    // A key without a branch here, such as grain.light, changes nothing and raises no error, so a
    // test that varies another field needs a branch for it.
    for (auto it = changes.begin(); it != changes.end(); ++it) {
        if (it.key() == "backgroundTexture")
            definition.backgroundTexture = it.value();
        else if (it.key() == "line.dark")
            definition.line.dark = it.value();
        else if (it.key() == "wood.light")
            definition.wood.light = it.value();
        else if (it.key() == "ink.dark")
            definition.ink.dark = it.value();
        else if (it.key() == "highlight.light")
            definition.highlight.light = it.value();
        else if (it.key() == "highlight.dark")
            definition.highlight.dark = it.value();
        else if (it.key() == "paper.light")
            definition.paper.light = it.value();
        else if (it.key() == "paper.dark")
            definition.paper.dark = it.value();
        else if (it.key() == "ink.light")
            definition.ink.light = it.value();
        else if (it.key() == "secondary.light")
            definition.secondary.light = it.value();
        else if (it.key() == "secondary.dark")
            definition.secondary.dark = it.value();
        else if (it.key() == "accent.light")
            definition.accent.light = it.value();
        else if (it.key() == "accent.dark")
            definition.accent.dark = it.value();
    }
    return definition;
}

// An imported theme whose text colours are too faint for its papers: pale grey ink and
// secondary text on light paper, dim ones on dark paper, and a pale accent.
VeskThemeDefinition faintTheme()
{
    // The light ink stands at about 3:1 on its paper and the dark ink at about 2:1, both below the
    // 4.5:1 that textIsLegibleOnWhatItStandsOn asks of the colours finally drawn. Fields not named
    // here keep the colours of theme().
    return theme({{"paper.light", "#f6f1e4"}, {"paper.dark", "#2b2b2b"},
                  {"ink.light", "#8c8c8c"},   {"ink.dark", "#5a5a5a"},
                  {"secondary.light", "#b4ada0"}, {"secondary.dark", "#4a4a4a"},
                  {"accent.light", "#9fd4c0"}, {"accent.dark", "#1f3b33"},
                  {"highlight.light", "#c9c2b0"}, {"highlight.dark", "#505050"}});
}

} // namespace

class TestPalette : public QObject {
    Q_OBJECT

private slots:
    void builtInColours_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QColor>("wood");
        QTest::addColumn<QColor>("accent");
        QTest::addColumn<QColor>("ink");
        QTest::addColumn<QColor>("paper");
        QTest::newRow("dark") << true << rgbF(0.14, 0.15, 0.13) << rgbF(0.30, 0.44, 0.41) << rgbF(0.87, 0.91, 0.88)
                              << rgbF(0.15, 0.19, 0.17);
        QTest::newRow("light") << false << rgbF(0.91, 0.87, 0.82) << rgbF(0.30, 0.44, 0.41)
                               << rgbF(0.20, 0.28, 0.25) << rgbF(0.98, 0.97, 0.93);
    }

    void builtInColours()
    {
        QFETCH(bool, dark);
        QFETCH(QColor, wood);
        QFETCH(QColor, accent);
        QFETCH(QColor, ink);
        QFETCH(QColor, paper);
        // Without a theme the palette takes the built-in look, the texture name included.
        const OndrelPalette palette = OndrelPalette::make(std::nullopt, dark);
        QCOMPARE_COLOR(palette.wood, wood);
        QCOMPARE_COLOR(palette.accent, accent);
        QCOMPARE_COLOR(palette.ink, ink);
        QCOMPARE_COLOR(palette.paper, paper);
        QCOMPARE(palette.backgroundTexture, QStringLiteral("wood"));
        QCOMPARE(palette.dark, dark);
    }

    void themedColoursFollowTheAppearance_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QString>("prefix");
        QTest::newRow("dark") << true << "#20";
        QTest::newRow("light") << false << "#10";
    }

    void themedColoursFollowTheAppearance()
    {
        QFETCH(bool, dark);
        QFETCH(QString, prefix);
        const OndrelPalette palette(theme(), dark);
        // Runs in step with numbers below, which gives each field's place among the keys of
        // theme(); a field moved in one array must be moved in the other.
        const QColor fields[] = {palette.wood,      palette.grain, palette.paper,     palette.accent,
                                 palette.secondary, palette.line,  palette.highlight, palette.ink};
        const int numbers[] = {1, 2, 3, 4, 5, 7, 9, 10}; // grid and strongLine are not used
        for (int i = 0; i < 8; ++i) {
            // prefix.mid(1) drops the hash, so the dark line colour is put together from #20, 07
            // and 20 as #200720.
            const QString expected = prefix + QStringLiteral("%1").arg(numbers[i], 2, 10, QLatin1Char('0')) + prefix.mid(1);
            QCOMPARE(fields[i].name(), expected);
        }
    }

    void fallbacksArePerField_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QColor>("expected");
        // A colour that cannot be read is replaced by one from the platform's set for the same
        // appearance. The rows also show how narrow this is: the other appearance and the other
        // fields keep the theme's colours.
        const SemanticColors &darkPlatform = SemanticColors::forScheme(true);
        const SemanticColors &lightPlatform = SemanticColors::forScheme(false);
        QTest::newRow("line, dark, not hexadecimal")
            << "line.dark" << "#GGGGGG" << true << "line" << darkPlatform.gray;
        // The broken value sits in the dark half, and the light palette is built from the light
        // one, so the 07 of theme() remains.
        QTest::newRow("line, light keeps its own") << "line.dark" << "#GGGGGG" << false << "line" << QColor("#100710");
        QTest::newRow("wood, light, too short") << "wood.light" << "#12345" << false << "wood" << lightPlatform.brown;
        QTest::newRow("ink, dark, empty") << "ink.dark" << "" << true << "ink" << darkPlatform.label;
        // Seven digits are refused and not cut to six. The fallback for the highlight is
        // translucent, unlike the other fallbacks in this table.
        QTest::newRow("highlight, light, too long")
            << "highlight.light" << "#1234567" << false << "highlight" << withOpacity(lightPlatform.gray, 0.2);
        QTest::newRow("other fields keep their colours")
            << "line.dark" << "#GGGGGG" << true << "paper" << QColor("#200320");
    }

    void fallbacksArePerField()
    {
        QFETCH(QString, change);
        QFETCH(QString, value);
        QFETCH(bool, dark);
        QFETCH(QString, field);
        QFETCH(QColor, expected);
        const OndrelPalette palette(theme({{change, value}}), dark);
        // Turns the field name of a row into the palette's member. A row for another field needs
        // an entry here, since value() gives an invalid colour for a name it does not find.
        const QHash<QString, QColor> fields{{"line", palette.line},   {"wood", palette.wood},
                                           {"ink", palette.ink},     {"highlight", palette.highlight},
                                           {"paper", palette.paper}};
        QCOMPARE_COLOR(fields.value(field), expected);
    }

    void textureNames_data()
    {
        QTest::addColumn<QString>("texture"); // "-": absent
        QTest::addColumn<QString>("expected");
        QTest::newRow("absent") << "-" << "wood";
        // Only the case is changed. A name is not trimmed, and an empty one stays empty; wood is
        // the answer for an absent name alone.
        QTest::newRow("capitals are lowered") << "WASHI" << "washi";
        QTest::newRow("leading space is kept") << " linen" << " linen";
        QTest::newRow("empty") << "" << "";
        QTest::newRow("plain") << "Plain" << "plain";
    }

    void textureNames()
    {
        QFETCH(QString, texture);
        QFETCH(QString, expected);
        VeskThemeDefinition definition = theme();
        // Absent needs a mark of its own because the empty text is a separate case with a
        // different result. Both appearances must give the same name, as the texture has no light
        // and dark half.
        definition.backgroundTexture = texture == "-" ? std::nullopt : std::optional<QString>(texture);
        QCOMPARE(OndrelPalette(definition, false).backgroundTexture, expected);
        QCOMPARE(OndrelPalette(definition, true).backgroundTexture, expected);
    }

    void veskHex_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected"); // empty: none
        QTest::newRow("plain") << "#1a2b3c" << "#1a2b3c";
        QTest::newRow("no hash") << "1a2b3c" << "#1a2b3c";
        // Hashes drop away at both ends, and exactly six characters must be left; a hash in the
        // middle counts as a wrong character.
        QTest::newRow("two hashes") << "##1a2b3c" << "#1a2b3c";
        QTest::newRow("trailing hash") << "#1a2b3c#" << "#1a2b3c";
        QTest::newRow("upper case") << "#1A2B3C" << "#1a2b3c";
        QTest::newRow("five digits") << "#1a2b3" << "";
        QTest::newRow("eight digits") << "#1a2b3c4d" << "";
        QTest::newRow("hash inside") << "#1a2#3c" << "";
        QTest::newRow("not hexadecimal") << "#GGGGGG" << "";
        QTest::newRow("leading space") << " 1a2b3" << "";
        // The sign is one of the six characters: +1a2b3 leaves five digits, read as 01a2b3, and
        // -00001 is minus one, whose lowest 24 bits are ffffff. A leading space or 0x is refused
        // although it also brings the text to six characters.
        QTest::newRow("plus sign") << "+1a2b3" << "#01a2b3";
        QTest::newRow("minus sign") << "-00001" << "#ffffff";
        QTest::newRow("sign alone") << "+" << "";
        QTest::newRow("prefix 0x") << "0x1a2b" << "";
    }

    void veskHex()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        const std::optional<QColor> colour = design::veskHex(text);
        // When there is no colour this compares a null QString, which equals the empty text in the
        // table.
        QCOMPARE(colour ? colour->name() : QString(), expected);
        if (colour)
            QCOMPARE(colour->alphaF(), 1.0f);
    }

    void palettesAreBuiltOncePerThemeAndAppearance()
    {
        const VeskThemeDefinition moss = theme();
        const OndrelPalette &first = OndrelPalette::resolve(moss, true);
        // Compared by address: the second call must return the very same object, not an equal one.
        // The reference is used again after more palettes have been resolved, so adding entries
        // must not move those already there.
        QCOMPARE(&OndrelPalette::resolve(moss, true), &first);
        QVERIFY(&OndrelPalette::resolve(moss, false) != &first);
        // Keeps the id moss and alters one colour. The lookup therefore has to take the colours
        // into account and not just the id, or an edited theme would go on showing its old
        // palette.
        VeskThemeDefinition changed = moss;
        changed.ink.dark = QStringLiteral("#ffffff");
        QVERIFY(&OndrelPalette::resolve(changed, true) != &first);
        QCOMPARE(OndrelPalette::resolve(changed, true).ink.name(), QStringLiteral("#ffffff"));
        QCOMPARE(&OndrelPalette::resolve(std::nullopt, true), &OndrelPalette::resolve(std::nullopt, true));

        OndrelPalette::activate(moss, true);
        // activate() must hand out the palette that resolve() already built, not a copy of it.
        QCOMPARE(&OndrelPalette::current(), &first);
        OndrelPalette::activate(std::nullopt, false);
        QCOMPARE(OndrelPalette::current(), OndrelPalette(false));
    }

    void anActiveIdNamingNoThemeUsesTheBuiltInLook()
    {
        // Declared before the store, so the directory outlives the object whose file lies in it.
        QTemporaryDir dir;
        platform::SettingsStore settings(dir.filePath(QStringLiteral("s.json")));
        const QByteArray file = QJsonDocument(QJsonObject{{"version", 1},
                                                          {"themes", QJsonArray{formats::encodeTheme(theme())}}})
                                    .toJson();
        OndrelThemeStore::importThemeData(settings, file);
        // Nothing has been selected by hand: after the import alone, activeTheme already yields
        // the theme. Its dark wood is #200120, as wood is the first key in theme().
        QCOMPARE(OndrelPalette::make(OndrelThemeStore::activeTheme(settings), true).wood.name(), QStringLiteral("#200120"));
        // No theme has the id night, so activeTheme must find none and make() takes the built-in
        // dark look.
        OndrelThemeStore::selectTheme(settings, QStringLiteral("night"));
        QCOMPARE(OndrelPalette::make(OndrelThemeStore::activeTheme(settings), true), OndrelPalette(true));
    }

    void buttonStyles_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QColor>("fill");
        QTest::addColumn<QColor>("outline");
        QTest::addColumn<QColor>("text");
        const OndrelPalette light(false);
        const OndrelPalette dark(true);
        // The primary style is tinted with the accent, more strongly in dark (0.30) than in light
        // (0.17), under the same outline. The secondary style uses paper, line and ink at
        // opacities that do not depend on the appearance.
        QTest::newRow("primary, light") << int(OndrelButtonKind::primary) << false << rgbF(0.30, 0.44, 0.41, 0.17)
                                        << rgbF(0.30, 0.44, 0.41, 0.52) << light.ink;
        QTest::newRow("primary, dark") << int(OndrelButtonKind::primary) << true << rgbF(0.30, 0.44, 0.41, 0.30)
                                       << rgbF(0.30, 0.44, 0.41, 0.52) << dark.ink;
        QTest::newRow("secondary, light") << int(OndrelButtonKind::secondary) << false
                                          << withOpacity(light.paper, 0.78) << withOpacity(light.line, 0.68)
                                          << withOpacity(light.ink, 0.92);
        QTest::newRow("secondary, dark") << int(OndrelButtonKind::secondary) << true << withOpacity(dark.paper, 0.78)
                                         << withOpacity(dark.line, 0.68) << withOpacity(dark.ink, 0.92);
    }

    void buttonStyles()
    {
        QFETCH(int, kind);
        QFETCH(bool, dark);
        QFETCH(QColor, fill);
        QFETCH(QColor, outline);
        QFETCH(QColor, text);
        const OndrelButtonStyle style(static_cast<OndrelButtonKind>(kind));
        const OndrelPalette palette(dark);
        QCOMPARE_COLOR(style.fillColor(palette), fill);
        QCOMPARE_COLOR(style.outlineColor(palette), outline);
        // The title colour as the style gives it, before legibility is considered;
        // legibleTextColor is measured against the fill in textIsLegibleOnWhatItStandsOn.
        QCOMPARE_COLOR(style.textColor(palette), text);
        QCOMPARE(style.font().weight(), kind == int(OndrelButtonKind::primary) ? QFont::DemiBold : QFont::Medium);
        QCOMPARE(style.font().pixelSize(), 13);
    }

    void pressingAButtonShrinksAndDimsIt()
    {
        OndrelPalette::activate(std::nullopt, false);
        OndrelButton button(QStringLiteral("Done"), OndrelButtonKind::primary);
        button.resize(200, 36);
        const auto render = [&button] {
            QImage image(200, 36, QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
            // Empty flags draw neither children nor a window background, so the alpha in the image
            // comes from the button's own painting.
            button.render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
            return image;
        };
        const QImage released = render();
        // setDown changes the look without emitting pressed() or clicked(). The picture taken
        // after the release must match the first one pixel for pixel, so the press may leave no
        // trace or running animation.
        button.setDown(true);
        const QImage pressed = render();
        button.setDown(false);
        QCOMPARE(render(), released);

        // The fill at the left edge of the middle row, before and after shrinking by 1.5 points.
        QVERIFY(qAlpha(released.pixel(3, 18)) > 0);
        QVERIFY(qAlpha(pressed.pixel(0, 18)) < qAlpha(released.pixel(0, 18)));
        // The accent fill at 0.17, dimmed to 82 per cent (away from the title).
        const int fill = qAlpha(released.pixel(12, 6));
        // 0.17 of 255 is about 43, and 82 per cent of that about 35; two steps either way allow
        // for rounding.
        QVERIFY(std::abs(fill - qRound(255 * 0.17)) <= 2);
        QVERIFY(std::abs(qAlpha(pressed.pixel(12, 6)) - qRound(fill * 0.82)) <= 2);
    }

    void cards_data()
    {
        QTest::addColumn<bool>("selected");
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QColor>("overlay");
        QTest::addColumn<QColor>("outline");
        QTest::addColumn<double>("outlineWidth");
        QTest::addColumn<double>("shadowOpacity");
        const OndrelPalette light(false);
        const OndrelPalette dark(true);
        // Selection brings the overlay and the wider accent outline. The shadow follows the
        // appearance alone, 0.12 in dark and 0.045 in light, whether the card is selected or not.
        QTest::newRow("selected, dark") << true << true << withOpacity(dark.highlight, 0.36)
                                        << withOpacity(dark.accent, 0.62) << 1.5 << 0.12;
        // QColor(Qt::transparent) is black with alpha 0, and close() compares red, green and blue
        // as well, so an invisible overlay of another colour would not pass.
        QTest::newRow("plain, dark") << false << true << QColor(Qt::transparent) << withOpacity(dark.line, 0.56)
                                     << 0.8 << 0.12;
        QTest::newRow("selected, light") << true << false << withOpacity(light.highlight, 0.55)
                                         << withOpacity(light.accent, 0.62) << 1.5 << 0.045;
        QTest::newRow("plain, light") << false << false << QColor(Qt::transparent) << withOpacity(light.line, 0.56)
                                      << 0.8 << 0.045;
    }

    void cards()
    {
        QFETCH(bool, selected);
        QFETCH(bool, dark);
        QFETCH(QColor, overlay);
        QFETCH(QColor, outline);
        QFETCH(double, outlineWidth);
        QFETCH(double, shadowOpacity);
        const OndrelSurface::Look look = OndrelCard::lookFor(OndrelPalette(dark), selected, 16);
        QCOMPARE_COLOR(look.overlay, overlay);
        QCOMPARE_COLOR(look.outline, outline);
        QCOMPARE(look.outlineWidth, outlineWidth);
        QCOMPARE_COLOR(look.shadowColor, rgbF(0, 0, 0, shadowOpacity));
        QCOMPARE(look.shadowRadius, 6.0);
        QCOMPARE(look.shadowOffset, QPointF(0, 2));
    }

    // Every colour text is drawn in, against what it stands on, reaches 4.5:1: the palette's text
    // colours on the paper, the widgets' text and placeholders, selected text on the accent, and
    // the buttons' titles on their fills, in light, dark and an imported theme too faint to read.
    void textIsLegibleOnWhatItStandsOn_data()
    {
        QTest::addColumn<QColor>("text");
        QTest::addColumn<QColor>("background");
        const QList<std::pair<const char *, OndrelPalette>> palettes{
            {"light", OndrelPalette(false)},
            {"dark", OndrelPalette(true)},
            {"imported light", OndrelPalette(faintTheme(), false)},
            {"imported dark", OndrelPalette(faintTheme(), true)},
        };
        // The rows are taken from the palettes themselves, 16 for each: 8 text roles, 3 widget
        // roles, the selected text and 4 button titles. A colour added to TextColors goes
        // unchecked until it is listed here.
        for (const auto &[look, palette] : palettes) {
            const TextColors &text = palette.text();
            const QList<std::pair<const char *, QColor>> roles{
                {"primary", text.primary},  {"secondary", text.secondary},
                {"tertiary", text.tertiary}, {"theme secondary", text.themeSecondary},
                {"accent", text.accent},    {"green", text.green},
                {"orange", text.orange},    {"red", text.red},
            };
            for (const auto &[role, colour] : roles)
                QTest::addRow("%s: %s on paper", look, role) << colour << palette.paper;
            const QPalette widgets = palette.widgetPalette();
            for (const auto &[role, colourRole] : {std::pair{"window text", QPalette::WindowText},
                                                   std::pair{"field text", QPalette::Text},
                                                   std::pair{"placeholder", QPalette::PlaceholderText}})
                QTest::addRow("%s: widgets' %s on paper", look, role) << widgets.color(colourRole) << palette.paper;
            // Selected text does not stand on the paper, so it is measured against the highlight
            // of the same QPalette.
            QTest::addRow("%s: selected text on the accent", look)
                << widgets.color(QPalette::HighlightedText) << widgets.color(QPalette::Highlight);
            for (const auto kind : {OndrelButtonKind::primary, OndrelButtonKind::secondary}) {
                const OndrelButtonStyle style(kind);
                for (const bool hovered : {false, true}) {
                    // The button fills are translucent, the light primary one at 0.17 for
                    // instance, so the title really stands on the fill laid over the paper.
                    // Hovering may change that fill, so the title colour and the fill are asked
                    // for with the same flag.
                    QTest::addRow("%s: %s button title%s", look, kind == OndrelButtonKind::primary ? "primary" : "secondary",
                                  hovered ? ", hovered" : "")
                        << style.legibleTextColor(palette, hovered)
                        << composite(style.fillColor(palette, hovered), palette.paper);
                }
            }
        }
    }

    void textIsLegibleOnWhatItStandsOn()
    {
        QFETCH(QColor, text);
        QFETCH(QColor, background);
        // The limit is met without any tolerance, unlike the reference ratios in the contrast
        // tests, so a colour that ends at 4.49 fails.
        const qreal ratio = contrastRatio(text, background);
        // The guidelines' level AA for text.
        QVERIFY2(ratio >= 4.5,
                 qPrintable(QStringLiteral("%1 on %2 is %3:1").arg(text.name(QColor::HexArgb), background.name()).arg(ratio)));
    }

    // Text colours that already read well stay as the palette gives them.
    void legibleColoursStayAsTheyAre()
    {
        // The built-in accent stands at about 5.1:1 on the light paper and passes unchanged. On
        // the dark paper it reaches only about 2.5:1 and has to be altered, so the dark half
        // compares just the ink and the secondary colour. rgb() leaves the alpha out of the
        // comparison.
        const OndrelPalette light(false);
        QCOMPARE(light.text().primary.rgb(), light.ink.rgb());
        QCOMPARE(light.text().themeSecondary.rgb(), light.secondary.rgb());
        QCOMPARE(light.text().accent.rgb(), light.accent.rgb());
        const OndrelPalette dark(true);
        QCOMPARE(dark.text().primary.rgb(), dark.ink.rgb());
        QCOMPARE(dark.text().themeSecondary.rgb(), dark.secondary.rgb());
    }
};

ONDREL_TEST_MAIN(TestPalette)
#include "tst_Palette.moc"
