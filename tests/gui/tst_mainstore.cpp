// The main window's settings store: what its INI file holds after a close,
// and what the saved values do while the next window is built and started.
#include "GuiTestSupport.h"
#include "Unit1.h"

#include <QCoreApplication>
#include <QMap>

#include <memory>

using namespace guitest;

namespace {

using IniSections = QMap<QString, QMap<QString, QString>>;

// A plain reading of the file: sections, keys and raw values.
IniSections readIni(const QString& path)
{
    // A file that cannot be opened gives an empty map, the same as an empty file, so the failure
    // shows up in the caller's comparison.
    IniSections sections;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return sections;
    QString section;
    for (const QString& rawLine : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'))) {
        // Trimming also drops the carriage return of a CRLF file. The empty piece after the last
        // line break matches neither branch below.
        const QString line = rawLine.trimmed();
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            // "[Form1]" has 7 characters, so mid(1, 5) gives "Form1".
            section = line.mid(1, line.size() - 2);
            // The lookup alone inserts the section, so a header without keys still appears in
            // keys() and a stray one is noticed.
            sections[section];
        } else if (const qsizetype equals = line.indexOf(QLatin1Char('=')); equals > 0) {
            // The split is at the first '=', so a value may hold more of them. "Edit1=" gives an
            // empty value, a line that begins with '=' is skipped, and a repeated key keeps its
            // last value.
            sections[section][line.left(equals)] = line.mid(equals + 1);
        }
    }
    return sections;
}

} // namespace

// The tests put values into the INI file, either by hand with writeIni or by closing a first
// window, then build a TForm1 on the same sandbox. What is checked before showAndWaitForStartup
// comes from the constructor alone; what is checked after it has also been through the startup
// sequence, which may replace saved values.
class MainStoreTest : public QObject {
    Q_OBJECT

private:
    // Qt Test calls init and cleanup around each test and each data row, so no settings file
    // passes from one row to the next.
    std::unique_ptr<Sandbox> sandbox_;

    // The argument is a run of key=value lines, each with its line break. Call this before the
    // window is constructed, since the constructor is what reads the values.
    void writeIni(const QByteArray& form1Section)
    {
        writeFile(sandbox_->ini(), "[Form1]\n" + form1Section);
    }

private slots:
    void init()
    {
        sandbox_ = sandboxWithTheGame();
        // The startup reports a missing base demo folder in an error box, and only the association
        // test installs a ModalAnswerer to close one.
        QDir().mkpath(sandbox_->demos());
    }

    // The windows are locals of the test functions, so they are gone before their sandbox is.
    void cleanup() { sandbox_.reset(); }

    void aFirstCloseSavesEveryEditAndCheckBoxAndNothingElse()
    {
        // Without a settings file, the values checked below come from the layout and the first
        // startup, not from an earlier save.
        QVERIFY(!QFile::exists(sandbox_->ini()));
        TForm1 form({sandbox_->exe()});
        showAndWaitForStartup(form);
        // The first log line proves that the startup searched for the folder. The demos path
        // expected in RepPerso and Edit2 depends on that search.
        QCOMPARE(form.ui.Console->toPlainText().section(QLatin1Char('\n'), 0, 0),
                 QStringLiteral("Répertoire perso trouvé :"));
        form.close();

        const IniSections ini = readIni(sandbox_->ini());
        QCOMPARE(ini.keys(), QStringList{QStringLiteral("Form1")});
        // The whole map is compared, so an extra key fails the test as surely as a missing or
        // changed one. Check boxes are stored as "0" or "1".
        const QMap<QString, QString> expected{
            // edit boxes
            {QStringLiteral("RepPerso"), sandbox_->demos()},
            {QStringLiteral("RepProg"), sandbox_->exe()},
            {QStringLiteral("MesDocs"), sandbox_->documents()},
            {QStringLiteral("ModDemo"), QStringLiteral("ModDemo")},
            {QStringLiteral("Edit1"), QString()},
            {QStringLiteral("Edit2"), sandbox_->demos()},
            {QStringLiteral("Edit3"), QStringLiteral("c:\\")},
            {QStringLiteral("Edit4"), QStringLiteral("*.cfg")},
            // check boxes
            {QStringLiteral("AvecConsole"), QStringLiteral("0")},
            {QStringLiteral("CheckBox1"), QStringLiteral("1")},
            {QStringLiteral("AvecDemoCFG"), QStringLiteral("1")},
            {QStringLiteral("CheckBox2"), QStringLiteral("0")},
            {QStringLiteral("CheckBox4"), QStringLiteral("0")},
        };
        QCOMPARE(ini.value(QStringLiteral("Form1")), expected);
    }

