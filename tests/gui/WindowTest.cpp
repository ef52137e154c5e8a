// Window tests: the real program's window, offscreen, clicked as a person would.
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>
#include <thread>

#include "gui/GuiSupport.h"
#include "support/Archives.h"
#include "support/MuteListener.h"
#include "ui/qt/WizardProgram.h"

// Drives the real wizard program offscreen with QTest mouse and key events, checking its pages,
// captions, message boxes, dialogs, progress lines and a whole single-seat installation. Each test
// builds a fresh WizardProgram, calls Start, and then reads the window's widgets by object name or
// the controller's form. initTestCase points the registry at a file inside the temporary FMachine
// folder and writes the shared Manifest beside the program. Tests that empty the manifest, set
// environment variables or lay out a package set put them back afterwards, so the next test's
// program starts from the same state.
class WindowTest : public QObject {
    Q_OBJECT
private slots:
    // FMachine must exist because the registry file and the missing-folder path both live inside
    // it. The programs folder given here, /opt/programs, is the base that the parameters page
    // later shows as the default target folder.
    void initTestCase() {
        QVERIFY(FMachine.isValid());
        UseRegistry(FMachine.filePath("registry.reg"), "/opt/programs");
        WriteManifestBesideProgram(Manifest);
    }

    // Writing an empty manifest leaves no package list beside the program once the whole run has
    // finished.
    void cleanupTestCase() { WriteManifestBesideProgram({}); }

    void SelectionPageListsFivePackagesAndNextOpensParameters() {
        tv::WizardProgram program;
        program.Start();
        tv::WizardWindow& window = program.Window();
        // Waiting for the window to be exposed makes the later geometry and visibility checks read
        // a window that has really been laid out and shown.
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(window.windowTitle(), QString::fromUtf8("Tarvo Installation [ Offline Modus ]"));
        QVERIFY(!window.windowIcon().pixmap(48).isNull()); // the program's own icon
        QCOMPARE(window.Pages()->currentWidget()->objectName(), QString("tsSelect"));

        const auto& packages = window.PackageButtons();
        QCOMPARE(packages.size(), size_t(5));
        const char* captions[] = {"1 - Norvano", "2 - Datenbankserver", "3 - Datenbanken", "4 - Datenupdate",
                                  "5 - Stockado"};
        for (int i = 0; i < 5; ++i) {
            QCOMPARE(packages[i]->text(), QString::fromUtf8(captions[i]));
            QVERIFY(packages[i]->isVisible());
            // The package buttons are stacked 67 pixels apart from a top of 20, so the fifth
            // button (i = 4) starts at 20 + 268 = 288.
            QCOMPARE(packages[i]->geometry().top(), 20 + 67 * i);
        }
        QVERIFY(packages[0]->isChecked());
        QCOMPARE(window.Button("NextBtn")->text(), QString("Weiter"));
        QCOMPARE(window.Button("CloseBtn")->text(), QString::fromUtf8("Schließen"));
        // The back button is hidden on the first page and only appears once the wizard has moved
        // on.
        QVERIFY(!window.Button("BackBtn")->isVisible());
        SaveScreenshot(window, "selection");

        // Next leads from the selection page to the parameters page. There the next button's
        // caption becomes the install caption, and the folder is the registry's programs folder
        // joined with the first package's own folder.
        QTest::mouseClick(window.Button("NextBtn"), Qt::LeftButton);
        QCOMPARE(window.Pages()->currentWidget()->objectName(), QString("tsParams"));
        QCOMPARE(window.Button("NextBtn")->text(), QString("Installieren"));
        QVERIFY(window.Button("BackBtn")->isVisible());
        auto* folder = window.findChild<QLineEdit*>("edtFolder");
        QCOMPARE(folder->text(), QString("/opt/programs/Norvano 6"));
        SaveScreenshot(window, "parameters-1");

        // Back returns to the selection page, so navigation works in both directions.
        QTest::mouseClick(window.Button("BackBtn"), Qt::LeftButton);
        QCOMPARE(window.Pages()->currentWidget()->objectName(), QString("tsSelect"));
    }

