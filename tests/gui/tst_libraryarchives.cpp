// The library window on demos inside archives: Lire writes the demo out
// through the main window's launch (and a cancel in its progress box takes
// the launch back), the details name the archive and the entry, Renommer and
// Supprimer leave such demos alone and say why, Copier le chemin takes the
// archive, and "Extraire vers…" writes the chosen ones into a folder under
// free names, then says what it wrote and what it did not.
#include "LibraryWindowFixture.h"

#include "ExtractionProgress.h"

#include <QAction>
#include <QClipboard>
#include <QItemSelectionModel>
#include <QProgressDialog>
#include <QTableView>

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <utility>
#include <vector>

using namespace guitest;

namespace {

struct Member {
    const char* path;
    QByteArray bytes;
};

// An archive written with libarchive's own writer, in one of its formats
// ("zip", "7zip": one solid block).
QByteArray archiveOf(const char* format, const std::vector<Member>& members)
{
    archive* writer = archive_write_new();
    archive_write_set_format_by_name(writer, format);
    QByteArray bytes;
    const auto append = [](archive*, void* out, const void* data, size_t size) -> la_ssize_t {
        static_cast<QByteArray*>(out)->append(static_cast<const char*>(data), static_cast<qsizetype>(size));
        return static_cast<la_ssize_t>(size);
    };
    if (archive_write_open(writer, &bytes, nullptr, append, nullptr) != ARCHIVE_OK)
        qFatal("cannot write a %s archive: %s", format, archive_error_string(writer));
    for (const Member& member : members) {
        archive_entry* entry = archive_entry_new();
        archive_entry_set_pathname(entry, member.path);
        archive_entry_set_filetype(entry, AE_IFREG);
        archive_entry_set_perm(entry, 0644);
        archive_entry_set_size(entry, member.bytes.size());
        if (archive_write_header(writer, entry) != ARCHIVE_OK
            || archive_write_data(writer, member.bytes.constData(), static_cast<size_t>(member.bytes.size()))
                != member.bytes.size())
            qFatal("cannot write %s: %s", member.path, archive_error_string(writer));
        archive_entry_free(entry);
    }
    if (archive_write_close(writer) != ARCHIVE_OK)
        qFatal("cannot close a %s archive: %s", format, archive_error_string(writer));
    archive_write_free(writer);
    return bytes;
}

// Demo bytes that hardly compress, as a demo's: the markers, then noise.
QByteArray demoOf(const char* markers, int size)
{
    QByteArray bytes(markers);
    quint32 state = 2463534242u;
    while (bytes.size() < size) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        bytes += static_cast<char>(state >> 24);
    }
    return bytes;
}

// Watches the extraction box: what it said each time it showed, whether it
// is up now; told to, it cancels as soon as it shows, as the player would
// with its "Annuler".
class ExtractionBoxes : public QObject {
public:
    explicit ExtractionBoxes(bool cancel)
        : cancel_(cancel)
    {
        qApp->installEventFilter(this);
    }
    ~ExtractionBoxes() override { qApp->removeEventFilter(this); }

    QStringList labels;

    static bool up()
    {
        const QList<QWidget*> widgets = QApplication::allWidgets();
        return std::any_of(widgets.begin(), widgets.end(), [](QWidget* widget) {
            return qobject_cast<QProgressDialog*>(widget) && widget->objectName() == QStringLiteral("Extraction")
                && widget->isVisible();
        });
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* box = qobject_cast<QProgressDialog*>(watched);
        if (box && event->type() == QEvent::Show && box->objectName() == QStringLiteral("Extraction")) {
            labels << box->labelText();
            if (cancel_)
                QTimer::singleShot(0, box, &QProgressDialog::cancel);
        }
        return false;
    }

private:
    bool cancel_;
};

QStringList sortedLines(const QString& text)
{
    QStringList lines = text.split(QLatin1Char('\n'));
    lines.sort();
    return lines;
}

} // namespace