    void savedValuesComeBackWhileTheNextWindowIsBuilt()
    {
        {
            // The inner scope destroys the first window before the second is built, so the two do
            // not exist together.
            TForm1 form({sandbox_->exe()});
            showAndWaitForStartup(form);
            // Each box is set to the opposite of what an untouched window saves (1, 0 and 1 in the
            // test above), so a load that did nothing would be caught.
            form.ui.AvecDemoCFG->setChecked(false);
            form.ui.CheckBox2->setChecked(true);
            form.ui.CheckBox1->setChecked(false);
            // The accented letter checks that the text keeps its encoding through the file.
            form.ui.Edit1->setText(QStringLiteral("note é"));
            form.ui.ModDemo->setText(QStringLiteral("pigmod"));
            form.close();
        }
        // This window is not shown, so the startup sequence cannot be what filled the controls.
        TForm1 form({sandbox_->exe()});
        QVERIFY(!form.ui.AvecDemoCFG->isChecked());
        QVERIFY(form.ui.CheckBox2->isChecked());
        QVERIFY(!form.ui.CheckBox1->isChecked());
        QCOMPARE(form.ui.Edit1->text(), QStringLiteral("note é"));
        QCOMPARE(form.ui.ModDemo->text(), QStringLiteral("pigmod"));
        QCOMPARE(form.ui.RepPerso->text(), sandbox_->demos());
        // Labels keep their layout text.
        QCOMPARE(form.ui.NomDemo->text(), QStringLiteral("NomDemo"));
    }

    void theSavedFolderDecidesHowTheStartupFindsTheDemos_data()
    {
        QTest::addColumn<bool>("folderSaved");
        QTest::newRow("saved folder") << true;
        QTest::newRow("empty folder saved") << false;
    }

    void theSavedFolderDecidesHowTheStartupFindsTheDemos()
    {
        QFETCH(bool, folderSaved);
        // This is not the base demo folder, so the path shown at the end tells which way the
        // startup went.
        const QString saved = joined(sandbox_->gameUser(), "pigmod/demos");
        // The folder exists in both rows; they differ only in what the INI file says.
        QDir().mkpath(saved);
        // The second row writes "RepPerso=" with nothing after it: the key is present but empty.
        // MesDocs matches the current documents folder, which keeps the line about a moved folder
        // out of the log.
        writeIni("RepPerso=" + (folderSaved ? saved.toUtf8() : QByteArray()) + "\nMesDocs="
                 + sandbox_->documents().toUtf8() + "\n");
        TForm1 form({sandbox_->exe()});
        showAndWaitForStartup(form);

        const QStringList expectedLog = folderSaved
            ? QStringList{QStringLiteral("Réutilisation du répertoire perso sauvegardé")}
            : QStringList{QStringLiteral("Répertoire perso trouvé :"), sandbox_->documents()};
        QCOMPARE(lines(*form.ui.Console), expectedLog);
        const QString shown = folderSaved ? saved : sandbox_->demos();
        QCOMPARE(form.ui.DirectoryListBox1->directory(), shown);
        QCOMPARE(form.ui.RepPerso->text(), shown);
        QCOMPARE(form.ui.MesDocs->text(), sandbox_->documents());
    }

    // MesDocs is the documents folder the system gives now, whatever was
    // saved: a moved folder is said in one line, and a saved demo folder that
    // no longer exists is found again in the new folder as on a first run.
    void theDocumentsFolderIsTheSystemsOneAtEachStart_data()
    {
        QTest::addColumn<bool>("documentsMoved");
        QTest::addColumn<bool>("savedFolderExists");
        // The fourth combination, same documents and an existing folder, is the "saved folder" row
        // of the previous test.
        QTest::newRow("moved, the demo folder gone with it") << true << false;
        QTest::newRow("moved, the demo folder still there") << true << true;
        QTest::newRow("same, the demo folder gone") << false << false;
    }