    void ChoosingAPackageByClickPreparesItsParameters() {
        tv::WizardProgram program;
        program.Start();
        tv::WizardWindow& window = program.Window();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QRadioButton* server = window.PackageButtons()[1];
        // The click lands 8 pixels in from the left edge at half the height, on the radio button
        // itself. Selecting the second package must change the controller's install type before
        // Next is pressed.
        QTest::mouseClick(server, Qt::LeftButton, {}, QPoint(8, server->height() / 2));
        QCOMPARE(program.Controller().InstallType(), int(tv::pkDatabaseServer));
        QTest::mouseClick(window.Button("NextBtn"), Qt::LeftButton);
        // The parameters page fills the folder from the chosen package, so it differs from the
        // default package's folder.
        QCOMPARE(window.findChild<QLineEdit*>("edtFolder")->text(), QString("/opt/programs/Firebird 3"));
    }

    void CloseOnSelectionPageEndsTheProgram() {
        tv::WizardProgram program;
        program.Start();
        tv::WizardWindow& window = program.Window();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Close on the selection page hides the window and marks the controller's form as closed
        // instead of just moving to another page.
        QTest::mouseClick(window.Button("CloseBtn"), Qt::LeftButton);
        QVERIFY(!window.isVisible());
        QVERIFY(program.Controller().GetForm().Closed);
    }

    void ValidationBoxesSpeakGermanAndEscapeAnswersCancel() {
        tv::WizardProgram program;
        program.Start();
        tv::WizardWindow& window = program.Window();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QRadioButton* databases = window.PackageButtons()[2];
        QTest::mouseClick(databases, Qt::LeftButton, {}, QPoint(8, databases->height() / 2));
        QTest::mouseClick(window.Button("NextBtn"), Qt::LeftButton);
        auto* folder = window.findChild<QLineEdit*>("edtFolder");
        // The path lies inside the temporary folder and does not exist, which is what makes the
        // wizard ask whether to create it.
        const QString missing = FMachine.filePath("no/such/folder");
        folder->selectAll();
        // selectAll first, so the typed keys replace the default folder rather than adding to it.
        // The following check shows that typing reaches the controller's form.
        QTest::keyClicks(folder, missing);
        QCOMPARE(QString::fromStdString(program.Controller().GetForm().edtFolder.Text), missing);

        // AnswerNextBox fills this list with each box's title, message, buttons and default
        // button, so the German texts can be compared after the boxes have closed.
        std::vector<SeenBox> seen;
        // Escape on the question counts as No, so the information box follows; Escape ends it too.
        AnswerNextBox(seen, Qt::Key_Escape, "box-confirmation",
                      [&seen] { AnswerNextBox(seen, Qt::Key_Escape, "box-information", nullptr); });
        // Next checks the folder. The callback registered for the confirmation box arms the answer
        // for the information box, so both modal boxes are answered in the order they come.
        // Afterwards the page must be unchanged and the folder must not exist, because Escape
        // counted as No.
        QTest::mouseClick(window.Button("NextBtn"), Qt::LeftButton);

        QCOMPARE(seen.size(), size_t(2));
        QCOMPARE(seen[0].Title, QString::fromUtf8("Bestätigen"));
        QCOMPARE(seen[0].Message,
                 "Der Ordner " + missing +
                     QString::fromUtf8(" ist nicht vorhanden. Möchten sie den Ordner neu anlegen ?"));
        QCOMPARE(seen[0].Buttons, QStringList({"&Ja", "&Nein"}));
        QCOMPARE(seen[0].DefaultButton, QString("&Ja"));
        QCOMPARE(seen[1].Title, QString("Informationen"));
        QCOMPARE(seen[1].Buttons, QStringList({"OK"}));
        QCOMPARE(seen[1].DefaultButton, QString("OK"));
        QCOMPARE(window.Pages()->currentWidget()->objectName(), QString("tsParams"));
        QVERIFY(!QDir(missing).exists());
    }

