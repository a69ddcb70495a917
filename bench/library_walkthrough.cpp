// The owner's walk through the library, on the whole application in a fresh home: a folder of
// generated clips as the movie folder, the real window and server. Follows the scan on the
// Library screen to its end, searches, opens one film's detail sheet (poster and technical
// details), corrects its title in the metadata editor, and reads the corrected title back from
// the web library over HTTP. Screenshots go to <build>/screenshots/walkthrough-*.png.
//
// Usage (one run a process; the home is made and removed by the program; port 8000 must be free):
//   unshare -n sh -c 'ip link set lo up && exec xvfb-run -a -s "-screen 0 1600x1000x24"
//     build/bench/ondrel_library_walkthrough'   (one line)
// --clips N (at least 5) adds plain reels, so a longer scan shows the scan card on the way.
// Each step prints "ok: …" or "FAILED: …"; exit status 0 when every step passed.
#include "FreshHome.h"
#include "app/OndrelApp.h"
#include "design/SymbolLabel.h"
#include "models/AppState.h"
#include "platform/Paths.h"
#include "views/library/LibraryMovieListModel.h"
#include "views/library/LibraryMoviesCard.h"
#include "views/library/LibraryView.h"
#include "views/library/MetadataEditorSheet.h"
#include "views/library/MovieDetailSheet.h"
#include "views/library/MoviePosterView.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMainWindow>
#include <QNetworkAccessManager>
#include <QNetworkCookie>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QPointer>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrlQuery>

#include <cstdio>
#include <functional>

