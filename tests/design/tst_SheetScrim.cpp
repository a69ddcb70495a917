#include "design/OndrelPalette.h"
#include "design/SheetPlacement.h"
#include "design/SheetScrim.h"
#include "support/TestEnvironment.h"

#include <QDialog>
#include <QLabel>
#include <QMessageBox>
#include <QVBoxLayout>

using namespace ondrel::design;

namespace {

// A window of paper colour with a line of text across it, as a page behind a sheet.
std::unique_ptr<QWidget> pageWindow(QSize size)
{
    auto window = std::make_unique<QWidget>();
    window->setAutoFillBackground(true);
    QPalette palette = window->palette();
    palette.setColor(QPalette::Window, OndrelPalette::current().paper);
    window->setPalette(palette);
    auto *column = new QVBoxLayout(window.get());
    column->addWidget(new QLabel(QStringLiteral("A page of text behind the sheet, cut where the sheet begins")));
    window->resize(size);
    return window;
}

SheetScrim *scrimOf(QWidget *window)
{
    return window->findChild<SheetScrim *>();
}

// Where the sheet lies, with whatever frame it has, in the window's coordinates.
QRect sheetInWindow(QWidget *sheet, QWidget *window)
{
    const QRect frame = sheet->frameGeometry();
    return {window->mapFromGlobal(frame.topLeft()), frame.size()};
}

} // namespace

class TestSheetScrim : public QObject {
    Q_OBJECT

private slots:
    void cleanup() { OndrelPalette::activate(std::nullopt, false); }

    // A sheet takes the size it asks for where the window has room, and is cut down to the window
    // less a margin on each side where not; either way it is centred.
    void placement_data()
    {
        QTest::addColumn<QSize>("wanted");
        QTest::addColumn<QSize>("window");
        QTest::addColumn<QRect>("placed");
        QTest::newRow("room to spare") << QSize(900, 650) << QSize(1440, 900) << QRect(270, 125, 900, 650);
        QTest::newRow("the usual window") << QSize(900, 650) << QSize(1100, 720) << QRect(100, 35, 900, 650);
        QTest::newRow("the smallest window") << QSize(900, 650) << QSize(900, 540) << QRect(24, 24, 852, 492);
        QTest::newRow("only too short") << QSize(620, 520) << QSize(900, 540) << QRect(140, 24, 620, 492);
        QTest::newRow("exactly the room") << QSize(852, 492) << QSize(900, 540) << QRect(24, 24, 852, 492);
        QTest::newRow("no room") << QSize(400, 300) << QSize(40, 30) << QRect(20, 15, 0, 0);
    }

    void placement()
    {
        QFETCH(QSize, wanted);
        QFETCH(QSize, window);
        QFETCH(QRect, placed);
        QCOMPARE(SheetPlacement::place(wanted, window), placed);
    }

    // While the sheet is up, the window is dimmed under it and the sheet lies inside it, centred,
    // at the size it asks for or as much of it as fits; it follows the window's size, and the dim
    // goes with the sheet.
    void aSheetFitsItsWindowAndDimsIt_data()
    {
        QTest::addColumn<QSize>("window");
        QTest::addColumn<bool>("roomy");
        QTest::newRow("roomy") << QSize(1440, 900) << true;
        QTest::newRow("smallest") << QSize(900, 540) << false;
    }

