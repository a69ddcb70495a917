/*
 * Drives the main window with synthetic key presses, clicks and pointer moves, then checks where
 * the focus goes, which section is selected and what is drawn. Each test opens its own window
 * through show(); the outcome is read back from m_state->selection(), from the sidebar rows and
 * from grabbed images. init() builds a fresh AppState in a temporary folder with Overview selected
 * before each test or data row, and cleanup() takes it down again. Where the widgets may follow a
 * change of state later, the checks poll with the QTRY macros.
 */
#include "design/OndrelButton.h"
#include "design/OndrelPage.h"
#include "design/OndrelPalette.h"
#include "models/AppState.h"
#include "platform/ColorScheme.h"
#include "platform/Paths.h"
#include "support/TestEnvironment.h"
#include "support/ViewFixtures.h"
#include "views/frame/ContentView.h"
#include "views/frame/SidebarView.h"

#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <QMainWindow>

using namespace ondrel;
using design::OndrelButton;
using design::OndrelButtonKind;
using design::OndrelPalette;

namespace {

// Names a widget by its text and kind, so that a whole Tab cycle can be compared with a plain list
// of strings: a row with the text "Users" gives "Users row". Rows are tested before buttons, so a
// row is named as a row whatever else it derives from. Null gives "nothing", which lets a failed
// comparison still print.
QString describe(QWidget *widget)
{
    if (!widget)
        return QStringLiteral("nothing");
    if (auto *row = qobject_cast<SidebarRow *>(widget))
        return row->text() + QStringLiteral(" row");
    if (auto *button = qobject_cast<QAbstractButton *>(widget))
        return button->text() + QStringLiteral(" button");
    return QString::fromLatin1(widget->metaObject()->className());
}

} // namespace

class TestKeyboardAndPointer : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_root;
    std::unique_ptr<AppState> m_state;
    std::unique_ptr<QMainWindow> m_window;
    // Filled in by showContent, so row() and the other helpers that read it may be used only after
    // show().
    ContentView *m_content = nullptr;

    void show()
    {
        test::showContent(*m_state, m_window, m_content);
        // QApplication::focusWidget() is null while no window of the application is active, so the
        // focus checks need the activation to have arrived first.
        m_window->activateWindow();
        QTRY_VERIFY(m_window->isActiveWindow());
    }

    // The index must lie within rows(), since at() asserts on it; the tests use 0 to 5.
    SidebarRow *row(int index) const { return m_content->sidebar()->rows().at(index); }

    Section rowSection(int index) const { return row(index)->section(); }

    // Gives a row the focus as a Tab press would.
    static void focusByKeyboard(QWidget *widget)
    {
        // setFocus() does nothing on a widget that already has the focus. Clearing first makes
        // sure a new focus event with the Tab reason is delivered, even when the target was
        // focused in another way.
        if (QWidget *focused = QApplication::focusWidget())
            focused->clearFocus();
        widget->setFocus(Qt::TabFocusReason);
    }

    // Returns the texts of all rows with a ring, in sidebar order, rather than the first one
    // found, so that a second ring left behind makes the comparison fail.
    QStringList rowsShowingFocus() const
    {
        QStringList shown;
        for (SidebarRow *candidate : m_content->sidebar()->rows()) {
            if (candidate->showsFocusRing())
                shown << candidate->text();
        }
        return shown;
    }