    void StandardDialogsSpeakGermanAndNoTextIsMarkup() {
        tv::WizardProgram program;
        program.Start();
        tv::WizardWindow& window = program.Window();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Every label in the window must use plain text. The object name goes into the failure
        // message so that a failing label can be found.
        for (QLabel* label : window.findChildren<QLabel*>())
            QVERIFY2(label->textFormat() == Qt::PlainText, qPrintable(label->objectName()));

        // A message naming a folder with markup in its name shows the name as it is.
        tv::QtDialogs dialogs;
        // MessageDlg blocks in its own modal loop, so the answer is queued with zero delay
        // beforehand and runs once that loop spins, finding the box as the active modal widget.
        QTimer::singleShot(0, [] {
            QWidget* box = QApplication::activeModalWidget();
            QVERIFY(box);
            QCOMPARE(box->findChild<QLabel*>("Message")->textFormat(), Qt::PlainText);
            QTest::keyClick(box, Qt::Key_Return);
        });
        // The markup in the message is only a test string. The plain-text check above shows it is
        // displayed literally and not rendered.
        dialogs.MessageDlg("Der Ordner /srv/<b>Daten</b> fehlt", tv::MsgDlgType::Error, tv::mbOK);

        // The folder picker: Qt's own dialog, in German.
        QStringList texts;
        QTimer look; // until the picker is there, however long it takes to come
        look.setInterval(20);
        // The timer polls every 20 ms and stops at the first visible modal widget, so Escape is
        // sent only once. Button and label texts are collected before the picker closes.
        QObject::connect(&look, &QTimer::timeout, [&texts, &look] {
            QWidget* picker = QApplication::activeModalWidget();
            if (!picker || !picker->isVisible()) return;
            look.stop();
            SaveScreenshot(*picker, "folder-picker");
            for (QPushButton* button : picker->findChildren<QPushButton*>())
                texts << button->text();
            for (QLabel* label : picker->findChildren<QLabel*>())
                texts << label->text();
            QTest::keyClick(picker, Qt::Key_Escape);
        });
        look.start();
        std::string directory = FMachine.path().toStdString();
        // Escape cancels the picker, so BrowseForFolder returns false. The collected texts must
        // hold the German cancel caption and no English one.
        QVERIFY(!dialogs.BrowseForFolder("Ordner wählen", directory));
        QVERIFY2(texts.contains("Abbrechen"), qPrintable(texts.join('|')));
        QVERIFY2(!texts.contains("Cancel") && !texts.contains("&Cancel"), qPrintable(texts.join('|')));
    }

    void MessageBoxResultsFollowTheButtonUsed() {
        tv::QtDialogs dialogs;
        // Each case names the buttons shown and either a key to press or a caption to click, plus
        // the result MessageDlg must return.
        const struct {
            unsigned Buttons;
            Qt::Key Key;       // pressed, unless a button is clicked
            const char* Click; // caption of the button to click
            int Result;
        } cases[] = {
            {tv::mbYesNo, Qt::Key_Return, nullptr, tv::mrYes}, // Yes is the default
            {tv::mbYesNo, Qt::Key_Escape, nullptr, tv::mrCancel},
            {tv::mbYesNo, Qt::Key_unknown, "&Nein", tv::mrNo},
            {tv::mbYesNo, Qt::Key_unknown, "&Ja", tv::mrYes},
            {tv::mbOK, Qt::Key_Return, nullptr, tv::mrOk},
            {tv::mbOK, Qt::Key_Escape, nullptr, tv::mrCancel},
            {tv::mbYesNo | tv::mbOK, Qt::Key_Return, nullptr, tv::mrOk}, // OK wins the default
        };
        // For each case the answer is queued before MessageDlg blocks. It re-queues itself with
        // zero delay until a modal box exists, then presses the key or clicks every button whose
        // caption matches. The lambda refers to itself by reference, which holds because
        // MessageDlg returns before the lambda goes out of scope.
        for (const auto& c : cases) {
            std::function<void()> answer = [&] {
                QWidget* box = QApplication::activeModalWidget();
                if (!box) {
                    QTimer::singleShot(0, answer);
                    return;
                }
                if (!c.Click) {
                    QTest::keyClick(box, c.Key);
                    return;
                }
                for (QPushButton* button : box->findChildren<QPushButton*>())
                    if (button->text() == c.Click) button->click();
            };
            QTimer::singleShot(0, answer);
            QCOMPARE(dialogs.MessageDlg("Frage", tv::MsgDlgType::Confirmation, c.Buttons), c.Result);
        }
    }