class LibraryArchivesTest : public QObject, private LibraryWindowFixture {
    Q_OBJECT

private:
    // Two archives below the root, whose demos the library's sync lists: a
    // zip and a solid 7z, each holding a "finale.ndm" (the 7z's after
    // another demo, which is decompressed first).
    void writeArchives()
    {
        writeFile(zip(), archiveOf("zip", {{"clan/finale.ndm", finale_}, {"readme.txt", "no demo"}}));
        writeFile(sevenZip(), archiveOf("7zip", {{"intro.ndm", demoOf("ETQW 1.4 maps/ark", 300 * 1024)},
                                                 {"2008/finale.ndm", finale7z_}}));
    }

    QString zip() const { return demo(QStringLiteral("base/demos/tournoi 2008.zip")); }
    QString sevenZip() const { return demo(QStringLiteral("base/demos/clan.7z")); }

    // Chooses the rows of these paths (names below the sandbox's root) in a window.
    void choose(LibraryWindow& window, const QStringList& paths)
    {
        QItemSelectionModel* selection = window.table()->selectionModel();
        selection->clear();
        for (const QString& path : paths) {
            int at = -1;
            for (int row = 0; row < window.model().shownCount(); ++row)
                if (QString::fromStdString(window.model().shownRow(row).path) == path)
                    at = row;
            QVERIFY2(at >= 0, qPrintable(path));
            selection->setCurrentIndex(window.model().index(at, int(library::Column::Name)),
                                       QItemSelectionModel::Select | QItemSelectionModel::Rows);
        }
    }

    // A demo's key in the catalogue: the archive's path, the platform's
    // separator, then the entry's path as the archive spells it.
    QString zipFinale() const { return zip() + QLatin1Char(platform::kSep) + QStringLiteral("clan/finale.ndm"); }
    QString sevenZipFinale() const { return sevenZip() + QLatin1Char(platform::kSep) + QStringLiteral("2008/finale.ndm"); }
    QString sevenZipIntro() const { return sevenZip() + QLatin1Char(platform::kSep) + QStringLiteral("intro.ndm"); }

    // The main window with its library open on the archives' rows.
    LibraryWindow* openMainWindowsLibrary()
    {
        openWindow({sandbox_->exe()});
        form_->BoutonBibliotheque->click();
        LibraryWindow* library = form_->library();
        if (!library || !waitFor([&] { return library->loaded() && !library->syncing(); }, 60000))
            return nullptr;
        return library;
    }

    const QByteArray finale_ = demoOf("ETQW 1.4 maps/valley", 700 * 1024 + 3);
    const QByteArray finale7z_ = demoOf("ETQW 1.4 maps/quarry", 200 * 1024);

private slots:
    void init()
    {
        openDemos();
        writeArchives();
    }

    void cleanup()
    {
        ExtractionProgress::showAfterMilliseconds = 500;
        closeDemos();
    }

    // Lire writes the entry out as the staged demo through the main window's
    // launch, its progress box gone once it is written; the game starts on
    // it; the archive stays as it was.
    void lireWritesTheDemoOutOfItsArchiveAndStartsTheGame()
    {
        ExtractionProgress::showAfterMilliseconds = 0;
        writeFile(joined(root(), "base/etqwconfig.cfg"), "seta original 1");
        const QByteArray archiveBefore = readFile(zip());
        LibraryWindow* library = openMainWindowsLibrary();
        QVERIFY(library);
        choose(*library, {zipFinale()});
        ExtractionBoxes boxes(false);
        bool boxUpAtTheStart = true;
        game_.onStart = [&] { boxUpAtTheStart = ExtractionBoxes::up(); };

        library->playCurrent();

        QCOMPARE(game_.starts.size(), std::size_t(1));
        QCOMPARE(boxes.labels.size(), 1);
        QVERIFY(!boxUpAtTheStart);
        QVERIFY(QString::fromStdString(game_.starts[0].parameters).contains("fs_game Base"));
        QCOMPARE(readFile(demo("base/demos/TorvaneDemo.ndm")), finale_);
        QCOMPARE(ui().NomDemo->text(), zipFinale());
        QCOMPARE(ui().VersionDemo->text(), QStringLiteral("1.4"));
        QVERIFY(lines(*ui().Console).contains(QStringLiteral("Extraction de la démo clan/finale.ndm de l'archive %1 dans le "
                                                             "répertoire %2 réussie")
                                                   // The mod's folder as the launch names it.
                                                   .arg(zip(), demo("Base/demos/TorvaneDemo.ndm"))));
        QCOMPARE(readFile(zip()), archiveBefore);
    }

