#pragma once

#include "models/AppState.h"
#include "views/frame/ContentView.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QMainWindow>
#include <QPair>
#include <QtTest>

#include <memory>

namespace ondrel::test {

// One theme colour: its name and its light and dark values.
struct ThemeColour {
    QString name;
    QString light;
    QString dark;
};

// A theme as the theme editor exports it, without its file around it.
inline QJsonObject themeObject(const QString &id, const QString &name, const QString &base,
                               const QList<ThemeColour> &colours, const QString &texture = {})
{
    QJsonObject theme{{"id", id}, {"name", name}, {"base", base}};
    if (!texture.isEmpty())
        theme.insert(QStringLiteral("backgroundTexture"), texture);
    for (const ThemeColour &colour : colours)
        theme.insert(colour.name, QJsonObject{{"light", colour.light}, {"dark", colour.dark}});
    return theme;
}

// A theme library file holding the one theme.
inline QByteArray themeLibraryFile(const QJsonObject &theme)
{
    return QJsonDocument(QJsonObject{{"version", 1}, {"themes", QJsonArray{theme}}}).toJson();
}

// A blue-grey theme with a dark paper, unlike the built-in look.
inline QJsonObject harbourTheme(const QString &texture = {})
{
    return themeObject(QStringLiteral("harbour"), QStringLiteral("Harbour"), QStringLiteral("#2e86c1"),
                       {{"wood", "#c9d6df", "#1b2631"},
                        {"grain", "#34495e", "#aab7c4"},
                        {"paper", "#f4f8fb", "#22303c"},
                        {"accent", "#2e86c1", "#5dade2"},
                        {"secondary", "#5d6d7e", "#9fb3c8"},
                        {"grid", "#d6dbdf", "#2c3e50"},
                        {"line", "#aebfcd", "#3d5366"},
                        {"strongLine", "#85929e", "#5d6d7e"},
                        {"highlight", "#d4e6f1", "#1f3a52"},
                        {"ink", "#1b2631", "#e8eef3"}},
                       texture);
}

// The window content on a plain main window of 1100 × 720, shown and exposed.
inline void showContent(AppState &state, std::unique_ptr<QMainWindow> &window, ContentView *&content)
{
    window = std::make_unique<QMainWindow>();
    window->resize(1100, 720);
    content = new ContentView(state, window.get());
    window->setCentralWidget(content);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
}

} // namespace ondrel::test
