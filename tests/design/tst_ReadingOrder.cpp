/*
 * Checks the order in which boxes on a page are read and the Tab chain built from that order. One
 * table-driven test gives plain rectangles to readingOrder and compares the indices it returns.
 * The other builds real widgets, takes the stops of one page from tabStopsInReadingOrder, passes
 * them to chainTabStops and presses Tab to see where focus lands. The widget test needs its window
 * shown and a button focused before the first key.
 */
#include "design/ReadingOrder.h"
#include "support/TestEnvironment.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using ondrel::design::chainTabStops;
using ondrel::design::readingOrder;
using ondrel::design::tabStopsInReadingOrder;

Q_DECLARE_METATYPE(QList<QRect>)
Q_DECLARE_METATYPE(QList<qsizetype>)

// The order a reader meets the boxes of a page in, and the Tab chain that follows it.
class TestReadingOrder : public QObject {
    Q_OBJECT

private slots:
    void boxesAreReadInLines_data()
    {
        QTest::addColumn<QList<QRect>>("boxes");
        QTest::addColumn<Qt::LayoutDirection>("direction");
        // Holds indices into boxes in the order they are read, not the rank of each box. In "two
        // lines" the first entry is 3 because box 3, at the top left, is read first.
        QTest::addColumn<QList<qsizetype>>("order");
        QTest::newRow("a column, given from the bottom")
            << QList<QRect>{{0, 200, 100, 30}, {0, 100, 100, 30}, {0, 0, 100, 30}} << Qt::LeftToRight
            << QList<qsizetype>{2, 1, 0};
        // A taller button beside two fields starts higher up, yet comes after them.
        QTest::newRow("a row of fields and a taller button")
            << QList<QRect>{{300, 0, 80, 36}, {0, 3, 140, 30}, {150, 3, 140, 30}} << Qt::LeftToRight
            << QList<qsizetype>{1, 2, 0};
        QTest::newRow("two lines")
            << QList<QRect>{{0, 50, 100, 30}, {200, 50, 100, 30}, {200, 0, 100, 30}, {0, 0, 100, 30}}
            << Qt::LeftToRight << QList<qsizetype>{3, 2, 0, 1};
        // A column beside a tall box is read after the box, from its top.
        QTest::newRow("a stack beside a tall box")
            << QList<QRect>{{200, 80, 100, 30}, {200, 0, 100, 30}, {0, 0, 150, 150}, {200, 40, 100, 30}}
            << Qt::LeftToRight << QList<qsizetype>{2, 1, 3, 0};
        // The tall box covers rows 0 to 149 and the last line starts at 200, so the two share no
        // row. That line comes last even though it begins at the same left edge as the tall box.
        QTest::newRow("a line below the column") << QList<QRect>{{0, 200, 300, 30}, {200, 0, 100, 30}, {0, 0, 150, 150}}
                                                 << Qt::LeftToRight << QList<qsizetype>{2, 1, 0};
        // The upper box ends on row 29 and the other starts on row 30.
        QTest::newRow("boxes that touch are on two lines")
            << QList<QRect>{{200, 30, 100, 30}, {0, 0, 100, 30}} << Qt::LeftToRight << QList<qsizetype>{1, 0};
        // Only the order within a line is mirrored: the box at x 200 comes before the one at x 0,
        // and the lower line still comes last.
        QTest::newRow("right to left") << QList<QRect>{{0, 0, 100, 30}, {200, 0, 100, 30}, {0, 50, 300, 30}}
                                       << Qt::RightToLeft << QList<qsizetype>{1, 0, 2};
        QTest::newRow("nothing") << QList<QRect>{} << Qt::LeftToRight << QList<qsizetype>{};
    }

    void boxesAreReadInLines()
    {
        QFETCH(QList<QRect>, boxes);
        QFETCH(Qt::LayoutDirection, direction);
        QFETCH(QList<qsizetype>, order);
        QCOMPARE(readingOrder(boxes, direction), order);
    }

    // Controls made in another order than they are laid out: the later ones above, a row made
    // from its end, a hidden one.
    void tabFollowsTheLayoutNotTheMaking()
    {
        QWidget window;
        auto *column = new QVBoxLayout(&window);
        auto *before = new QPushButton(QStringLiteral("Before"), &window);
        column->addWidget(before);
        auto *page = new QWidget(&window);
        column->addWidget(page);
        auto *lines = new QVBoxLayout(page);

        auto *form = new QWidget(page);
        auto *formRow = new QHBoxLayout(form);
        auto *add = new QPushButton(QStringLiteral("Add"), form);
        auto *name = new QLineEdit(form);
        formRow->insertWidget(0, add);
        // Inserting at 0 again pushes add to the right, so the row reads name, add although add
        // was made first.
        formRow->insertWidget(0, name);
        auto *hidden = new QPushButton(QStringLiteral("Hidden"), form);
        formRow->addWidget(hidden);
        hidden->hide();
        // Made last, laid out first.
        auto *rows = new QWidget(page);
        auto *rowsColumn = new QVBoxLayout(rows);
        auto *first = new QPushButton(QStringLiteral("First row"), rows);
        auto *second = new QPushButton(QStringLiteral("Second row"), rows);
        rowsColumn->addWidget(first);
        rowsColumn->addWidget(second);
        lines->addWidget(rows);
        lines->addWidget(form);
        auto *after = new QPushButton(QStringLiteral("After"), &window);
        column->addWidget(after);

        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Only page is asked, so before and after are not in the list, and neither is the hidden
        // button.
        const QList<QWidget *> stops = tabStopsInReadingOrder(page);
        QCOMPARE(stops, (QList<QWidget *>{first, second, name, add}));

        chainTabStops(stops);
        before->setFocus(Qt::TabFocusReason);
        QList<QWidget *> reached;
        // Four presses visit the stops of the page; the fifth shows that the chain leads on to the
        // button after it.
        for (int press = 0; press < 5; ++press) {
            // The key goes to whichever widget has focus now, so each press carries on from the
            // last.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            reached << QApplication::focusWidget();
        }
        QCOMPARE(reached, (QList<QWidget *>{first, second, name, add, after}));
    }
};

ONDREL_TEST_MAIN(TestReadingOrder)
#include "tst_ReadingOrder.moc"
