// Library indexes as the backend writes them, for the benchmarks: "library.json" with about 700
// bytes a movie, and metadata overrides for 1 % of the movies.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QString>

namespace ondrel::bench {

constexpr double overrideShare = 0.01;

inline const char *const words[] = {
    "the",    "night",  "river",   "city",    "last",    "summer", "shadow", "house",   "Amélie",  "Straße",
    "café",   "lost",   "garden",  "winter",  "road",    "king",   "queen",  "dream",   "storm",   "silent",
    "blue",   "heart",  "fire",    "island",  "moon",    "star",   "war",    "love",    "secret",  "journey",
    "Ñandú",  "empire", "ghost",   "mirror",  "hunter",  "tide",   "glass",  "winds",   "station", "harbor",
    "Zürich", "north",  "orchard", "letters", "forest",  "sea",    "crown",  "echo",    "paper",   "train",
    "velvet", "dawn",   "copper",  "thief",   "lantern", "valley", "bridge", "kingdom", "desert",  "signal",
};
inline constexpr int wordCount = int(sizeof(words) / sizeof(words[0]));

inline QByteArray randomTitle(QRandomGenerator &random)
{
    QByteArray title;
    const int length = 1 + int(random.bounded(4));
    for (int i = 0; i < length; ++i) {
        QByteArray word = words[random.bounded(wordCount)];
        if (i == 0 || random.bounded(2) == 0)
            word[0] = QChar::toUpper(word[0]);
        if (!title.isEmpty())
            title += ' ';
        title += word;
    }
    if (random.bounded(5) == 0)
        title += ' ' + QByteArray::number(2 + random.bounded(8));
    return title;
}

inline QByteArray track(int index, const char *language, const char *name, const char *codec, const char *codecLabel,
                 const char *channels)
{
    return QByteArray("          {\n")
           + "            \"channels\": \"" + channels + "\",\n"
           + "            \"codec\": \"" + codec + "\",\n"
           + "            \"codecLabel\": \"" + codecLabel + "\",\n"
           + "            \"index\": " + QByteArray::number(index) + ",\n"
           + "            \"label\": \"" + name + " (" + codecLabel + ")\",\n"
           + "            \"language\": \"" + language + "\"\n"
           + "          }";
}

struct GeneratedIndex {
    QString indexPath;
    QString overridesPath;
    qint64 bytes = 0;
    int overrides = 0;
};

// One item as the backend's json.dumps(indent=2, sort_keys=True) writes it.
inline GeneratedIndex generate(const QString &folder, int count)
{
    QRandomGenerator random(20260101u + quint32(count));
    QByteArray index;
    index.reserve(qsizetype(count) * 760);
    index += "{\n  \"items\": {\n";
    QJsonObject overrides;
    QByteArray previousTitle;
    for (int i = 0; i < count; ++i) {
        const QByteArray id = QByteArray::number(quint64(random.generate64()) | (1ull << 63), 16).right(16)
                              + QByteArray::number(quint64(i) | (1ull << 60), 16).right(16);
        // Now and then the same title again, in other letters' case.
        QByteArray title = (i > 0 && random.bounded(100) == 0) ? previousTitle.toUpper() : randomTitle(random);
        previousTitle = title;
        const QByteArray year = QByteArray::number(1930 + random.bounded(95));
        const QByteArray folderName = "/media/films" + QByteArray::number(random.bounded(4));
        const QByteArray filename = title + " (" + year + ").mkv";
        if (i > 0)
            index += ",\n";
        index += "    \"" + id + "\": {\n"
                 + "      \"signature\": {\n"
                 + "        \"mtimeNs\": " + QByteArray::number(1600000000000000000ll + qint64(random.bounded(1 << 30)) * 1000000) + ",\n"
                 + "        \"size\": " + QByteArray::number(300'000'000 + qint64(random.bounded(1 << 30)) * 4) + "\n"
                 + "      },\n"
                 + "      \"video\": {\n"
                 + "        \"audioTracks\": [\n"
                 + (random.bounded(4) == 0 ? track(0, "fre", "French", "ac3", "AC3 Stereo", "stereo")
                                           : track(0, "eng", "English", "aac", "AAC 5.1", "5.1"))
                 + "\n        ],\n"
                 + "        \"duration\": " + QByteArray::number(3600 + random.bounded(5400)) + "." + QByteArray::number(random.bounded(1000)) + ",\n"
                 + "        \"filename\": \"" + filename + "\",\n"
                 + "        \"sourceFolder\": \"" + folderName + "\",\n"
                 + "        \"sourcePath\": \"" + folderName + "/" + title + " (" + year + ")/" + filename + "\",\n"
                 + "        \"title\": \"" + title + "\",\n"
                 + "        \"year\": \"" + year + "\"\n"
                 + "      }\n"
                 + "    }";
        if (i % int(1 / overrideShare) == 0) {
            overrides.insert(QString::fromLatin1(id),
                             QJsonObject{{QStringLiteral("title"), QStringLiteral("Corrected %1").arg(i)},
                                         {QStringLiteral("year"), QString::fromLatin1(year)},
                                         {QStringLiteral("director"), QStringLiteral("Some Director")},
                                         {QStringLiteral("genre"), QStringLiteral("Drama")},
                                         {QStringLiteral("cast"), QStringLiteral("One Actor, Another Actor")},
                                         {QStringLiteral("description"), QStringLiteral("Written by the owner.")}});
        }
    }
    index += "\n  },\n  \"updated\": 1767225600.125,\n  \"version\": 1\n}\n";

    GeneratedIndex generated;
    generated.indexPath = folder + QStringLiteral("/library-%1.json").arg(count);
    generated.overridesPath = folder + QStringLiteral("/metadata-overrides-%1.json").arg(count);
    generated.bytes = index.size();
    generated.overrides = int(overrides.size());
    QFile indexFile(generated.indexPath);
    QFile overridesFile(generated.overridesPath);
    if (!indexFile.open(QIODevice::WriteOnly) || indexFile.write(index) != index.size() || !overridesFile.open(QIODevice::WriteOnly)
        || overridesFile.write(QJsonDocument(overrides).toJson()) < 0) {
        qFatal("Could not write the generated files in %s", qPrintable(folder));
    }
    return generated;
}

} // namespace ondrel::bench