    void ProcessMessagesHandlesWhatIsPendingAndNeverRunsTheIdlePass() {
        // The worker thread is joined before ProcessMessages, so both posts, one from this thread
        // and one from another, are pending when the pump runs.
        tv::QtEventLoop loop;
        int idle = 0;
        loop.OnIdle = [&] { ++idle; };
        int posted = 0;
        loop.Post([&] { ++posted; });
        std::thread worker([&] { loop.Post([&] { ++posted; }); });
        worker.join();
        QElapsedTimer timer;
        timer.start();
        // ProcessMessages must run both pending posts, return within a second and leave OnIdle
        // uncalled. Only WaitAsTheLoopDoes below may trigger the idle pass.
        loop.ProcessMessages();
        QVERIFY(timer.elapsed() < 1000); // it never waits for more
        QCOMPARE(posted, 2);
        QCOMPARE(idle, 0);

        // The idle pass belongs to the loop waiting, outside any pump.
        WaitAsTheLoopDoes();
        QVERIFY(idle > 0);
    }

    void ModeButtonsSwitchThroughTheWindow() {
        tv::WizardProgram program;
        program.Start();
        tv::WizardWindow& window = program.Window();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(window.Button("OfflineBtn")->isChecked());
        // Offline acts as a mode button that stays down: clicking it again while it is checked
        // changes neither its state nor the title.
        QTest::mouseClick(window.Button("OfflineBtn"), Qt::LeftButton); // a second click leaves it down
        QVERIFY(window.Button("OfflineBtn")->isChecked());
        QCOMPARE(window.windowTitle(), QString("Tarvo Installation [ Offline Modus ]"));

        // The login address points at a local port, so switching to online mode fails. The error
        // box's answer is armed before the click that leads to it.
        qputenv("TVINSTALL_LOGIN_URL", "https://127.0.0.1:9/login");
        std::vector<SeenBox> seen;
        AnswerNextBox(seen, Qt::Key_Return, "box-error", nullptr);
        QTest::mouseClick(window.Button("OnlineBtn"), Qt::LeftButton);
        // The login runs on the engine's thread; its failure comes as the box.
        QTRY_COMPARE_WITH_TIMEOUT(seen.size(), size_t(1), 120000);
        qunsetenv("TVINSTALL_LOGIN_URL");
        QCOMPARE(seen[0].Title, QString("Fehler"));
        QCOMPARE(seen[0].Message,
                 QString("Connect zum Updateserver ist fehlgeschlagen. Offlinemodus wird eingeschaltet"));
        // After the failed login the window falls back to offline mode, with the buttons and the
        // title both back.
        QVERIFY(!window.Button("OnlineBtn")->isChecked());
        QVERIFY(window.Button("OfflineBtn")->isChecked());
        QCOMPARE(window.windowTitle(), QString("Tarvo Installation [ Offline Modus ]"));
    }

    void StartWithoutManifestOrServerEndsOnTheErrorPage() {
        // With no manifest and no reachable server, the start has nothing to fall back on and ends
        // on the information page with an error.
        WriteManifestBesideProgram({});
        qputenv("TVINSTALL_LOGIN_URL", "https://127.0.0.1:9/login"); // nothing listens there
        tv::WizardProgram program;
        program.Start();
        // The variable and the manifest are restored as soon as Start returns and before any
        // check. A failing QCOMPARE returns from the test at once and would otherwise skip the
        // restore.
        qunsetenv("TVINSTALL_LOGIN_URL");
        WriteManifestBesideProgram(Manifest);
        tv::WizardWindow& window = program.Window();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(window.windowTitle(), QString("Tarvo Installation [ Online Modus ]"));
        QCOMPARE(window.Pages()->currentWidget()->objectName(), QString("tsInfo"));
        QCOMPARE(window.findChild<QLabel*>("lblInfo")->text(), QString("Fehler"));
        QCOMPARE(window.findChild<QLabel*>("lblStatusInfo")->text(),
                 QString("Connect zum Updateserver ist fehlgeschlagen. Programm wird beeendet"));
        auto* errors = window.findChild<QListWidget*>("ErrList");
        // The list holds exactly one error line, and it names the address that was tried.
        QCOMPARE(errors->count(), 1);
        QVERIFY(errors->item(0)->text().contains("127.0.0.1:9"));
        QCOMPARE(errors->item(0)->toolTip(), errors->item(0)->text()); // a long line is read whole
        // On the error page the close button reads Ok and the online button is hidden, so closing
        // is the only way on.
        QCOMPARE(window.Button("CloseBtn")->text(), QString("Ok"));
        QVERIFY(!window.Button("OnlineBtn")->isVisible());
        SaveScreenshot(window, "info-error");
        QTest::mouseClick(window.Button("CloseBtn"), Qt::LeftButton);
        QVERIFY(!window.isVisible());
        QVERIFY(program.Controller().GetForm().Closed);
    }

