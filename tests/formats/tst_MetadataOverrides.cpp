/*
 * Checks the pair parseMetadataOverrides and serializeMetadataOverrides, which turn JSON bytes
 * into a map from id to string fields and back. One table feeds raw bytes to the parser and
 * settles what is kept, dropped or refused. The other tests build a map, serialize it and parse
 * the bytes again. Where key order matters they also look at the raw text, because comparing two
 * maps says nothing about the order in which the keys were written.
 */
#include "formats/MetadataOverrides.h"
#include "support/TestEnvironment.h"

#include <QJsonArray>
#include <QJsonDocument>

using namespace ondrel::formats;

// Lets the optional travel through QVariant, which is how addColumn and QFETCH carry it. An empty
// optional in a table means that the bytes are refused.
Q_DECLARE_METATYPE(std::optional<ondrel::formats::MetadataOverrides>)

class TestMetadataOverrides : public QObject {
    Q_OBJECT

private slots:
    void reads_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<std::optional<MetadataOverrides>>("expected");

        // QString() is null while the JSON holds "", but Qt compares the two as equal, so year
        // still matches as present and empty.
        const MetadataOverrides heat = {{QStringLiteral("m1"), {{QStringLiteral("title"), QStringLiteral("Heat")},
                                                                {QStringLiteral("year"), QString()}}}};
        QTest::newRow("entries of strings") << QByteArray(R"({"m1": {"title": "Heat", "year": ""}})")
                                            << std::optional(heat);
        QTest::newRow("other members of an entry are dropped")
            << QByteArray(R"({"m1": {"title": "Heat", "year": "", "rating": 5, "tags": ["a"], "x": null, "y": {}, "z": true}})")
            << std::optional(heat);
        // The number 1995 is not turned into the text "1995". The field goes, yet the id remains
        // with no fields.
        QTest::newRow("an entry without strings stays, empty")
            << QByteArray(R"({"m1": {"year": 1995}})") << std::optional(MetadataOverrides{{QStringLiteral("m1"), {}}});
        QTest::newRow("members that are not objects are skipped")
            << QByteArray(R"({"m1": {"title": "Heat", "year": ""}, "m2": "Heat", "m3": [], "m4": null})")
            << std::optional(heat);
        QTest::newRow("hand-written keys are kept")
            << QByteArray(R"({"m1": {"note": "mine"}})")
            << std::optional(MetadataOverrides{{QStringLiteral("m1"), {{QStringLiteral("note"), QStringLiteral("mine")}}}});
        // An empty object is a valid result with no entries, so the optional holds a value. The
        // rows below expect no value, which lets a caller tell "nothing overridden" from
        // "unreadable".
        QTest::newRow("an empty object") << QByteArray("{}") << std::optional(MetadataOverrides());
        QTest::newRow("an array") << QByteArray(R"([{"m1": {"title": "Heat"}}])") << std::optional<MetadataOverrides>();
        QTest::newRow("not JSON") << QByteArray(R"({"m1": {"title": "Heat")") << std::optional<MetadataOverrides>();
        QTest::newRow("empty file") << QByteArray() << std::optional<MetadataOverrides>();
    }

    void reads()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(std::optional<MetadataOverrides>, expected);
        QCOMPARE(parseMetadataOverrides(bytes), expected);
    }

    void writesSortedPrettyJson()
    {
        // Ids and fields are listed out of order on purpose. The empty genre, the entry without
        // fields, the curly quotes and the line break must also survive the round trip.
        const MetadataOverrides overrides = {
            {QStringLiteral("b2"),
             {{QStringLiteral("year"), QStringLiteral("1995")}, {QStringLiteral("title"), QStringLiteral("Heat")},
              {QStringLiteral("genre"), QString()}, {QStringLiteral("cast"), QStringLiteral("Al Pacino")},
              {QStringLiteral("director"), QStringLiteral("Michael Mann")}, {QStringLiteral("description"), QStringLiteral("“Quoted”\n")}}},
            {QStringLiteral("a1"), {}},
        };
        const QByteArray bytes = serializeMetadataOverrides(overrides);
        QCOMPARE(parseMetadataOverrides(bytes), std::optional(overrides));
        const QString text = QString::fromUtf8(bytes);
        const QStringList order = {QStringLiteral("\"a1\""),       QStringLiteral("\"b2\""),    QStringLiteral("\"cast\""),
                                   QStringLiteral("\"description\""), QStringLiteral("\"director\""), QStringLiteral("\"genre\""),
                                   QStringLiteral("\"title\""),    QStringLiteral("\"year\"")};
        // Starting at -1 accepts a first key at any position. A missing key gives -1 from indexOf,
        // which is never greater than previous, so absence fails the same check as wrong order.
        qsizetype previous = -1;
        for (const QString &key : order) {
            const qsizetype position = text.indexOf(key);
            QVERIFY2(position > previous, qPrintable(key));
            previous = position;
        }
        // One member a line, indented.
        QVERIFY(text.contains(QStringLiteral("\n        \"title\": \"Heat\",\n")));
    }

    // Ids in any order and of any script come out sorted, whatever their number.
    void writesManyEntriesInKeyOrder_data()
    {
        QTest::addColumn<QStringList>("ids");
        QStringList hexadecimal;
        // The product is taken in 64 bits because it soon passes 32: i = 2 gives 5308871522, less
        // 4294967291 is 1013904231, written 3c6ef367. The modulus is prime and larger than the
        // multiplier and the count, so no id repeats.
        for (int i = 0; i < 80'000; ++i)
            hexadecimal.append(QString::number(quint64(i) * 2654435761u % 4294967291u, 16));
        QTest::newRow("80,000 corrections") << hexadecimal;
        QStringList mixed;
        // QString orders by UTF-16 units. U+1F3AC begins with the surrogate D83C and so sorts
        // before U+FFFD, although its code point is higher; sorting by UTF-8 bytes would give the
        // reverse.
        const QStringList pieces = {QStringLiteral("a"),  QStringLiteral("B"),      QStringLiteral("é"),
                                    QStringLiteral("Z9"), QStringLiteral("\U0001F3AC"), QStringLiteral("\uFFFD"),
                                    QStringLiteral("10"), QStringLiteral("2"),      QStringLiteral(" ")};
        for (const QString &first : pieces) {
            for (const QString &second : pieces)
                mixed.append(second + first);
        }
        QTest::newRow("ids of several scripts and lengths") << mixed;
    }

    void writesManyEntriesInKeyOrder()
    {
        QFETCH(QStringList, ids);
        MetadataOverrides overrides;
        for (const QString &id : ids)
            overrides.insert(id, {{QStringLiteral("title"), id}, {QStringLiteral("year"), QStringLiteral("1995")}});
        const QByteArray bytes = serializeMetadataOverrides(overrides);
        QCOMPARE(parseMetadataOverrides(bytes), std::optional(overrides));
        // Each entry starts on a line of its own, four spaces in.
        QStringList written;
        for (const QByteArray &line : bytes.split('\n')) {
            // Field lines are indented by eight spaces, so their fifth character is no quote and
            // they are passed over. For an id line such as "a1": { the last three characters are
            // cut, and the quoted rest is parsed as a one-element array, which undoes any escapes.
            if (line.startsWith("    \"") && line.endsWith("{"))
                written.append(QJsonDocument::fromJson("[" + line.trimmed().chopped(3) + "]").array().first().toString());
        }
        // Sorting the keys here makes the expectation independent of the order in which keys()
        // returns them. Comparing whole lists also catches a lost or doubled entry.
        QStringList sorted = overrides.keys();
        std::sort(sorted.begin(), sorted.end());
        QCOMPARE(written, sorted);
    }

    void writesAnEmptyObject()
    {
        // No entries must still be written as a readable object, not as empty bytes, which the
        // parser refuses.
        QCOMPARE(parseMetadataOverrides(serializeMetadataOverrides({})), std::optional(MetadataOverrides()));
    }
};

ONDREL_TEST_MAIN(TestMetadataOverrides)
#include "tst_MetadataOverrides.moc"
