/*
 * Checks a scrolling page that lays its content in one column and brings new messages into view.
 * The tests show real pages, let events settle and measure positions in the coordinates of
 * page.widget(), the scrolled content. The page learns of a message through noteMessage; whether
 * it scrolls depends on when that is called, on the text, and on whether the page was scrolled
 * away since.
 */
#include "design/OndrelLayout.h"
#include "design/OndrelPage.h"
#include "support/TestEnvironment.h"

#include <QLabel>
#include <QScrollBar>
#include <QVBoxLayout>

namespace OndrelLayout = ondrel::design::OndrelLayout;
using ondrel::design::OndrelPage;

namespace {

// Whether the page's visible part shows all of the widget.
bool inView(const OndrelPage &page, const QWidget *widget)
{
    // The scroll value is the content row at the top of the viewport: at 1200 with a viewport 400
    // high, rows 1200 to 1599 are seen. contains() wants the whole widget inside, so a line cut at
    // the edge does not count.
    const QRect shown(QPoint(0, page.verticalScrollBar()->value()), page.viewport()->size());
    return shown.contains(QRect(widget->mapTo(page.widget(), QPoint(0, 0)), widget->size()));
}

void settle()
{
    // Two passes, so that events posted while the first is at work, such as a new layout after a
    // size change, are handled as well.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
}

} // namespace

// The column every screen is built on: against the leading edge, never wider than the maximum.
class TestOndrelPage : public QObject {
    Q_OBJECT

private slots:
    void theColumnKeepsToTheLeadingEdge_data()
    {
        QTest::addColumn<int>("pageWidth");
        QTest::addColumn<Qt::LayoutDirection>("direction");
        QTest::addColumn<QRect>("column");
        const int padding = OndrelLayout::pagePadding;
        const int maxWidth = OndrelLayout::contentMaxWidth;
        // The detail panel of a 1440 pixel wide window.
        QTest::newRow("wide") << 1126 << Qt::LeftToRight << QRect(padding, padding, maxWidth, 60);
        QTest::newRow("exactly the maximum") << maxWidth + 2 * padding << Qt::LeftToRight
                                             << QRect(padding, padding, maxWidth, 60);
        QTest::newRow("narrow") << 600 << Qt::LeftToRight << QRect(padding, padding, 600 - 2 * padding, 60);
        QTest::newRow("wide, right to left")
            << 1126 << Qt::RightToLeft << QRect(1126 - padding - maxWidth, padding, maxWidth, 60);
    }

    void theColumnKeepsToTheLeadingEdge()
    {
        QFETCH(int, pageWidth);
        QFETCH(Qt::LayoutDirection, direction);
        QFETCH(QRect, column);
        OndrelPage page;
        page.setLayoutDirection(direction);
        auto *card = new QLabel(QStringLiteral("Card"));
        card->setFixedHeight(60);
        page.column()->addWidget(card);
        page.resize(pageWidth, 400);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        // The rows hold whole rectangles, but only the left edge and the width are compared.
        const QRect placed(page.columnWidget()->mapTo(page.widget(), QPoint(0, 0)), page.columnWidget()->size());
        QCOMPARE(placed.x(), column.x());
        QCOMPARE(placed.width(), column.width());
        QCOMPARE(card->width(), column.width());
    }

    // A message line far down a long page, and what the page does with it.
    void aNewMessageIsBroughtIntoView_data()
    {
        QTest::addColumn<QString>("scene");
        QTest::addColumn<bool>("shown");
        QTest::newRow("says something new") << QStringLiteral("new") << true;
        QTest::newRow("pushed down as the page settles") << QStringLiteral("pushed down") << true;
        QTest::newRow("said before the page showed") << QStringLiteral("before") << false;
        QTest::newRow("says the same again") << QStringLiteral("same again") << false;
        QTest::newRow("left by the owner, then pushed down") << QStringLiteral("left") << false;
        QTest::newRow("says nothing") << QStringLiteral("nothing") << false;
    }

    void aNewMessageIsBroughtIntoView()
    {
        QFETCH(QString, scene);
        QFETCH(bool, shown);
        OndrelPage page;
        auto *above = new QWidget;
        above->setFixedHeight(1500);
        page.column()->addWidget(above);
        auto *line = new QLabel(QStringLiteral("Saved."));
        page.column()->addWidget(line);
        page.resize(600, 400);
        if (scene == QStringLiteral("before"))
            page.noteMessage(line, QStringLiteral("Saved."));
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        settle();
        QScrollBar *bar = page.verticalScrollBar();
        // Nothing may have scrolled yet, not even in the scene where the message was noted before
        // the page was shown.
        QCOMPARE(bar->value(), 0);

        if (scene == QStringLiteral("nothing")) {
            page.noteMessage(line, QString());
        } else if (scene != QStringLiteral("before")) {
            page.noteMessage(line, QStringLiteral("Saved."));
            // Scrolling may take a while, so the check is repeated until it holds. The line starts
            // below 1500 pixels of filler, out of sight of a page 400 high.
            QTRY_VERIFY(inView(page, line));
        }
        if (scene == QStringLiteral("same again")) {
            bar->setValue(0);
            page.noteMessage(line, QStringLiteral("Saved."));
        } else if (scene == QStringLiteral("pushed down") || scene == QStringLiteral("left")) {
            if (scene == QStringLiteral("left"))
                bar->setValue(0);
            // Moves the line down by 200 pixels. The page has to follow it, unless it was scrolled
            // back to the top in between.
            above->setFixedHeight(1700);
        }
        settle();
        settle();
        QCOMPARE(inView(page, line), shown);
        // A line can be out of view on a page that moved part of the way, so the bar must also
        // stand exactly at the top.
        if (!shown)
            QCOMPARE(bar->value(), 0);
    }
};

ONDREL_TEST_MAIN(TestOndrelPage)
#include "tst_OndrelPage.moc"
