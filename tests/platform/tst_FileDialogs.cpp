// The desktop's own panels as the screens open them: the title and the accept button the owner
// sees. Each panel is read while it is open and then cancelled.
#include "platform/FileDialogs.h"
#include "support/TestEnvironment.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QPushButton>
#include <QTimer>


using namespace ondrel;
using platform::FileDialogs;

namespace {

enum class Panel { folder, folderAt, file, saveFile };

struct SeenPanel {
    QString title;
    QString acceptTitle;
    QString folder;
};

// Opens the panel, reads it once it shows, cancels it; what it showed and what it answered.
std::pair<SeenPanel, std::optional<QString>> openAndCancel(Panel panel, const QString &prompt)
{
    SeenPanel seen;
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible())
            return;
        poll.stop();
        seen.title = dialog->windowTitle();
        seen.folder = dialog->directory().absolutePath();
        if (auto *buttons = dialog->findChild<QDialogButtonBox *>()) {
            for (QAbstractButton *button : buttons->buttons()) {
                if (buttons->buttonRole(button) == QDialogButtonBox::AcceptRole)
                    seen.acceptTitle = button->text();
            }
        }
        dialog->reject();
    });
    poll.start();

    FileDialogs &dialogs = FileDialogs::instance();
    const QString title = QStringLiteral("Panel title");
    std::optional<QString> answer;
    switch (panel) {
    case Panel::folder:
        answer = dialogs.chooseFolder(nullptr, title, QString(), prompt);
        break;
    case Panel::folderAt:
        answer = dialogs.chooseFolderAt(nullptr, title, QString(), prompt, QString());
        break;
    case Panel::file:
        answer = dialogs.chooseFile(nullptr, title, QString(), prompt, {});
        break;
    case Panel::saveFile:
        answer = dialogs.chooseSaveFile(nullptr, title, QString(), prompt, QStringLiteral("Backup.zip"));
        break;
    }
    return {seen, answer};
}

} // namespace

class TestFileDialogs : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Qt's own panel, the one shown wherever the desktop offers none.
        QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs, true);
    }

    void acceptButtonIsTitled_data()
    {
        QTest::addColumn<int>("panel");
        QTest::addColumn<QString>("prompt");
        QTest::addColumn<QString>("acceptTitle");
        QTest::newRow("folder, own prompt") << int(Panel::folder) << QStringLiteral("Choose Folder")
                                            << QStringLiteral("Choose Folder");
        QTest::newRow("folder at, own prompt") << int(Panel::folderAt) << QStringLiteral("Use Folder")
                                               << QStringLiteral("Use Folder");
        QTest::newRow("file, no prompt") << int(Panel::file) << QString() << QStringLiteral("&Open");
        QTest::newRow("file, own prompt") << int(Panel::file) << QStringLiteral("Import") << QStringLiteral("Import");
        QTest::newRow("save, no prompt") << int(Panel::saveFile) << QString() << QStringLiteral("&Save");
        QTest::newRow("save, own prompt") << int(Panel::saveFile) << QStringLiteral("Export")
                                          << QStringLiteral("Export");
    }

    // A panel without a prompt of its own keeps Qt's "Open" or "Save", never an empty button.
    void acceptButtonIsTitled()
    {
        QFETCH(int, panel);
        QFETCH(QString, prompt);
        QFETCH(QString, acceptTitle);
        const auto [seen, answer] = openAndCancel(Panel(panel), prompt);
        QCOMPARE(seen.title, QStringLiteral("Panel title"));
        QCOMPARE(seen.acceptTitle, acceptTitle);
        QCOMPARE(answer, std::nullopt);
        // Without a folder of its own, a panel opens at home, wherever Ondrel was started from.
        QCOMPARE(seen.folder, QDir(QDir::homePath()).absolutePath());
    }
};

ONDREL_TEST_MAIN(TestFileDialogs)
#include "tst_FileDialogs.moc"
