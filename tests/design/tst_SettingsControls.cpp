/*
 * Drives the settings controls as a user would, by mouse and keyboard, and checks both the
 * resulting value and the signals sent. Each test builds its own control, and the interaction
 * tests show and focus it through showFocused before attaching a signal spy and sending input.
 * Paired tests set the value from code instead and expect no signal, which keeps a user's choice
 * apart from a state being written back. The last test covers how a labelled row arranges itself
 * at widths around its preferred one.
 */
#include "design/LabelledRow.h"
#include "design/OndrelPalette.h"
#include "design/PopUpPicker.h"
#include "design/SegmentedPicker.h"
#include "design/ToggleRow.h"
#include "support/TestEnvironment.h"

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QSignalSpy>

using namespace ondrel;
using design::OndrelPalette;
using design::PopUpPicker;
using design::SegmentedPicker;
using design::ToggleRow;

namespace {

// The tables below use positions in this list: 3 is the last entry and 4 is the first index past
// the end. Adding or removing an entry means changing those rows too.
const QStringList qualities = {QStringLiteral("Auto"), QStringLiteral("Original"), QStringLiteral("Medium · 720p"),
                               QStringLiteral("Low · 480p")};
// Positions matter here as well: "120 sec" is 3, "240 sec" is 5, and 6 is past the end.
const QStringList buffers = {QStringLiteral("30 sec"),  QStringLiteral("60 sec"),  QStringLiteral("90 sec"),
                             QStringLiteral("120 sec"), QStringLiteral("180 sec"), QStringLiteral("240 sec")};

// A control alone in a shown window, with the keyboard focus.
template <typename Control>
void showFocused(Control &control)
{
    // Takes the preferred size but widens it to at least 200 pixels; the zero leaves the height as
    // it is.
    control.resize(control.sizeHint().expandedTo(QSize(200, 0)));
    control.show();
    QVERIFY(QTest::qWaitForWindowExposed(&control));
    control.activateWindow();
    // The reason matters: focus arrives as if by Tab, and the toggle test later checks whether the
    // focus ring shows.
    control.setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(control.hasFocus());
}

// Lists the first argument of each recorded signal in order, so one comparison covers number,
// values and sequence. Two signals carrying 1 and 2 give {1, 2}; a silent spy gives an empty list.
// Each recorded signal must have an argument.
QList<int> emitted(const QSignalSpy &spy)
{
    QList<int> values;
    for (const QList<QVariant> &arguments : spy)
        values << arguments.first().toInt();
    return values;
}

// The menu's entry with this title.
QAction *menuAction(QMenu *menu, const QString &title)
{
    // Matches the whole title exactly and gives null when no entry has it, so the caller checks
    // the result before using it.
    for (QAction *action : menu->actions()) {
        if (action->text() == title)
            return action;
    }
    return nullptr;
}

} // namespace

class TestSettingsControls : public QObject {
    Q_OBJECT

private slots:
    // Runs once before the first test, and no test here switches the palette afterwards.
    void initTestCase() { OndrelPalette::activate(std::nullopt, false); }

    void toggleRowFlipsOnceByClickOrSpace_data()
    {
        QTest::addColumn<bool>("initially");
        QTest::addColumn<bool>("byKey");
        QTest::newRow("off, clicked") << false << false;
        QTest::newRow("on, clicked") << true << false;
        QTest::newRow("off, space") << false << true;
        QTest::newRow("on, space") << true << true;
    }

    void toggleRowFlipsOnceByClickOrSpace()
    {
        QFETCH(bool, initially);
        QFETCH(bool, byKey);
        ToggleRow toggle(QStringLiteral("Launch Ondrel at login"));
        toggle.setChecked(initially);
        showFocused(toggle);
        // Attached after the starting state is set, so only the click or key press is counted.
        QSignalSpy clicks(&toggle, &ToggleRow::clicked);
        if (byKey)
            QTest::keyClick(&toggle, Qt::Key_Space);
        else
            QTest::mouseClick(&toggle, Qt::LeftButton, {}, toggle.switchRect().center());
        QCOMPARE(clicks.size(), 1);
        QCOMPARE(clicks.first().first().toBool(), !initially);
        QCOMPARE(toggle.isChecked(), !initially);
        // The row had focus by Tab before either input, so a click must put the ring away while
        // Space leaves it showing.
        QCOMPARE(toggle.showsFocusRing(), byKey);
    }