    void StartWaitingForTheServerShowsASmallWindowWhoseCancelEndsTheWait() {
        WriteManifestBesideProgram({});
        tv::testbed::MuteListener mute; // takes the connection and never answers
        // The host:port string is used both for the server variables and for the expected text of
        // the wait window.
        const QByteArray server = "127.0.0.1:" + QByteArray::number(mute.Port());
        qputenv("TVINSTALL_SERVER", server);
        qputenv("TVINSTALL_LOGIN_URL", "https://" + server + "/login");
        tv::WizardProgram program;
        QString text;
        QElapsedTimer timer;
        timer.start();
        // Once the small window is there, its Abbrechen ends the wait.
        QTimer look;
        look.setInterval(100);
        // Start waits for the server while still running the event loop, so this 100 ms timer
        // fires inside Start. Once the wait window is visible it stops, records the label, and
        // clicks the window's cancel button.
        QObject::connect(&look, &QTimer::timeout, [&] {
            QDialog* wait = program.Window().ConnectWaitWindow();
            if (!wait || !wait->isVisible()) return;
            look.stop();
            QVERIFY(QTest::qWaitForWindowExposed(wait));
            SaveScreenshot(*wait, "connect-wait");
            text = wait->findChild<QLabel*>("lblConnectWait")->text();
            QTest::mouseClick(wait->findChild<QPushButton*>("ConnectWaitCancelBtn"), Qt::LeftButton);
        });
        look.start();
        program.Start();
        qunsetenv("TVINSTALL_SERVER");
        qunsetenv("TVINSTALL_LOGIN_URL");
        WriteManifestBesideProgram(Manifest);
        QVERIFY(timer.elapsed() < 30000); // well before the server's time limit of a minute
        // The wait text is a fixed sentence ending in an ellipsis, then a line break, then
        // host:port.
        QCOMPARE(text, QString::fromUtf8("Verbindung zum Update-Server wird hergestellt \u2026\n") + server);
        QVERIFY(!program.Window().ConnectWaitWindow()->isVisible());
        // The start goes on as after a failed connection: the error page, then the end.
        tv::WizardWindow& window = program.Window();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(window.Pages()->currentWidget()->objectName(), QString("tsInfo"));
        QCOMPARE(window.findChild<QLabel*>("lblStatusInfo")->text(),
                 QString("Connect zum Updateserver ist fehlgeschlagen. Programm wird beeendet"));
    }