    // "Annuler" in the box of a solid archive's extraction stops it: what was
    // written so far goes, nothing is backed up, no game starts, no box follows.
    void aCancelledExtractionTakesTheLaunchBack()
    {
        ExtractionProgress::showAfterMilliseconds = 0;
        LibraryWindow* library = openMainWindowsLibrary();
        QVERIFY(library);
        choose(*library, {sevenZipFinale()});
        ExtractionBoxes player(true);
        ModalAnswerer boxes;

        library->playCurrent();

        QCOMPARE(player.labels.size(), 1);
        QVERIFY2(player.labels[0].contains(QStringLiteral("2008/finale.ndm")), qPrintable(player.labels[0]));
        QVERIFY(!ExtractionBoxes::up());
        QVERIFY(game_.starts.empty());
        QVERIFY(!QFileInfo::exists(demo("base/demos/TorvaneDemo.ndm")));
        QVERIFY(!QFileInfo::exists(demo("TorvaneSavCFG")));
        QVERIFY(!QFileInfo::exists(QString::fromStdString(logic::launchRecordPath())));
        QVERIFY(!form_->watch().followsALaunch());
        QVERIFY(boxes.texts().isEmpty());
        QVERIFY(lines(*ui().Console).last().endsWith(QStringLiteral(" annulée : la démo n'est pas lancée")));
    }

    void theDetailsNameTheArchiveAndTheEntry()
    {
        openLibrary();
        choose(*library_, {zipFinale()});

        QVERIFY2(detailsText().contains(QStringLiteral("<b>Dans l'archive :</b> %1<br>").arg(zip().toHtmlEscaped())),
                 qPrintable(detailsText()));
        QVERIFY(detailsText().contains(QStringLiteral("<b>Entrée :</b> clan/finale.ndm<br>")));
        QVERIFY(!detailsText().contains(QStringLiteral("Chemin :")));

        library_->action(QStringLiteral("CopierChemin"))->trigger();
        QCOMPARE(QApplication::clipboard()->text(), zip());
    }