    // The state writes the shown value back: that is not the owner's change.
    void toggleRowSetFromTheStateEmitsNoClick()
    {
        ToggleRow toggle(QStringLiteral("Maintenance mode"));
        QSignalSpy clicks(&toggle, &ToggleRow::clicked);
        // Setting on and then off makes at least one call a real change, whatever state the row
        // starts in.
        toggle.setChecked(true);
        toggle.setChecked(false);
        QVERIFY(clicks.isEmpty());
    }

    void toggleRowIsNamedAndWrapsWhenNarrow()
    {
        const QString label = QStringLiteral("Keep this computer awake while the server is running");
        ToggleRow toggle(label);
        QCOMPARE(toggle.accessibleName(), label);
        QVERIFY(toggle.isCheckable());
        // The height at the preferred width is the baseline; at the minimum width the label has to
        // break over more lines, so the row must ask for strictly more.
        const int wide = toggle.heightForWidth(toggle.sizeHint().width());
        QVERIFY(toggle.heightForWidth(toggle.minimumSizeHint().width()) > wide);
    }

    void segmentedPickerChoosesByClickAndArrows_data()
    {
        QTest::addColumn<int>("initially");
        QTest::addColumn<QList<int>>("keys");      // none: a click on `clicked`
        QTest::addColumn<int>("clicked");
        // Set to -1 in the rows that use keys, where it is not read.
        QTest::addColumn<int>("chosen");
        QTest::addColumn<QList<int>>("emits");

        QTest::newRow("click another") << 0 << QList<int>{} << 2 << 2 << QList<int>{2};
        QTest::newRow("click the chosen one") << 1 << QList<int>{} << 1 << 1 << QList<int>{};
        QTest::newRow("click with none chosen") << -1 << QList<int>{} << 3 << 3 << QList<int>{3};
        QTest::newRow("right") << 0 << QList<int>{Qt::Key_Right} << -1 << 1 << QList<int>{1};
        QTest::newRow("left") << 2 << QList<int>{Qt::Key_Left} << -1 << 1 << QList<int>{1};
        // The arrows stop at the ends instead of wrapping round, and a press that changes nothing
        // sends no signal.
        QTest::newRow("right at the end stays") << 3 << QList<int>{Qt::Key_Right} << -1 << 3 << QList<int>{};
        QTest::newRow("left at the start stays") << 0 << QList<int>{Qt::Key_Left} << -1 << 0 << QList<int>{};
        // Each step is reported, not just the final one.
        QTest::newRow("right twice") << 0 << QList<int>{Qt::Key_Right, Qt::Key_Right} << -1 << 2 << QList<int>{1, 2};
        QTest::newRow("right with none chosen") << -1 << QList<int>{Qt::Key_Right} << -1 << 0 << QList<int>{0};
        // With nothing chosen, Left enters from the far end and Right from the start.
        QTest::newRow("left with none chosen") << -1 << QList<int>{Qt::Key_Left} << -1 << 3 << QList<int>{3};
        QTest::newRow("end") << 0 << QList<int>{Qt::Key_End} << -1 << 3 << QList<int>{3};
        QTest::newRow("home") << 2 << QList<int>{Qt::Key_Home} << -1 << 0 << QList<int>{0};
    }

    void segmentedPickerChoosesByClickAndArrows()
    {
        QFETCH(int, initially);
        QFETCH(QList<int>, keys);
        QFETCH(int, clicked);
        QFETCH(int, chosen);
        QFETCH(QList<int>, emits);
        SegmentedPicker picker(qualities);
        picker.setCurrentIndex(initially);
        showFocused(picker);
        QSignalSpy picks(&picker, &SegmentedPicker::picked);
        // A row uses either the mouse or keys: with no keys the click happens here and the loop
        // below does nothing.
        if (keys.isEmpty())
            QTest::mouseClick(&picker, Qt::LeftButton, {}, picker.segmentRect(clicked).center());
        for (int key : keys)
            QTest::keyClick(&picker, Qt::Key(key));
        QCOMPARE(emitted(picks), emits);
        QCOMPARE(picker.currentIndex(), chosen);
    }