namespace {

using ondrel::bench::waitFor;
ondrel::bench::Steps steps;

using namespace ondrel;

constexpr int scanLimitMs = 240'000;
constexpr int widgetLimitMs = 30'000;
constexpr int webLimitMs = 20'000;

// The clips, named as a collection is: title and year. The searched one matches no other.
const QStringList clipNames = {
    QStringLiteral("Harbour Lights (1951)"), QStringLiteral("Northern Crossing (1956)"),
    QStringLiteral("Quiet Orchard (1962)"),  QStringLiteral("Silver Meridian (1968)"),
    QStringLiteral("Winter Canal (1973)"),
};
const QString searchText = QStringLiteral("orchard");
const QString searchedTitle = QStringLiteral("Quiet Orchard");
const QString correctedTitle = QStringLiteral("The Quiet Orchard Restored");

int clipCount = int(clipNames.size());



void saveShot(QWidget *widget, const QString &name)
{
    const QString shot = QStringLiteral(ONDREL_BUILD_DIR "/screenshots/walkthrough-") + name;
    QDir().mkpath(QFileInfo(shot).path());
    if (!widget->grab().save(shot))
        std::printf("note: could not save %s\n", qPrintable(shot));
}

QAbstractButton *visibleButton(QWidget *root, const QString &text)
{
    for (QAbstractButton *button : root->findChildren<QAbstractButton *>()) {
        if (button->isVisible() && button->text() == text)
            return button;
    }
    return nullptr;
}

QStringList listedTitles(const LibraryMoviesCard *card)
{
    QStringList titles;
    for (int row = 0; row < card->listModel()->rowCount(); ++row)
        titles << card->listModel()->index(row).data().toString();
    return titles;
}

// Brings a widget of the page into view, so the screenshot shows it.
void scrollTo(LibraryView *view, QWidget *widget)
{
    view->ensureWidgetVisible(widget, 0, 40);
    QCoreApplication::processEvents();
}

// One answer of the web server: status, Set-Cookie values and body.
struct WebAnswer {
    int status = 0;
    QList<QNetworkCookie> cookies;
    QByteArray body;
    QString error;
};

WebAnswer fetch(QNetworkAccessManager &network, QNetworkRequest request, const QByteArray *form = nullptr)
{
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setTransferTimeout(10'000);
    QNetworkReply *reply = nullptr;
    if (form) {
        request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/x-www-form-urlencoded"));
        reply = network.post(request, *form);
    } else {
        reply = network.get(request);
    }
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    WebAnswer answer;
    answer.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    answer.cookies = reply->header(QNetworkRequest::SetCookieHeader).value<QList<QNetworkCookie>>();
    answer.body = reply->readAll();
    if (reply->error() != QNetworkReply::NoError && answer.status == 0)
        answer.error = reply->errorString();
    reply->deleteLater();
    return answer;
}

// Step 5: the web library, signed in as the administrator, finds the corrected title.
void checkWebLibrary()
{
    QFile passwordFile(platform::Paths::dataFolder() + QStringLiteral("/Backend/FIRST-RUN-PASSWORD.txt"));
    if (!passwordFile.open(QIODevice::ReadOnly)) {
        steps.report(false, QStringLiteral("no first-run password at ") + passwordFile.fileName());
        return;
    }
    const QString password = QString::fromUtf8(passwordFile.readLine()).trimmed();

    QNetworkAccessManager network;
    network.setProxy(QNetworkProxy::NoProxy);
    const QUrl base(QStringLiteral("http://127.0.0.1:8000"));
    QUrlQuery fields;
    fields.addQueryItem(QStringLiteral("username"), QStringLiteral("admin"));
    fields.addQueryItem(QStringLiteral("password"), password);
    const QByteArray form = fields.query(QUrl::FullyEncoded).toUtf8();
    const WebAnswer signIn = fetch(network, QNetworkRequest(base.resolved(QUrl(QStringLiteral("/login")))), &form);
    QByteArray session;
    for (const QNetworkCookie &cookie : signIn.cookies) {
        if (cookie.name() == "ondrel_session")
            session = cookie.value();
    }
    if (!steps.report(signIn.status == 303 && !session.isEmpty(),
                QStringLiteral("signed in to the web library as admin (answer %1%2)")
                    .arg(signIn.status)
                    .arg(signIn.error.isEmpty() ? QString() : QStringLiteral(", ") + signIn.error)))
        return;

    QUrl search = base.resolved(QUrl(QStringLiteral("/")));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("q"), correctedTitle);
    search.setQuery(query);
    const QByteArray card = QByteArrayLiteral("<span class=\"title\">") + correctedTitle.toUtf8() + "</span>";
    WebAnswer page;
    QElapsedTimer timer;
    timer.start();
    const bool found = waitFor(
        [&] {
            QNetworkRequest request(search);
            request.setRawHeader("Cookie", "ondrel_session=" + session);
            page = fetch(network, request);
            return page.status == 200 && page.body.contains(card);
        },
        webLimitMs);
    steps.report(found, found ? QStringLiteral("the web library lists \"%1\" for /?%2 (answered within %3 s)")
                              .arg(correctedTitle, search.query(QUrl::FullyEncoded))
                              .arg(timer.elapsed() / 1000.0, 0, 'f', 1)
                        : QStringLiteral("the web library does not list \"%1\" for /?q=… within %2 s (last answer %3, %4 bytes)")
                              .arg(correctedTitle)
                              .arg(webLimitMs / 1000)
                              .arg(page.status)
                              .arg(page.body.size()));
}

void walk(OndrelApp &app)
{
    AppState &state = app.appState();
    QMainWindow &window = app.window();

    // 1. The Library screen follows the scan to its end.
    state.setSelection(Section::library);
    LibraryView *view = nullptr;
    waitFor([&] { return (view = window.findChild<LibraryView *>()) && view->isVisible(); }, widgetLimitMs);
    if (!steps.report(view, QStringLiteral("the Library screen is shown")))
        return;
    bool scanCardSeen = false;
    bool scanningSeen = false;
    const auto scanComplete = [&] {
        if (!scanCardSeen && view->scanCard()->isVisible()) {
            scanCardSeen = true;
            saveShot(&window, QStringLiteral("library-scanning.png"));
        }
        scanningSeen = scanningSeen || state.isScanning();
        // After a complete scan the summary line takes the scan card's place.
        const design::SymbolLabel *summary = view->summaryLabel();
        return summary->isVisible() && !summary->text().isEmpty()
            && state.scanProgressText().startsWith(QStringLiteral("Scan complete"))
            && view->moviesCard()->listModel()->rowCount() == clipCount;
    };
    QElapsedTimer timer;
    timer.start();
    const bool completed = waitFor(scanComplete, scanLimitMs);
    scrollTo(view, view->summaryLabel());
    saveShot(&window, QStringLiteral("library-scanned.png"));
    if (!steps.report(completed, completed ? QStringLiteral("%1: the summary \"%5\" on the Library screen after %2 s%3, %4 movies listed")
                                           .arg(state.scanProgressText())
                                           .arg(timer.elapsed() / 1000.0, 0, 'f', 1)
                                           .arg(scanCardSeen ? QStringLiteral(" (the scan card followed it)")
                                                 : scanningSeen ? QStringLiteral(" (scanning, but no scan card seen)")
                                                                : QStringLiteral(" (done before the screen saw it scanning)"))
                                           .arg(view->moviesCard()->listModel()->rowCount())
                                           .arg(view->summaryLabel()->text())
                                     : QStringLiteral("no \"Scan complete\" within %1 s; progress \"%5\", status \"%2\", summary \"%3\", %4 movies listed")
                                           .arg(scanLimitMs / 1000)
                                           .arg(view->statusLabel()->text(), view->summaryLabel()->text())
                                           .arg(view->moviesCard()->listModel()->rowCount())
                                           .arg(state.scanProgressText())))
        return;

    // 2. A search that matches one film.
    LibraryMoviesCard *card = view->moviesCard();
    card->searchField()->setFocus();
    QTest::keyClicks(card->searchField(), searchText);
    waitFor([&] { return card->listModel()->rowCount() == 1; }, widgetLimitMs);
    scrollTo(view, card->list());
    saveShot(&window, QStringLiteral("library-search.png"));
    const QStringList found = listedTitles(card);
    if (!steps.report(found == QStringList{searchedTitle},
                QStringLiteral("searching \"%1\" lists %2 row(s): %3; count \"%4\"")
                    .arg(searchText)
                    .arg(found.size())
                    .arg(found.join(QStringLiteral(", ")), card->countLabel()->text())))
        return;

    // 3. The film's detail sheet, its poster and technical details.
    const QRect row = card->list()->visualRect(card->listModel()->index(0));
    QTest::mouseClick(card->list()->viewport(), Qt::LeftButton, {}, row.center());
    QPointer<MovieDetailSheet> sheet;
    waitFor([&] { return (sheet = view->detailSheet()) && sheet->isVisible(); }, widgetLimitMs);
    if (!steps.report(sheet, QStringLiteral("clicking the row opens the detail sheet")))
        return;
    const bool posterShown = waitFor(
        [&] { return sheet && sheet->posterView() && !sheet->posterView()->showsPlaceholder(); }, widgetLimitMs);
    const auto technicalShown = [&] {
        return sheet && !sheet->model().technicalDetailsLoading && !sheet->model().videoRows.isEmpty();
    };
    const bool technical = waitFor(technicalShown, widgetLimitMs);
    if (!sheet) {
        steps.report(false, QStringLiteral("the detail sheet closed by itself"));
        return;
    }
    saveShot(sheet, QStringLiteral("detail.png"));
    steps.report(sheet->model().title == searchedTitle,
           QStringLiteral("the sheet shows \"%1\" (%2)").arg(sheet->model().title, sheet->model().year));
    steps.report(posterShown, posterShown ? QStringLiteral("the poster shows (%1 × %2)")
                                          .arg(sheet->posterView()->image().width())
                                          .arg(sheet->posterView()->image().height())
                                    : QStringLiteral("the poster area still shows the placeholder"));
    QStringList facts;
    for (const DetailRow &fact : sheet->model().videoRows)
        facts << fact.label + QStringLiteral(" = ") + fact.value;
    steps.report(technical, technical ? QStringLiteral("technical details: ") + facts.join(QStringLiteral("; "))
                                : QStringLiteral("technical details still loading after %1 s").arg(widgetLimitMs / 1000));

    // 4. The title corrected in the metadata editor reaches the list.
    QAbstractButton *edit = visibleButton(sheet, QStringLiteral("Edit Metadata…"));
    if (!steps.report(edit, QStringLiteral("the sheet has \"Edit Metadata…\"")))
        return;
    edit->click();
    QPointer<MetadataEditorSheet> editor;
    waitFor([&] { return sheet && (editor = sheet->metadataEditor()) && editor->isVisible(); }, widgetLimitMs);
    if (!steps.report(editor, QStringLiteral("the metadata editor opens")))
        return;
    auto *titleField = editor->findChild<QLineEdit *>(QStringLiteral("Title"));
    QAbstractButton *save = visibleButton(editor, QStringLiteral("Save Metadata"));
    if (!steps.report(titleField && save, QStringLiteral("the editor has a Title field and \"Save Metadata\"")))
        return;
    titleField->selectAll();
    QTest::keyClicks(titleField, correctedTitle);
    saveShot(editor, QStringLiteral("editor.png"));
    save->click();
    timer.restart();
    const bool corrected = waitFor(
        [&] {
            const QStringList titles = listedTitles(card);
            return (!editor || !editor->isVisible()) && titles.contains(correctedTitle);
        },
        widgetLimitMs);
    // The search still reads "orchard", which the corrected title matches too.
    steps.report(corrected, corrected ? QStringLiteral("the library list shows \"%1\" %2 s after saving")
                                      .arg(correctedTitle)
                                      .arg(timer.elapsed() / 1000.0, 0, 'f', 1)
                                : QStringLiteral("the library list shows %1, not \"%2\"")
                                      .arg(listedTitles(card).join(QStringLiteral(", ")), correctedTitle));
    if (sheet)
        saveShot(sheet, QStringLiteral("detail-corrected.png"));
    if (QAbstractButton *done = sheet ? visibleButton(sheet, QStringLiteral("Done")) : nullptr)
        done->click();
    waitFor([&] { return !sheet || !sheet->isVisible(); }, widgetLimitMs);
    saveShot(&window, QStringLiteral("library-corrected.png"));

    // 5. The web library after its next index load.
    checkWebLibrary();
}

} // namespace