    void aSheetFitsItsWindowAndDimsIt()
    {
        QFETCH(QSize, window);
        QFETCH(bool, roomy);
        std::unique_ptr<QWidget> page = pageWindow(window);
        page->show();
        QVERIFY(QTest::qWaitForWindowExposed(page.get()));
        const QColor undimmed = page->grab().toImage().pixelColor(5, window.height() - 5);

        auto *sheet = new QDialog(page.get());
        sheet->setWindowModality(Qt::WindowModal);
        presentAsSheet(sheet, QSize(900, 650));
        sheet->open();
        QVERIFY(QTest::qWaitForWindowExposed(sheet));
        SheetScrim *scrim = scrimOf(page.get());
        QVERIFY(scrim);
        QVERIFY(scrim->isVisible());
        QCOMPARE(scrim->geometry(), page->rect());
        const QRect placed = sheetInWindow(sheet, page.get());
        const QSize frame = placed.size() - sheet->size();
        QCOMPARE(placed, SheetPlacement::place(QSize(900, 650) + frame, window));
        if (roomy)
            QCOMPARE(sheet->size(), QSize(900, 650));
        else
            QCOMPARE(placed.size(), QSize(852, 492));
        QVERIFY2(page->rect().marginsRemoved(QMargins(24, 24, 24, 24)).contains(placed), qPrintable(QStringLiteral("%1,%2 %3×%4").arg(placed.x()).arg(placed.y()).arg(placed.width()).arg(placed.height())));
        QCOMPARE(placed.center(), page->rect().center());
        QCOMPARE(scrim->sheetRect(), placed);
        // The page shows darker around the sheet.
        const QColor dimmed = page->grab().toImage().pixelColor(5, window.height() - 5);
        QVERIFY2(dimmed.lightness() < undimmed.lightness() - 20,
                 qPrintable(QStringLiteral("%1 then %2").arg(undimmed.name(), dimmed.name())));

        // What the window builds while the sheet is up stays under the dim.
        auto *late = new QLabel(QStringLiteral("Built later"), page.get());
        late->show();
        QCOMPARE(page->children().constLast(), scrim);

        // The window grows or shrinks: the sheet follows.
        page->resize(window == QSize(900, 540) ? QSize(1440, 900) : QSize(900, 540));
        QTRY_COMPARE(scrim->geometry(), page->rect());
        QCOMPARE(sheetInWindow(sheet, page.get()), SheetPlacement::place(QSize(900, 650) + frame, page->size()));

        sheet->reject();
        QTRY_VERIFY(!scrim->isVisible());
        const QPointer<SheetScrim> gone = scrim;
        delete sheet;
        QTRY_VERIFY(!gone);
    }

    // A message box keeps the size it gives itself, centred on the window.
    void aConfirmationIsCentredAtItsOwnSize()
    {
        std::unique_ptr<QWidget> page = pageWindow(QSize(900, 540));
        page->show();
        QVERIFY(QTest::qWaitForWindowExposed(page.get()));
        auto *box = new QMessageBox(page.get());
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->setText(QStringLiteral("Rebuild the cache?"));
        box->addButton(QMessageBox::Cancel);
        presentAsSheet(box);
        box->open();
        QVERIFY(QTest::qWaitForWindowExposed(box));
        QTRY_COMPARE(sheetInWindow(box, page.get()).center(), page->rect().center());
        QVERIFY(sheetInWindow(box, page.get()).width() < 852);
        QVERIFY(scrimOf(page.get())->isVisible());
        box->reject();
        QTRY_VERIFY(!scrimOf(page.get()));
    }

    // The sheet's edge and shadow lie on the dimmed page around it, in light and in dark.
    void theSheetHasAnEdgeAndAShadow_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }

    void theSheetHasAnEdgeAndAShadow()
    {
        QFETCH(bool, dark);
        OndrelPalette::activate(std::nullopt, dark);
        std::unique_ptr<QWidget> page = pageWindow(QSize(1100, 720));
        page->show();
        QVERIFY(QTest::qWaitForWindowExposed(page.get()));
        auto *sheet = new QDialog(page.get());
        presentAsSheet(sheet, QSize(400, 300));
        sheet->open();
        QVERIFY(QTest::qWaitForWindowExposed(sheet));
        const QRect placed = sheetInWindow(sheet, page.get());
        const QImage picture = page->grab().toImage();
        const QColor plainDim = picture.pixelColor(5, 5);
        // The edge: the line just outside the sheet differs from the dim beside it.
        const QColor edge = picture.pixelColor(placed.left() - 1, placed.center().y());
        QVERIFY2(std::abs(edge.lightness() - plainDim.lightness()) > 10, qPrintable(edge.name() + plainDim.name()));
        // The shadow: darker than the plain dim just below the sheet.
        const QColor shadow = picture.pixelColor(placed.center().x(), placed.bottom() + 6);
        QVERIFY2(shadow.lightness() < plainDim.lightness(), qPrintable(shadow.name() + plainDim.name()));
        delete sheet;
    }
};

ONDREL_TEST_MAIN(TestSheetScrim)
#include "tst_SheetScrim.moc"