    // A press on one segment released over another chooses neither, as with buttons.
    void segmentedPickerIgnoresADragAcrossSegments()
    {
        SegmentedPicker picker(qualities);
        // The choice starts on a third segment, so a change to either the pressed or the released
        // one would be noticed.
        picker.setCurrentIndex(0);
        showFocused(picker);
        QSignalSpy picks(&picker, &SegmentedPicker::picked);
        QTest::mousePress(&picker, Qt::LeftButton, {}, picker.segmentRect(1).center());
        QTest::mouseRelease(&picker, Qt::LeftButton, {}, picker.segmentRect(2).center());
        QVERIFY(picks.isEmpty());
        QCOMPARE(picker.currentIndex(), 0);
    }

    void segmentedPickerSetFromTheStateEmitsNothing_data()
    {
        QTest::addColumn<int>("given");
        QTest::addColumn<int>("kept");
        QTest::newRow("inside") << 2 << 2;
        QTest::newRow("none") << -1 << -1;
        // An index past the end clears the choice; it is not pulled back to the last segment.
        QTest::newRow("past the end") << 4 << -1;
    }

    void segmentedPickerSetFromTheStateEmitsNothing()
    {
        QFETCH(int, given);
        QFETCH(int, kept);
        SegmentedPicker picker(qualities);
        // Starts from 1, which no row expects to keep, so a call that was ignored would fail the
        // comparison.
        picker.setCurrentIndex(1);
        QSignalSpy picks(&picker, &SegmentedPicker::picked);
        picker.setCurrentIndex(given);
        QCOMPARE(picker.currentIndex(), kept);
        QVERIFY(picks.isEmpty());
        // Every segment gets a part of the width; none is left without a title's room.
        picker.resize(picker.sizeHint());
        for (int index = 0; index < qualities.size(); ++index)
            QVERIFY(picker.segmentRect(index).width() >= QFontMetrics(picker.font()).horizontalAdvance(qualities.at(index)));
    }

    void popUpPickerChoosesFromItsMenu_data()
    {
        QTest::addColumn<int>("initially");
        QTest::addColumn<int>("openKey");     // 0: opened by a click
        QTest::addColumn<QString>("choice");  // empty: chosen with Down and Return
        QTest::addColumn<int>("chosen");
        QTest::addColumn<QList<int>>("emits");

        QTest::newRow("click, another") << 3 << 0 << "240 sec" << 5 << QList<int>{5};
        QTest::newRow("click, the chosen one") << 3 << 0 << "120 sec" << 3 << QList<int>{};
        QTest::newRow("click, none chosen before") << -1 << 0 << "30 sec" << 0 << QList<int>{0};
        // The menu opens with entry 3 active, so one Down reaches 4 and Return chooses it.
        QTest::newRow("space, down, return") << 3 << int(Qt::Key_Space) << "" << 4 << QList<int>{4};
        QTest::newRow("return, down, return") << 1 << int(Qt::Key_Return) << "" << 2 << QList<int>{2};
        // Down only opens the menu here and does not move the choice: entry 0 must still be active
        // before "90 sec" is clicked.
        QTest::newRow("arrow opens") << 0 << int(Qt::Key_Down) << "90 sec" << 2 << QList<int>{2};
    }

    void popUpPickerChoosesFromItsMenu()
    {
        QFETCH(int, initially);
        QFETCH(int, openKey);
        QFETCH(QString, choice);
        QFETCH(int, chosen);
        QFETCH(QList<int>, emits);
        PopUpPicker picker;
        picker.setItems(buffers);
        picker.setCurrentIndex(initially);
        showFocused(picker);
        QSignalSpy picks(&picker, &PopUpPicker::picked);

        if (openKey)
            QTest::keyClick(&picker, Qt::Key(openKey));
        else
            QTest::mouseClick(&picker, Qt::LeftButton);
        // Gives the open menu, and null once it has closed, which the tests use to wait for the
        // end of a choice.
        QMenu *menu = picker.menu();
        QVERIFY(menu);
        QTRY_VERIFY(menu->isVisible());
        QCOMPARE(menu->actions().size(), buffers.size());
        // The chosen item is the active one, so the arrows start from it.
        if (initially >= 0)
            QCOMPARE(menu->activeAction(), menu->actions().at(initially));

        if (choice.isEmpty()) {
            QTest::keyClick(menu, Qt::Key_Down);
            QTest::keyClick(menu, Qt::Key_Return);
        } else {
            QAction *action = menuAction(menu, choice);
            QVERIFY(action);
            // An entry is not a widget, so the click goes to the menu at the centre of the entry's
            // rectangle.
            QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
        }
        // The menu may close only after further events, so the results are read once it is gone.
        QTRY_VERIFY(!picker.menu());
        QCOMPARE(emitted(picks), emits);
        QCOMPARE(picker.currentIndex(), chosen);
        QCOMPARE(picker.currentText(), buffers.at(chosen));
    }