    void TheDownloadsSpeedLineSitsUnderTheBarAndMovesNothing() {
        tv::WizardProgram program;
        program.Start();
        tv::WizardWindow& window = program.Window();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        tv::TSetupWizardDlg& wizard = program.Controller();
        // What a download of 250 MB shows after a few seconds, through the client's events.
        wizard.GetForm().lblProgress.Caption = wizard.GetWizardText("capDownload");
        wizard.GetForm().lblFileName.Caption = "Datei nv_setup.exe";
        wizard.GetForm().pbDownload.Visible = true;
        wizard.SetPage(tv::tsProgress);
        wizard.IdWebDAVWorkBegin(tv::WorkMode::Read, 250'000'000);
        // The work events report cumulative bytes against the total of 250,000,000, and the 550 ms
        // pauses give the speed a measured time. The last value, 112,400,000 bytes, shows as 112,4
        // MB with a decimal comma.
        for (std::int64_t done : {20'000'000, 45'000'000, 70'000'000, 95'000'000, 112'400'000}) {
            QTest::qWait(550);
            wizard.IdWebDAVWork(tv::WorkMode::Read, done);
        }
        window.Reflect();
        auto* speed = window.findChild<QLabel*>("lblSpeed");
        QVERIFY(speed->isVisible());
        QVERIFY2(speed->text().startsWith(QString::fromUtf8("112,4 MB von 250,0 MB \u2013 ")),
                 qPrintable(speed->text()));
        QVERIFY2(speed->text().contains(QString::fromUtf8(" MB/s \u2013 noch ")), qPrintable(speed->text()));
        // Under the bar's frame, inside the page, and wide enough for its text.
        auto* frame = window.findChild<QGroupBox*>("gbProgressBar");
        // The speed line must start below the bar's frame, end inside the page, and be wide enough
        // for its text.
        QVERIFY(speed->geometry().top() >= frame->geometry().bottom());
        QVERIFY(speed->geometry().right() <= window.Pages()->width());
        QVERIFY(speed->fontMetrics().horizontalAdvance(speed->text()) <= speed->width());
        QCOMPARE(frame->geometry(), QRect(30, 82, 526, 50)); // where the design put it
        SaveScreenshot(window, "progress-download");
        wizard.GetForm().pbDownload.Visible = false;
    }

    // An archive's path deeper than the line: its start and its file's name stay readable.
    void ALongPathIsShownWithItsMiddleLeftOut() {
        tv::WizardProgram program;
        program.Start();
        tv::WizardWindow& window = program.Window();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        tv::TSetupWizardDlg& wizard = program.Controller();
        wizard.GetForm().lblProgress.Caption = wizard.GetWizardText("capUnzip");
        // The 90 repeated characters make the path wider than the label, which forces the middle
        // part to be left out.
        wizard.GetForm().lblFileName.Caption =
            "Datei /srv/Freigaben/Norvano/" + std::string(90, 'x') + "/Packages/db_base.zip";
        wizard.SetPage(tv::tsProgress);
        window.Reflect();
        auto* label = window.findChild<QLabel*>("lblFileName");
        QVERIFY2(label->text().startsWith("Datei /srv/Freigaben/"), qPrintable(label->text()));
        QVERIFY2(label->text().endsWith("/Packages/db_base.zip"), qPrintable(label->text()));
        // U+2026 marks where the middle was left out, and the start and the file name on either
        // side stay whole.
        QVERIFY(label->text().contains(QChar(0x2026)));
        QVERIFY(label->fontMetrics().horizontalAdvance(label->text()) <= label->contentsRect().width());
        SaveScreenshot(window, "progress-long-path");
        // A path that fits is shown unchanged, so the shortening only happens when the text is too
        // wide.
        wizard.GetForm().lblFileName.Caption = "Datei /srv/Packages/db_base.zip"; // fits: whole
        window.Reflect();
        QCOMPARE(label->text(), QString("Datei /srv/Packages/db_base.zip"));
    }

