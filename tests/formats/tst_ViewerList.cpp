/*
 * Checks how parseViewerList turns a decoded reply object into an optional list of viewer
 * accounts. One data table pairs raw JSON text with the expected result, and a single test body
 * runs once for each row, so a new case needs just a new row. The rows keep apart two results that
 * are easy to confuse: an empty list, which is an accepted reply, and no value, which is a refused
 * one.
 */
#include "formats/ViewerList.h"
#include "support/TestEnvironment.h"
#include "support/ViewerAccountText.h"

#include <QJsonDocument>

using ondrel::ViewerAccount;
using ondrel::formats::parseViewerList;

class TestViewerList : public QObject {
    Q_OBJECT

private slots:
    void readsTheListReply_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<std::optional<Accounts>>("expected"); // none: the shown list stays

        QTest::newRow("viewers in the reply's order")
            << QByteArray(R"({"ok": true, "users": [{"username": "zoe", "readOnly": false}, {"username": "ann", "readOnly": true}]})")
            << std::optional(Accounts{{"zoe", false}, {"ann", true}});
        QTest::newRow("other keys ignored")
            << QByteArray(R"({"ok": true, "extra": 1, "users": [{"username": "ann", "readOnly": true, "age": 3}]})")
            << std::optional(Accounts{{"ann", true}});
        QTest::newRow("duplicates kept")
            << QByteArray(R"({"ok": true, "users": [{"username": "ann"}, {"username": "ann", "readOnly": true}]})")
            << std::optional(Accounts{{"ann", false}, {"ann", true}});
        QTest::newRow("empty user name taken")
            << QByteArray(R"({"ok": true, "users": [{"username": ""}]})") << std::optional(Accounts{{"", false}});
        QTest::newRow("entries without a string user name skipped")
            << QByteArray(R"({"ok": true, "users": [{"readOnly": true}, {"username": 7}, {"username": null}, {"username": "bo"}]})")
            << std::optional(Accounts{{"bo", false}});
        // A JSON true alone sets the flag. The number 1, the text "true" and a missing key are all
        // expected to give false.
        QTest::newRow("readOnly not a Boolean gives a full viewer")
            << QByteArray(R"({"ok": true, "users": [{"username": "a", "readOnly": 1}, {"username": "b", "readOnly": "true"}, {"username": "c"}]})")
            << std::optional(Accounts{{"a", false}, {"b", false}, {"c", false}});
        QTest::newRow("users missing") << QByteArray(R"({"ok": true})") << std::optional(Accounts{});
        QTest::newRow("users an object")
            << QByteArray(R"({"ok": true, "users": {"username": "ann"}})") << std::optional(Accounts{});
        // One element that is not an object empties the whole result: ann is dropped along with
        // "bo". Objects without a usable name, as in an earlier row, cost just themselves.
        QTest::newRow("users a list holding a non-object")
            << QByteArray(R"({"ok": true, "users": [{"username": "ann"}, "bo"]})") << std::optional(Accounts{});
        // This row and the next three carry a well-formed users list, so ok alone decides the
        // refusal.
        QTest::newRow("ok false") << QByteArray(R"({"ok": false, "users": [{"username": "ann"}]})")
                                  << std::optional<Accounts>();
        QTest::newRow("ok missing") << QByteArray(R"({"users": [{"username": "ann"}]})") << std::optional<Accounts>();
        QTest::newRow("ok a string") << QByteArray(R"({"ok": "true", "users": [{"username": "ann"}]})")
                                     << std::optional<Accounts>();
        QTest::newRow("ok a number") << QByteArray(R"({"ok": 1, "users": [{"username": "ann"}]})")
                                     << std::optional<Accounts>();
        QTest::newRow("bridge failure") << QByteArray(R"({"ok": false, "error": "Ondrel runtime is not installed yet."})")
                                        << std::optional<Accounts>();
    }

    void readsTheListReply()
    {
        QFETCH(QByteArray, reply);
        QFETCH(std::optional<Accounts>, expected);
        // Malformed text gives a null document, whose object() is empty. A typo in a row's JSON
        // therefore looks the same as a missing ok.
        QCOMPARE(parseViewerList(QJsonDocument::fromJson(reply).object()), expected);
    }
};

ONDREL_TEST_MAIN(TestViewerList)
#include "tst_ViewerList.moc"