private slots:
    // The data folder is redirected before AppState is built, so the state starts out on the
    // temporary folder. Forcing light here undoes the dark rows of clickablesAnswerThePointer,
    // because the colour scheme is shared by the whole process.
    void init()
    {
        m_root = std::make_unique<QTemporaryDir>();
        platform::Paths::setDataFolderOverride(m_root->filePath(QStringLiteral("data/Ondrel")));
        platform::ColorScheme::instance().setForcedDark(false);
        m_state = std::make_unique<AppState>(nullptr, AppState::Startup::manual);
        m_state->setSelection(Section::overview);
    }

    // Tears down in the reverse order of use: the window shows the state and so goes before it,
    // and the folder override is lifted once no state is left.
    void cleanup()
    {
        m_window.reset();
        m_state.reset();
        platform::Paths::setDataFolderOverride({});
    }

    // Every stop of the Tab cycle shows where the focus is: the window looks different from the
    // same window with nothing focused. The sidebar is one stop, like a list.
    void everyTabStopShows()
    {
        show();
        // The reference image must hold no focus mark, or the stop that was focused at the start
        // would look unchanged.
        if (QWidget *focused = QApplication::focusWidget())
            focused->clearFocus();
        QCoreApplication::processEvents();
        const QImage unfocused = m_window->grab().toImage();

        QStringList stops;
        QList<QWidget *> seen;
        // Ends when a widget comes up for the second time, which closes the cycle. Twenty presses
        // are only an upper limit for a cycle that never returns to a known widget.
        for (int press = 0; press < 20; ++press) {
            // With nothing focused, as on the first press, the key goes to the window itself.
            QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : m_window.get(), Qt::Key_Tab);
            QWidget *focused = QApplication::focusWidget();
            QVERIFY(focused);
            if (seen.contains(focused))
                break;
            seen << focused;
            stops << describe(focused);
            QCoreApplication::processEvents();
            QVERIFY2(m_window->grab().toImage() != unfocused,
                     qPrintable(QStringLiteral("Tab stop %1 (%2) shows nothing").arg(press + 1).arg(describe(focused))));
        }
        // A single row in this list proves that the sidebar is one stop. The loop ended back on
        // the first stop, the Overview row, so the next Tab leads to Settings.
        QCOMPARE(stops, QStringList({"Overview row", "Settings button", "Continue Setup button"}));

        // From outside, the list takes the focus at its selected row.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(describe(QApplication::focusWidget()), QStringLiteral("Settings button"));
        // Moves the selection to row 3 while the focus stays on the Settings button. Going back
        // must then land on Users, not on the Overview row that held the focus earlier.
        m_state->setSelection(Section::users);
        QTRY_VERIFY(row(3)->isSelectedRow());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
        QCOMPARE(describe(QApplication::focusWidget()), QStringLiteral("Users row"));
        QVERIFY(row(3)->showsFocusRing());
    }

    // The sidebar works like a list: the arrows move the selection, Return, Enter and Space
    // choose the focused row.
    void sidebarKeysWorkLikeAList_data()
    {
        QTest::addColumn<int>("selectedRow"); // -1: Settings, which has no row
        QTest::addColumn<int>("focusedRow");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("expectedSelectedRow");
        QTest::addColumn<int>("expectedFocusedRow");
        QTest::newRow("down") << 0 << 0 << int(Qt::Key_Down) << 1 << 1;
        QTest::newRow("up") << 2 << 2 << int(Qt::Key_Up) << 1 << 1;
        // At either end the arrow changes nothing: the list does not wrap round.
        QTest::newRow("up at the top") << 0 << 0 << int(Qt::Key_Up) << 0 << 0;
        QTest::newRow("down at the bottom") << 5 << 5 << int(Qt::Key_Down) << 5 << 5;
        // Without a selected row the arrow counts from the focused one, so Down on row 3 selects
        // row 4.
        QTest::newRow("down from no selection") << -1 << 3 << int(Qt::Key_Down) << 4 << 4;
        QTest::newRow("return") << -1 << 3 << int(Qt::Key_Return) << 3 << 3;
        QTest::newRow("enter") << -1 << 2 << int(Qt::Key_Enter) << 2 << 2;
        QTest::newRow("space") << -1 << 4 << int(Qt::Key_Space) << 4 << 4;
    }

    void sidebarKeysWorkLikeAList()
    {
        QFETCH(int, selectedRow);
        QFETCH(int, focusedRow);
        QFETCH(int, key);
        QFETCH(int, expectedSelectedRow);
        QFETCH(int, expectedFocusedRow);
        show();
        m_state->setSelection(selectedRow < 0 ? Section(Section::settings) : rowSection(selectedRow));
        // Lets the change of selection reach the widgets before the focus is placed, so that it
        // cannot disturb the focus afterwards.
        QCoreApplication::processEvents();
        focusByKeyboard(row(focusedRow));
        QTRY_VERIFY(row(focusedRow)->hasFocus());

        QTest::keyClick(row(focusedRow), Qt::Key(key));
        QTRY_COMPARE(m_state->selection(), std::optional<Section>(rowSection(expectedSelectedRow)));
        QTRY_VERIFY(row(expectedSelectedRow)->isSelectedRow());
        QVERIFY(row(expectedFocusedRow)->hasFocus());
        // Comparing the full list checks two things at once: the expected row has a ring, and no
        // other row kept one.
        QCOMPARE(rowsShowingFocus(), QStringList{row(expectedFocusedRow)->text()});
    }

    // A click takes the focus with it, so no other row keeps a ring and looks chosen too; the
    // clicked row shows its selection, not a ring.
    void aClickTakesTheFocusAlong_data()
    {
        QTest::addColumn<int>("keyboardRow");
        QTest::addColumn<int>("clickedRow");
        QTest::newRow("below") << 0 << 3;
        // The clicked row must not be the last, because the test goes on to press Down and reads
        // the row after it, here row 2.
        QTest::newRow("above") << 5 << 1;
    }

    void aClickTakesTheFocusAlong()
    {
        QFETCH(int, keyboardRow);
        QFETCH(int, clickedRow);
        show();
        m_state->setSelection(rowSection(keyboardRow));
        focusByKeyboard(row(keyboardRow));
        // Makes sure a ring is there to begin with; otherwise the empty list after the click would
        // prove nothing.
        QTRY_COMPARE(rowsShowingFocus(), QStringList{row(keyboardRow)->text()});

        QTest::mouseClick(row(clickedRow), Qt::LeftButton);
        QCOMPARE(m_state->selection(), std::optional<Section>(rowSection(clickedRow)));
        QTRY_VERIFY(row(clickedRow)->isSelectedRow());
        QVERIFY(row(clickedRow)->hasFocus());
        QCOMPARE(rowsShowingFocus(), QStringList());
        // The keyboard picks up from the clicked row.
        QTest::keyClick(row(clickedRow), Qt::Key_Down);
        QTRY_COMPARE(m_state->selection(), std::optional<Section>(rowSection(clickedRow + 1)));
        QCOMPARE(rowsShowingFocus(), QStringList{row(clickedRow + 1)->text()});
    }

    // A clicked button whose screen goes away leaves no ring behind: the focus goes back to the
    // rows as a click would leave it, not on to the next widget as if by Tab.
    void aScreenGoingAwayLeavesNoRing()
    {
        show();
        // QPointer turns null when the button is destroyed, which is how the test notices that the
        // old screen is gone.
        QPointer<QPushButton> continueSetup;
        for (QPushButton *button : m_window->findChildren<QPushButton *>()) {
            if (button->text() == QStringLiteral("Continue Setup"))
                continueSetup = button;
        }
        QVERIFY(continueSetup);
        // Set explicitly with the mouse reason, so the test does not depend on whether the
        // button's focus policy takes the focus on a click.
        continueSetup->setFocus(Qt::MouseFocusReason);
        QTest::mouseClick(continueSetup, Qt::LeftButton);
        QCOMPARE(m_state->selection(), std::optional<Section>(Section::setup));
        QTRY_VERIFY(continueSetup.isNull());
        QVERIFY(m_content->sidebar()->isAncestorOf(QApplication::focusWidget()));
        QCOMPARE(rowsShowingFocus(), QStringList());
    }

    // Whatever can be clicked answers the pointer: it looks different while the pointer is over
    // it, and as before once the pointer has left.
    void clickablesAnswerThePointer_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<bool>("dark");
        // Two schemes times four targets give eight rows, with tags such as "selected row dark".
        for (bool dark : {false, true}) {
            for (const char *target : {"row", "selected row", "Settings button", "primary button"})
                QTest::newRow(qPrintable(QStringLiteral("%1 %2").arg(target, dark ? "dark" : "light")))
                    << QString::fromLatin1(target) << dark;
        }
    }

    void clickablesAnswerThePointer()
    {
        QFETCH(QString, target);
        QFETCH(bool, dark);
        platform::ColorScheme::instance().setForcedDark(dark);
        show();
        QTRY_COMPARE(OndrelPalette::current().dark, dark);
        // Screens put their primary buttons in their column, on the detail panel's paper.
        auto *screen = qobject_cast<design::OndrelPage *>(m_content->detailScreen());
        QVERIFY(screen);
        auto *primary = new OndrelButton(QStringLiteral("Start Server"), OndrelButtonKind::primary);
        // The layout gives the button a parent that owns it. Left alignment keeps it at its own
        // width instead of stretching it over the column.
        screen->column()->addWidget(primary, 0, Qt::AlignLeft);
        // The button needs a real size before the pointer can be aimed at its centre.
        QTRY_VERIFY(primary->isVisible() && !primary->geometry().isEmpty());

        QWidget *widget = nullptr;
        // init() selected Overview, so row 0 is the selected row and row 2 is a plain one.
        if (target == QStringLiteral("row"))
            widget = row(2);
        else if (target == QStringLiteral("selected row"))
            widget = row(0);
        else if (target == QStringLiteral("Settings button"))
            widget = m_content->sidebar()->findChild<OndrelButton *>();
        else
            widget = primary;
        QVERIFY(widget);
        // Parks the pointer just inside the window's far corner, off the target, so that the
        // reference image shows the widget without hover.
        QTest::mouseMove(widget->window(), widget->window()->rect().bottomRight() - QPoint(2, 2));
        QTRY_VERIFY(!widget->underMouse());
        const QImage away = widget->grab().toImage();

        QTest::mouseMove(widget, widget->rect().center());
        QTRY_VERIFY(widget->underMouse());
        QVERIFY2(widget->grab().toImage() != away, "no hover feedback");

        QTest::mouseMove(widget->window(), widget->window()->rect().bottomRight() - QPoint(2, 2));
        QTRY_VERIFY(!widget->underMouse());
        // Compares the images pixel by pixel, so any trace of the hover look that stays behind
        // fails.
        QCOMPARE(widget->grab().toImage(), away);
    }
};

// The moc include below has to follow the class, because a Q_OBJECT class declared in a .cpp file
// needs its generated code in the same file.
ONDREL_TEST_MAIN(TestKeyboardAndPointer)
#include "tst_KeyboardAndPointer.moc"