    void SingleSeatInstallationThroughTheWindow() {
        QTemporaryDir programs;
        // The layout fails if the installer cannot be copied. It also redirects the programs
        // folder to this temporary folder, so the installation writes there.
        QVERIFY(LayOutSingleSeatSet(programs.path()));

        tv::WizardProgram wizard;
        wizard.Start();
        tv::WizardWindow& window = wizard.Window();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTest::mouseClick(window.Button("NextBtn"), Qt::LeftButton);
        auto* single = window.findChild<QRadioButton*>("rbSingle");
        QTest::mouseClick(single, Qt::LeftButton, {}, QPoint(8, single->height() / 2));
        auto* editions = window.findChild<QComboBox*>("cbAppVers");
        // The edition box is only shown by the idle pass, so the loop must wait the way it does
        // when idle before the box is visible.
        WaitAsTheLoopDoes(); // the idle pass shows the edition box
        QVERIFY(editions->isVisible());
        editions->setCurrentIndex(1);
        SaveScreenshot(window, "parameters-1-single");
        // The unpacking page, caught on its first progress.
        bool seen = false;
        QString speedLine;
        // The window is the connection's context, so the connection ends with the window. The flag
        // keeps only the first progress on the progress page.
        QObject::connect(window.findChild<QProgressBar*>("pbUnzip"), &QProgressBar::valueChanged, &window,
                         [&] {
                             if (!seen && window.Pages()->currentWidget()->objectName() == "tsProgress") {
                                 seen = true;
                                 speedLine = window.findChild<QLabel*>("lblSpeed")->text();
                                 SaveScreenshot(window, "progress-unzip");
                             }
                         });
        QTest::mouseClick(window.Button("NextBtn"), Qt::LeftButton);
        // The check succeeds once the installation has left the running state while the window is
        // still visible, or fails after WindowEventDeadlineMs.
        QTRY_VERIFY_WITH_TIMEOUT(window.isVisible() && wizard.Controller().InstallState() != tv::isRunning,
                                 WindowEventDeadlineMs);
        QCOMPARE(window.Pages()->currentWidget()->objectName(), QString("tsInfo"));
        QCOMPARE(window.findChild<QLabel*>("lblStatusInfo")->text(),
                 QString::fromUtf8(
                     "Die Installation der Norvano Einzelplatzversion wurde erfolgreich durchgeführt."));
        // The file comes from the archive, so its presence proves the unpacking reached the
        // redirected programs folder.
        QVERIFY(QFile::exists(programs.path() + "/Norvano 6/System/db/nv.db"));
        QVERIFY(seen);
        QCOMPARE(speedLine, QString::fromUtf8("db_base.zip \u2013 Datei 1 von 2")); // under the bar
        SaveScreenshot(window, "info");
        QTest::mouseClick(window.Button("CloseBtn"), Qt::LeftButton);
        // Close on the success page returns to the selection page instead of ending the program.
        QCOMPARE(window.Pages()->currentWidget()->objectName(), QString("tsSelect"));
        RemoveSingleSeatSet();
    }

