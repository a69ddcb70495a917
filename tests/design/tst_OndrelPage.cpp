#include "design/OndrelLayout.h"
#include "design/OndrelPage.h"
#include "support/TestEnvironment.h"

#include <QLabel>
#include <QVBoxLayout>

namespace OndrelLayout = ondrel::design::OndrelLayout;
using ondrel::design::OndrelPage;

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
        const QRect placed(page.columnWidget()->mapTo(page.widget(), QPoint(0, 0)), page.columnWidget()->size());
        QCOMPARE(placed.x(), column.x());
        QCOMPARE(placed.width(), column.width());
        QCOMPARE(card->width(), column.width());
    }
};

ONDREL_TEST_MAIN(TestOndrelPage)
#include "tst_OndrelPage.moc"