    // Renommer and Supprimer act on files: a demo inside an archive is left
    // as it is, said with why; in a mixed choice the files are still asked
    // about, and the question says which demos stay.
    // The sandbox is made after the data: the paths are told below the
    // root, "%zip%" and "%alpha%" standing for the zip's demo and a file.
    void renameAndDeleteLeaveDemosInArchivesAloneAndSayWhy_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QStringList>("chosen");
        QTest::addColumn<QString>("box");
        const QString files = QStringLiteral(", et « %1 » agit sur les fichiers, pas sur les démos d'une archive");
        QTest::newRow("rename") << "rename" << QStringList{"%zip%"}
                                << QStringLiteral("Impossible de renommer : cette démo est dans une archive") + files.arg("Renommer")
                + QStringLiteral(" (l'archive reste telle quelle) :\n%zip%\n\nPour avoir cette démo dans un fichier, utilisez "
                                 "« Extraire vers… ».");
        QTest::newRow("delete, only demos in archives")
            << "delete" << QStringList{"%zip%", "%intro%"}
            << QStringLiteral("Rien n'est mis à la corbeille : ces 2 démos sont dans des archives") + files.arg("Supprimer")
                + QStringLiteral(" (les archives restent telles quelles) :\n%intro%\n%zip%");
        QTest::newRow("delete, a file and a demo in an archive")
            << "delete" << QStringList{"%alpha%", "%zip%"}
            << QStringLiteral("Mettre à la corbeille cette démo ?\n\n%alpha%\n\nLes autres démos choisies restent où elles sont : "
                              "cette démo est dans une archive")
                + files.arg("Supprimer") + QStringLiteral(" (l'archive reste telle quelle) :\n%zip%");
    }

    QString placed(QString text) const
    {
        return text.replace(QStringLiteral("%zip%"), zipFinale())
            .replace(QStringLiteral("%intro%"), sevenZipIntro())
            .replace(QStringLiteral("%alpha%"), demo("base/demos/alpha.ndm"));
    }

    void renameAndDeleteLeaveDemosInArchivesAloneAndSayWhy()
    {
        QFETCH(QString, command);
        QFETCH(QStringList, chosen);
        QFETCH(QString, box);
        openLibrary();
        const QByteArray archiveBefore = readFile(zip());
        for (QString& path : chosen)
            path = placed(path);
        choose(*library_, chosen);
        // The question of a mixed choice is answered No: nothing moves.
        ModalAnswerer boxes(QMessageBox::No);

        if (command == QStringLiteral("rename"))
            library_->renameCurrent(QStringLiteral("renamed.ndm"));
        else
            library_->trashSelected();
        settle();

        QCOMPARE(boxes.texts().size(), 1);
        // The demos are named in the order they were chosen in.
        QCOMPARE(sortedLines(boxes.texts()[0]), sortedLines(placed(box)));
        QCOMPARE(readFile(zip()), archiveBefore);
        QVERIFY(QFileInfo::exists(demo("base/demos/alpha.ndm")));
        QCOMPARE(library_->model().totalCount(), 5 + 3);
    }

    // The demos chosen in archives are written into the folder the player
    // picks (the dialog starts in the Documents folder) under their own
    // names, numbered where a file has the name already (never written
    // over); the report names what was written, what could not be and the
    // demos that are files already.
    void extraireVersWritesTheChosenDemosUnderFreeNamesAndSaysWhat()
    {
        // An archive gone since the sync: its demo cannot be written.
        const QString gone = joined(root(), "base/demos/gone.zip");
        writeFile(gone, archiveOf("zip", {{"gone.ndm", demoOf("ETQW 1.4", 1000)}}));
        openLibrary();
        QVERIFY(QFile::remove(gone));
        const QString folder = joined(sandbox_->root(), QStringLiteral("Mes démos"));
        writeFile(joined(folder, "finale.ndm"), "the player's own finale");
        choose(*library_, {zipFinale(), sevenZipFinale(), demo("base/demos/alpha.ndm"),
                           gone + QLatin1Char(platform::kSep) + QStringLiteral("gone.ndm")});
        ModalAnswerer boxes;
        FileDialogAnswerer folders(folder);

        library_->action(QStringLiteral("ExtraireVers"))->trigger();

        QCOMPARE(folders.count(), 1);
        QCOMPARE(folders.startedIn(), QDir(sandbox_->documents()).canonicalPath());
        QCOMPARE(readFile(joined(folder, "finale.ndm")), QByteArray("the player's own finale"));
        QCOMPARE(readFile(joined(folder, "finale (2).ndm")), finale_);
        QCOMPARE(readFile(joined(folder, "finale (3).ndm")), finale7z_);
        QCOMPARE(QDir(folder).entryList(QDir::Files).size(), 3);
        QCOMPARE(boxes.texts().size(), 1);
        const QString report = boxes.texts()[0];
        QVERIFY2(report.startsWith(QStringLiteral("2 démos écrites dans %1 :\nfinale (2).ndm\nfinale (3).ndm\n\n"
                                                  "Non écrites :\ngone.ndm (%2) : ")
                                       .arg(folder, gone)),
                 qPrintable(report));
        QVERIFY2(report.endsWith(QStringLiteral("\n\nPas dans une archive (ce sont déjà des fichiers), donc non extraites :\n%1")
                                     .arg(demo("base/demos/alpha.ndm"))),
                 qPrintable(report));
    }
};

GUITEST_MAIN(LibraryArchivesTest)
#include "tst_libraryarchives.moc"