    // Keys alone, as a person without a mouse uses the window: Tab and the arrows to choose,
    // Alt with a letter for the buttons; the same single seat, to its success.
    void KeysAloneLeadThroughEveryPageToASuccess() {
        QTemporaryDir programs;
        QVERIFY(LayOutSingleSeatSet(programs.path()));
        tv::WizardProgram wizard;
        wizard.Start();
        tv::WizardWindow& window = wizard.Window();
        // The window must be active, not just exposed, because key clicks and Alt shortcuts go to
        // the active window.
        QVERIFY(QTest::qWaitForWindowActive(&window, WindowEventDeadlineMs));
        const tv::Form& form = wizard.Controller().GetForm();
        auto page = [&] { return window.Pages()->currentWidget()->objectName(); };
        // Keys go to the focused widget, or to the window when nothing has focus. Each key is
        // followed by an idle wait, so state changes made by the idle pass are in place before the
        // next check.
        auto key = [&](Qt::Key key, Qt::KeyboardModifiers modifiers = {}) {
            QWidget* focus = QApplication::focusWidget();
            QTest::keyClick(focus ? focus : &window, key, modifiers);
            WaitAsTheLoopDoes();
        };
        // tabTo presses Tab at most 12 times, then reports whether focus reached the wanted
        // widget, so the test cannot loop forever.
        auto tabTo = [&](const std::function<bool(QWidget*)>& reached) {
            for (int i = 0; i < 12 && !reached(QApplication::focusWidget()); ++i)
                key(Qt::Key_Tab);
            return reached(QApplication::focusWidget());
        };

        key(Qt::Key_Z, Qt::AltModifier); // Zurück is hidden on the first page: the key presses nothing
        QCOMPARE(page(), QString("tsSelect"));
        key(Qt::Key_Return); // Enter and Escape press no button
        key(Qt::Key_Escape);
        QCOMPARE(page(), QString("tsSelect"));
        QVERIFY(window.isVisible());
        // Alt+W is the shortcut for the next button's caption on the selection page.
        key(Qt::Key_W, Qt::AltModifier);
        QCOMPARE(page(), QString("tsParams"));
        QVERIFY(tabTo([](QWidget* focus) { return focus && focus->objectName() == "rbSingle"; }));
        key(Qt::Key_Space);
        QVERIFY(form.rbSingle.Checked);
        QVERIFY(tabTo([](QWidget* focus) { return focus && focus->objectName() == "cbAppVers"; }));
        // The arrow is pressed at most three times, stopping once the form's text matches the
        // wanted edition.
        for (int i = 0; i < 3 && form.cbAppVers.Text != "Norvano Solan"; ++i)
            key(Qt::Key_Down);
        QCOMPARE(QString::fromStdString(form.cbAppVers.Text), QString("Norvano Solan"));

        key(Qt::Key_I, Qt::AltModifier);
        QTRY_VERIFY_WITH_TIMEOUT(window.isVisible() && wizard.Controller().InstallState() != tv::isRunning,
                                 WindowEventDeadlineMs);
        QCOMPARE(page(), QString("tsInfo"));
        QCOMPARE(window.findChild<QLabel*>("lblStatusInfo")->text(),
                 QString::fromUtf8(
                     "Die Installation der Norvano Einzelplatzversion wurde erfolgreich durchgeführt."));
        QVERIFY(QFile::exists(programs.path() + "/Norvano 6/System/db/nv.db"));
        // The window may lose activation during the installation, so it must be active again
        // before the Alt shortcuts are sent.
        QVERIFY(QTest::qWaitForWindowActive(&window, WindowEventDeadlineMs));
        // The first Alt+S on the success page returns to selection, and the second, on the
        // selection page, closes the program.
        key(Qt::Key_S, Qt::AltModifier);
        QCOMPARE(page(), QString("tsSelect"));
        key(Qt::Key_S, Qt::AltModifier);
        QVERIFY(form.Closed);
        QVERIFY(!window.isVisible());
        RemoveSingleSeatSet();
    }

private:
    // A single seat's package set beside the program: the stand-in installer and one
    // archive of two databases, for edition Solan; the programs folder in the registry.
    bool LayOutSingleSeatSet(const QString& programs) {
        // The package set goes beside the test executable. Any old installer copy is removed first
        // because QFile::copy fails when the target already exists.
        const QString program = QCoreApplication::applicationDirPath();
        QDir(program).mkpath("Packages");
        QFile::remove(program + "/Packages/nv_setup.exe");
        if (!QFile::copy(QString(TV_STUB_DIR) + "/nv_setup.exe", program + "/Packages/nv_setup.exe"))
            return false;
        // The archive holds two entries of 300,000 and 200,000 bytes under db/.
        tv::testbed::MakeZip(
            (program + "/Packages/db_base.zip").toStdString(),
            {{"db/nv.db", std::string(300000, 'n')}, {"db/etg_parts.db", std::string(200000, 'p')}});
        // This manifest replaces the shared one with CRLF line breaks. RemoveSingleSeatSet puts
        // the shared one back.
        WriteManifestBesideProgram("[DBFileListSingle]\r\nSolan=db_base.zip\r\n");
        UseRegistry(FMachine.filePath("registry.reg"), programs);
        return true;
    }

    void RemoveSingleSeatSet() {
        // Deletes the whole Packages folder and rewrites the shared manifest, so later tests start
        // without the package set.
        QDir(QCoreApplication::applicationDirPath() + "/Packages").removeRecursively();
        WriteManifestBesideProgram(Manifest);
    }

    // The shared manifest uses CRLF line breaks. It is written in initTestCase and written again
    // after every test that replaces or empties it.
    static constexpr const char* Manifest = "[UpdFileList]\r\nBrisa=upd_models.zip;upd_parts.zip\r\n"
                                            "[UpdFileDescr]\r\nBrisa=Fahrzeugmodelle;Ersatzteile\r\n";
    // The temporary folder holds the registry file and the base for nonexistent paths, and it is
    // deleted together with the test object.
    QTemporaryDir FMachine;
};

QTEST_MAIN(WindowTest)
#include "WindowTest.moc"