int main(int argc, char *argv[])
{
    ondrel::bench::FreshHome home(QStringLiteral("ondrel-walkthrough"));
    for (int i = 1; i + 1 < argc; ++i) {
        if (qstrcmp(argv[i], "--clips") == 0)
            clipCount = qBound(int(clipNames.size()), QByteArray(argv[i + 1]).toInt(), 500);
    }
    QStringList names = clipNames;
    for (int reel = 1; names.size() < clipCount; ++reel)
        names << QStringLiteral("Reel %1 (%2)").arg(reel).arg(1900 + reel % 100);
    // Large enough that the frame size reads as a resolution (three digits each way).
    if (!home.prepare(names, QStringLiteral("320x180")))
        return 2;

    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Ondrel"));
    ondrel::platform::Paths::setResourcesFolderOverride(QStringLiteral(ONDREL_BUILD_RESOURCES));
    auto app = std::make_unique<ondrel::OndrelApp>();
    app->window().resize(1440, 900);
    app->show();

    // Inside the running event loop, as the owner's clicks are; sheets closed on the way are deleted.
    QTimer::singleShot(0, [&] {
        walk(*app);
        QCoreApplication::quit();
    });
    application.exec();
    // The application's teardown stops the server it started.
    app.reset();
    return steps.finish();
}
