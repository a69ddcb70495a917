/*
 * Checks ExternalSourcesViewModel::make() on its own, without a window or an AppState. Given a
 * folder path and an optional message, it must return the texts, flags and tone the External
 * screen shows. One table covers the folder part with no message; the other covers the message
 * part and runs each message both with and without a folder, so the two inputs are shown not to
 * disturb each other.
 */
#include "support/TestEnvironment.h"
#include "views/external/ExternalSourcesViewModel.h"

using ondrel::ExternalSourcesViewModel;
using Tone = ExternalSourcesViewModel::MessageTone;

// Lets a Tone travel through a QVariant, which is how the test table stores its columns. The macro
// has to stand outside any namespace and before the first use as a column.
Q_DECLARE_METATYPE(Tone)

namespace {

// Keeps the difference between no message and an empty one: QVariant(QString()) is valid and gives
// an optional that holds empty text.
std::optional<QString> optionalText(const QVariant &value)
{
    return value.isValid() ? std::optional<QString>(value.toString()) : std::nullopt;
}

} // namespace

class TestExternalSourcesViewModel : public QObject {
    Q_OBJECT

private slots:
    void folderCard_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<bool>("hasFolder");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("chooseTitle");
        QTest::addColumn<bool>("showsClear");

        QTest::newRow("none") << "" << false << "" << "Choose Folder" << false;
        QTest::newRow("folder") << "/media/films/External Movies" << true << "External Movies" << "Change Folder" << true;
        // All the slashes at the end are ignored for the name, not just one.
        QTest::newRow("trailing slashes") << "/media/ext//" << true << "ext" << "Change Folder" << true;
        // Dropping the slashes here would leave nothing, so the name has to stay "/".
        QTest::newRow("root") << "/" << true << "/" << "Change Folder" << true;
        QTest::newRow("missing folder") << "/nowhere/gone" << true << "gone" << "Change Folder" << true;
    }

    void folderCard()
    {
        QFETCH(QString, folder);
        QFETCH(bool, hasFolder);
        QFETCH(QString, name);
        QFETCH(QString, chooseTitle);
        QFETCH(bool, showsClear);

        const ExternalSourcesViewModel model = ExternalSourcesViewModel::make(folder, std::nullopt);
        QCOMPARE(model.hasFolder, hasFolder);
        QCOMPARE(model.folderName, name);
        // The path is passed on untouched, so "/media/ext//" keeps both slashes although its name
        // is "ext".
        QCOMPARE(model.folderPath, hasFolder ? folder : QString());
        QCOMPARE(model.chooseButtonTitle, chooseTitle);
        QCOMPARE(model.showsClearButton, showsClear);
    }

    void outcomeLine_data()
    {
        QTest::addColumn<QVariant>("message");  // invalid: none
        QTest::addColumn<bool>("shown");
        QTest::addColumn<Tone>("tone");

        QTest::newRow("none") << QVariant() << false << Tone::secondary;
        QTest::newRow("empty") << QVariant(QString()) << false << Tone::secondary;
        QTest::newRow("updated") << QVariant("External folder updated. Refresh External on a client to see its videos.")
                                 << true << Tone::secondary;
        QTest::newRow("cleared") << QVariant("External folder cleared.") << true << Tone::secondary;
        // This row and the next three pin the error tone to the words "could not", in upper or
        // lower case and anywhere in the text. "Couldn't" does not contain them and stays
        // secondary.
        QTest::newRow("failure") << QVariant("Could not update the server configuration: Permission denied") << true
                                 << Tone::error;
        QTest::newRow("lower case inside") << QVariant("The file could not be saved.") << true << Tone::error;
        QTest::newRow("upper case") << QVariant("COULD NOT WRITE") << true << Tone::error;
        QTest::newRow("contraction is no failure") << QVariant("Couldn't tell.") << true << Tone::secondary;
    }

    void outcomeLine()
    {
        QFETCH(QVariant, message);
        QFETCH(bool, shown);
        QFETCH(Tone, tone);

        // The message must come out the same whether or not a folder is set.
        for (const QString &folder : {QString(), QStringLiteral("/media/ext")}) {
            const ExternalSourcesViewModel model = ExternalSourcesViewModel::make(folder, optionalText(message));
            // An empty message has to arrive as no message at all, so the screen needs to test
            // only for presence.
            QCOMPARE(model.message.has_value(), shown);
            if (shown)
                QCOMPARE(*model.message, message.toString());
            QCOMPARE(model.messageTone, tone);
        }
    }
};

ONDREL_TEST_MAIN(TestExternalSourcesViewModel)
#include "tst_ExternalSourcesViewModel.moc"