    void popUpPickerDismissedChoosesNothing()
    {
        PopUpPicker picker;
        picker.setItems(buffers);
        picker.setCurrentIndex(1);
        showFocused(picker);
        QSignalSpy picks(&picker, &PopUpPicker::picked);
        QTest::keyClick(&picker, Qt::Key_Space);
        QVERIFY(picker.menu());
        QTRY_VERIFY(picker.menu()->isVisible());
        QTest::keyClick(picker.menu(), Qt::Key_Escape);
        // Waiting for the menu to go first means a late signal from closing would still be caught
        // by the check below.
        QTRY_VERIFY(!picker.menu());
        QVERIFY(picks.isEmpty());
        QCOMPARE(picker.currentIndex(), 1);
    }

    void popUpPickerSetFromTheStateEmitsNothing_data()
    {
        QTest::addColumn<int>("given");
        QTest::addColumn<int>("kept");
        QTest::addColumn<QString>("shown");
        QTest::newRow("an item") << 5 << 5 << "240 sec";
        QTest::newRow("none") << -1 << -1 << "";
        // Past the end counts as none chosen, so the text is empty and the earlier "120 sec" does
        // not linger.
        QTest::newRow("past the end") << 6 << -1 << "";
    }

    void popUpPickerSetFromTheStateEmitsNothing()
    {
        QFETCH(int, given);
        QFETCH(int, kept);
        QFETCH(QString, shown);
        PopUpPicker picker;
        picker.setAccessibleName(QStringLiteral("Transcode buffer"));
        picker.setItems(buffers);
        picker.setCurrentIndex(3);
        QSignalSpy picks(&picker, &PopUpPicker::picked);
        picker.setCurrentIndex(given);
        QCOMPARE(picker.currentIndex(), kept);
        QCOMPARE(picker.currentText(), shown);
        QVERIFY(picks.isEmpty());
        // A screen reader hears the picker's name and then the chosen item.
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(&picker);
        QVERIFY(accessible);
        QCOMPARE(accessible->text(QAccessible::Name), QStringLiteral("Transcode buffer"));
        // With nothing chosen the description must be empty too.
        QCOMPARE(accessible->text(QAccessible::Description), shown);
    }

    // A row too narrow for the label beside the picker puts the label above it, and the picker
    // never reaches past the row.
    void labelledRowStacksWhenNarrow_data()
    {
        // Negative values add width: -40 makes the row 40 pixels wider than it prefers.
        QTest::addColumn<int>("shortfall");  // pixels below the width of both on one line
        QTest::addColumn<bool>("stacked");
        QTest::newRow("room to spare") << -40 << false;
        QTest::newRow("exactly enough") << 0 << false;
        QTest::newRow("one pixel short") << 1 << true;
        QTest::newRow("narrower than the picker's own width") << 150 << true;
    }

    void labelledRowStacksWhenNarrow()
    {
        QFETCH(int, shortfall);
        QFETCH(bool, stacked);
        auto *label = new QLabel(QStringLiteral("Streaming quality"));
        auto *picker = new SegmentedPicker(qualities);
        design::LabelledRow row(label, picker);
        const int width = row.sizeHint().width() - shortfall;
        // Keeps the case meaningful: even the largest shortfall, 150, must leave a width the row
        // itself accepts.
        QVERIFY(width >= row.minimumSizeHint().width());
        // The height is asked for at this width, since a stacked row needs more of it than one on
        // a single line.
        row.resize(width, row.heightForWidth(width));
        row.show();
        QVERIFY(QTest::qWaitForWindowExposed(&row));
        QCOMPARE(row.isStacked(), stacked);
        // Compares the real positions with the flag. The bottom of a rectangle is its last pixel
        // row, so a stacked picker starts there or lower, and one beside the label starts above
        // it.
        QCOMPARE(picker->geometry().top() >= label->geometry().bottom(), stacked);
        // The right edge is the last pixel column, so in a row 300 wide it may be 299 at most.
        QVERIFY(picker->geometry().right() < width);
        QVERIFY(row.rect().contains(picker->geometry()));
    }
};

ONDREL_TEST_MAIN(TestSettingsControls)
#include "tst_SettingsControls.moc"
