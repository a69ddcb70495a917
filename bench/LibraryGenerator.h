// Library indexes as the backend writes them, for the benchmarks: "library.json" whose movies carry
// everything the index holds (genre, director, cast and a description besides the file's facts,
// about 1,000 bytes a movie; one title in eight in other scripts or with combining accents), and
// metadata overrides for 1 % of the movies.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QString>

namespace ondrel::bench {

// The share becomes a step in generate(): 1 / 0.01 is 100, so movies 0, 100, 200 and so on get an
// override. It must stay above 0 and at most 1, since a larger share makes the step 0 and the
// remainder there divides by zero.
constexpr double overrideShare = 0.01;

// The word and name tables go into the JSON text as they stand, so an entry must not hold a quote,
// a backslash or a control character.
inline const char *const words[] = {
    "the",    "night",  "river",   "city",    "last",    "summer", "shadow", "house",   "Amélie",  "Straße",
    "café",   "lost",   "garden",  "winter",  "road",    "king",   "queen",  "dream",   "storm",   "silent",
    "blue",   "heart",  "fire",    "island",  "moon",    "star",   "war",    "love",    "secret",  "journey",
    "Ñandú",  "empire", "ghost",   "mirror",  "hunter",  "tide",   "glass",  "winds",   "station", "harbor",
    "Zürich", "north",  "orchard", "letters", "forest",  "sea",    "crown",  "echo",    "paper",   "train",
    "velvet", "dawn",   "copper",  "thief",   "lantern", "valley", "bridge", "kingdom", "desert",  "signal",
};

// Titles in other scripts, and Latin ones whose accents are combining marks (as some file systems
// and taggers write them), so that a search must compose before it compares.
inline const char *const otherWords[] = {
    "東京",    "物語",   "花火",     "千年の",    "雨",       "夜の",      "서울",     "밤",      "바다",
    "Сталкер", "Ночь",   "Зеркало",  "Ζωή",       "Θάλασσα",  "Ame\u0301lie", "Cafe\u0301", "Zu\u0308rich",
    "Ñandu\u0301", "Sa\u0303o", "Ðêm",
};

inline const char *const genres[] = {"Drama",  "Comedy", "Thriller", "Documentary", "Science Fiction",
                                     "Romance", "Western", "Animation", "Horror",     "Film noir"};
inline const char *const givenNames[] = {"Anna",  "Björn", "Chiara",   "Daniel", "Élodie", "Farid",
                                         "Greta", "Hiroshi", "Inés",   "Jonas",  "Kateřina", "Luca",
                                         "Marta", "Nils",  "Øystein", "Paula",  "Rafael", "Søren"};
inline const char *const surnames[] = {"Almeida", "Berger",  "Castillo", "Dubois",    "Eriksson", "Fontaine",
                                       "García",  "Hansen",  "Ivanova",  "Jensen",    "Kowalski", "Lindqvist",
                                       "Moreau",  "Nowak",   "Okafor",   "Peña",      "黒澤",      "Tarkovsky"};

// The array comes by reference, so its type keeps its length and sizeof can count the entries; the
// 60 words give an index from 0 to 59. A plain pointer to the entries would compile too, but count
// as one entry.
template <typename Array>
const char *pick(QRandomGenerator &random, const Array &array)
{
    return array[random.bounded(int(sizeof(array) / sizeof(array[0])))];
}

// Looks at the first byte only. A UTF-8 letter outside ASCII starts with a byte outside a to z, so
// it is left whole; "night" becomes "Night".
inline void capitalise(QByteArray &word)
{
    if (!word.isEmpty() && word[0] >= 'a' && word[0] <= 'z')
        word[0] = char(word[0] - 'a' + 'A');
}

inline QByteArray randomTitle(QRandomGenerator &random)
{
    QByteArray title;
    // Chosen once for the whole title, yet each word of such a title still has one chance in three
    // of coming from the plain list, so scripts mix within a title.
    const bool otherScript = random.bounded(8) == 0;
    const int length = 1 + int(random.bounded(otherScript ? 3 : 4));
    for (int i = 0; i < length; ++i) {
        QByteArray word = otherScript && random.bounded(3) != 0 ? QByteArray(pick(random, otherWords))
                                                                : QByteArray(pick(random, words));
        // The first word takes no draw here. Adding, dropping or moving a draw shifts all later
        // values for the same seed.
        if (i == 0 || random.bounded(2) == 0)
            capitalise(word);
        if (!title.isEmpty())
            title += ' ';
        title += word;
    }
    // One title in five ends in a number from 2 to 9, like a sequel.
    if (random.bounded(5) == 0)
        title += ' ' + QByteArray::number(2 + random.bounded(8));
    return title;
}

inline QByteArray person(QRandomGenerator &random)
{
    // One side must be a QByteArray: pick() returns bare pointers, which + cannot join.
    return QByteArray(pick(random, givenNames)) + ' ' + pick(random, surnames);
}

// Two or three sentences of the words; now and then another film's title in quotes, which the
// index writes escaped.
inline QByteArray randomDescription(QRandomGenerator &random)
{
    QByteArray text;
    const int sentences = 2 + int(random.bounded(2));
    for (int sentence = 0; sentence < sentences; ++sentence) {
        QByteArray said;
        // From 6 to 14 words.
        const int length = 6 + int(random.bounded(9));
        for (int i = 0; i < length; ++i) {
            if (i > 0)
                said += ' ';
            said += pick(random, words);
        }
        // The bytes added are a backslash and a quote, already in JSON's escaped form, because
        // generate() inserts the description without escaping it.
        if (random.bounded(6) == 0)
            said += " in \\\"" + randomTitle(random) + "\\\"";
        // Done on the joined sentence, so only its opening letter changes.
        capitalise(said);
        if (!text.isEmpty())
            text += ' ';
        text += said + '.';
    }
    return text;
}

inline QByteArray track(int index, const char *language, const char *name, const char *codec, const char *codecLabel,
                 const char *channels)
{
    // The indentation and the alphabetical keys match the track's place inside "audioTracks".
    // There is no newline at the end, as the caller adds it before the closing bracket.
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

// One item as the backend's json.dumps(indent=2, sort_keys=True, ensure_ascii=False) writes it.
inline GeneratedIndex generate(const QString &folder, int count)
{
    // Seeded from the count, so a repeated run with the same count measures the same data, while
    // another count gets its own sequence.
    QRandomGenerator random(20260101u + quint32(count));
    QByteArray index;
    // Room for slightly more than the expected bytes a movie, to avoid repeated growth; the cast
    // comes first so that the product is not computed in int.
    index.reserve(qsizetype(count) * 1100);
    index += "{\n  \"items\": {\n";
    QJsonObject overrides;
    QByteArray previousTitle;
    for (int i = 0; i < count; ++i) {
        // The set high bits fix the width at 32 hex digits: the random half starts with 8 to f,
        // and the second half is 1 followed by the position, as in 1000000000000005 for movie 5.
        // That position makes each id unique whatever the random half is.
        const QByteArray id = QByteArray::number(quint64(random.generate64()) | (1ull << 63), 16).right(16)
                              + QByteArray::number(quint64(i) | (1ull << 60), 16).right(16);
        // Now and then the same title again, in other letters' case.
        QByteArray title = (i > 0 && random.bounded(100) == 0) ? QString::fromUtf8(previousTitle).toUpper().toUtf8()
                                                               : randomTitle(random);
        // Stored after a repeat as well, so a repeat that follows a repeat stays in capitals.
        previousTitle = title;
        const QByteArray year = QByteArray::number(1930 + random.bounded(95));
        const QByteArray folderName = "/media/films" + QByteArray::number(random.bounded(4));
        const QByteArray filename = title + " (" + year + ").mkv";
        // Whole milliseconds written as nanoseconds. The draw is widened to 64 bits before the
        // multiplication, which would overflow an int; the size below needs the same.
        const QByteArray mtime = QByteArray::number(1600000000000000000ll + qint64(random.bounded(1 << 30)) * 1000000);
        const QByteArray size = QByteArray::number(300'000'000 + qint64(random.bounded(1 << 30)) * 4);
        const QByteArray audio = random.bounded(4) == 0 ? track(0, "fre", "French", "ac3", "AC3 Stereo", "stereo")
                                                        : track(0, "eng", "English", "aac", "AAC 5.1", "5.1");
        QByteArray cast;
        // Two to four people, separated by commas.
        for (int actor = 2 + int(random.bounded(3)); actor > 0; --actor)
            cast += (cast.isEmpty() ? "" : ", ") + person(random);
        const QByteArray description = randomDescription(random);
        const QByteArray director = person(random);
        // The fraction is not padded: draws of 400 and 7 give 4000.7 seconds.
        const QByteArray duration = QByteArray::number(3600 + random.bounded(5400)) + '.' + QByteArray::number(random.bounded(1000));
        const QByteArray genre = pick(random, genres);
        // JSON allows no comma after the last item, so the separator goes before each item but the
        // first.
        if (i > 0)
            index += ",\n";
        // Keys are sorted by hand, so a new field belongs at its alphabetical place with its text
        // already escaped. No random draws happen in this expression, which leaves their order to
        // the statements above.
        index += "    \"" + id + "\": {\n"
                 + "      \"signature\": {\n"
                 + "        \"mtimeNs\": " + mtime + ",\n"
                 + "        \"size\": " + size + "\n"
                 + "      },\n"
                 + "      \"video\": {\n"
                 + "        \"audioTracks\": [\n"
                 + audio
                 + "\n        ],\n"
                 + "        \"cast\": \"" + cast + "\",\n"
                 + "        \"description\": \"" + description + "\",\n"
                 + "        \"director\": \"" + director + "\",\n"
                 + "        \"duration\": " + duration + ",\n"
                 + "        \"filename\": \"" + filename + "\",\n"
                 + "        \"genre\": \"" + genre + "\",\n"
                 + "        \"sourceFolder\": \"" + folderName + "\",\n"
                 + "        \"sourcePath\": \"" + folderName + "/" + title + " (" + year + ")/" + filename + "\",\n"
                 + "        \"title\": \"" + title + "\",\n"
                 + "        \"year\": \"" + year + "\"\n"
                 + "      }\n"
                 + "    }";
        // Movie 0 always qualifies, so 50 movies still get one override and 250 get three.
        if (i % int(1 / overrideShare) == 0) {
            // Keyed by the id used in the index, which is how an override finds its movie.
            overrides.insert(QString::fromLatin1(id),
                             QJsonObject{{QStringLiteral("title"), QStringLiteral("Corrected %1").arg(i)},
                                         {QStringLiteral("year"), QString::fromLatin1(year)},
                                         {QStringLiteral("director"), QStringLiteral("Some Director")},
                                         {QStringLiteral("genre"), QStringLiteral("Drama")},
                                         {QStringLiteral("cast"), QStringLiteral("One Actor, Another Actor")},
                                         {QStringLiteral("description"), QStringLiteral("Written by the owner.")}});
        }
    }
    // The leading newline ends the last item's line. The time is a constant, so that it does not
    // vary the file between runs.
    index += "\n  },\n  \"updated\": 1767225600.125,\n  \"version\": 1\n}\n";

    GeneratedIndex generated;
    // The count in the names lets several sizes share a folder; the same count overwrites its
    // earlier files.
    generated.indexPath = folder + QStringLiteral("/library-%1.json").arg(count);
    generated.overridesPath = folder + QStringLiteral("/metadata-overrides-%1.json").arg(count);
    // The index alone, without the overrides file.
    generated.bytes = index.size();
    generated.overrides = int(overrides.size());
    QFile indexFile(generated.indexPath);
    QFile overridesFile(generated.overridesPath);
    if (!indexFile.open(QIODevice::WriteOnly) || indexFile.write(index) != index.size() || !overridesFile.open(QIODevice::WriteOnly)
        || overridesFile.write(QJsonDocument(overrides).toJson()) < 0) {
        // Ends the process, so a caller never receives paths to files that failed these checks.
        qFatal("Could not write the generated files in %s", qPrintable(folder));
    }
    return generated;
}

} // namespace ondrel::bench