    void theDocumentsFolderIsTheSystemsOneAtEachStart()
    {
        QFETCH(bool, documentsMoved);
        QFETCH(bool, savedFolderExists);
        const QString oldDocuments = joined(sandbox_->root(), "Old Documents");
        const QString savedDocuments = documentsMoved ? oldDocuments : sandbox_->documents();
        const QString saved = joined(savedDocuments, "id Software/Enemy Territory - QUAKE Wars/pigmod/demos");
        // In the last row this path lies in the current documents folder but is not created, so
        // the startup must fall back to the base demos that init made.
        if (savedFolderExists)
            QDir().mkpath(saved);
        writeIni("RepPerso=" + saved.toUtf8() + "\nMesDocs=" + savedDocuments.toUtf8() + "\n");
        TForm1 form({sandbox_->exe()});
        showAndWaitForStartup(form);

        // The log is compared in order: the moved folder comes first, then the reuse or the
        // search.
        QStringList expectedLog;
        if (documentsMoved)
            expectedLog << "Le dossier des documents a changé : " + oldDocuments + " est remplacé par "
                    + sandbox_->documents();
        if (savedFolderExists)
            expectedLog << QStringLiteral("Réutilisation du répertoire perso sauvegardé");
        else
            expectedLog << QStringLiteral("Répertoire perso trouvé :") << sandbox_->documents();
        QCOMPARE(lines(*form.ui.Console), expectedLog);
        QCOMPARE(form.ui.MesDocs->text(), sandbox_->documents());
        const QString shown = savedFolderExists ? saved : sandbox_->demos();
        QCOMPARE(form.ui.RepPerso->text(), shown);
        QCOMPARE(form.ui.DirectoryListBox1->directory(), shown);

        // The close must save the replacement values, or the next start would report the same move
        // again.
        form.close();
        const QMap<QString, QString> savedNow = readIni(sandbox_->ini()).value(QStringLiteral("Form1"));
        QCOMPARE(savedNow.value(QStringLiteral("MesDocs")), sandbox_->documents());
        QCOMPARE(savedNow.value(QStringLiteral("RepPerso")), shown);
    }

    void aSavedConsoleTickWidensTheWindowUntilTheStartup()
    {
        writeIni("AvecConsole=1\n");
        TForm1 form({sandbox_->exe()});
        QVERIFY(form.ui.AvecConsole->isChecked());
        // The restored tick has already widened the window, before it is shown.
        QCOMPARE(form.width(), 1024);

        showAndWaitForStartup(form);
        QVERIFY(!form.ui.AvecConsole->isChecked());
        QCOMPARE(form.frameGeometry().width(), 452);
        form.close();
        // The startup cleared the tick, so the close stores 0 over the 1 written above.
        QCOMPARE(readIni(sandbox_->ini()).value(QStringLiteral("Form1")).value(QStringLiteral("AvecConsole")),
                 QStringLiteral("0"));
    }

    // A read-only settings file is left whole, and the log says why the
    // settings were not saved.
    void aReadOnlyFileIsNotWrittenAndTheLogSaysSo()
    {
        writeIni("Edit1=kept\n");
        const QString path = sandbox_->ini();
        QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadGroup));
        TForm1 form({sandbox_->exe()});
        showAndWaitForStartup(form);
        QCOMPARE(form.ui.Edit1->text(), QStringLiteral("kept"));
        // The new text makes a write visible: the file would then hold "changed" instead of
        // "kept".
        form.ui.Edit1->setText(QStringLiteral("changed"));
        form.close();

        QCOMPARE(lines(*form.ui.Console).last(),
                 "Enregistrement des réglages dans " + path + " a échoué : fichier en lecture seule");
        QCOMPARE(readFile(path), QByteArray("[Form1]\nEdit1=kept\n"));
        // An empty flag set means the owner still has no write permission, so the save did not
        // lift the protection.
        QCOMPARE(QFileInfo(path).permissions() & QFile::WriteOwner, QFile::Permissions());
    }

    // A saved tick rewrites the association while the window is built; a
    // saved blank box runs nothing (no removal, no box).
    void theSavedAssociationTickIsAppliedWhileTheWindowIsBuilt_data()
    {
        QTest::addColumn<QByteArray>("saved");
        QTest::addColumn<QString>("extensionKey");
        QTest::newRow("ticked") << QByteArray("1") << QStringLiteral("ndm_file");
        QTest::newRow("not ticked") << QByteArray("0") << kNoKey;
    }

    void theSavedAssociationTickIsAppliedWhileTheWindowIsBuilt()
    {
        QFETCH(QByteArray, saved);
        QFETCH(QString, extensionKey);
        writeIni("CheckBox4=" + saved + "\n");
        // The answerer must exist before the window, because the association is handled inside the
        // constructor and a modal box there would block the test.
        ModalAnswerer boxes;
        TForm1 form({sandbox_->exe()});

        QCOMPARE(registryDefault(".ndm"), extensionKey);
        if (saved == "1") {
            // Both parts are quoted, so a path with spaces stays a single argument.
            QCOMPARE(registryDefault("ndm_file\\shell\\Open\\command"), "\"" + sandbox_->exe() + "\" \"%1\"");
            QCOMPARE(registryDefault("ndm_file\\shell"), QStringLiteral("Open"));
        }
        // The wait runs the event loop, which gives a box queued by the constructor time to
        // appear.
        QTest::qWait(50);
        QVERIFY(boxes.texts().isEmpty());
    }
};

// The class with Q_OBJECT is defined in a .cpp file, so its moc output has to be included in this
// same file, after the class.
GUITEST_MAIN(MainStoreTest)
#include "tst_mainstore.moc"
