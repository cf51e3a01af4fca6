// Selecting a demo in the window's file list shows what the demo holds.
#include "GuiTestSupport.h"
#include "SystemText.h"
#include "Unit1.h"

#include <fstream>

using namespace guitest;

// Selecting an entry in the file list makes the window scan that demo, and the tests compare the
// labels, thumbnails and tool tip it fills with the bytes written to the file. The labels are read
// as soon as select() returns, so the scan has to be done by then; only the error box is waited
// for. The sandbox lasts for the whole run while the window is rebuilt for each test, so init()
// writes the demos again and brings back one that a test deleted.
class DemoScanWindowTest : public QObject {
    Q_OBJECT

private:
    Sandbox sandbox_;
    std::unique_ptr<TForm1> form_;

    Ui::Form1& ui() { return form_->ui; }

    // The list must hold exactly one entry of that name. The count is checked before first(),
    // which needs a list that is not empty.
    void select(const QString& name)
    {
        const auto items = ui().FileListBox1->findItems(name, Qt::MatchExactly);
        QCOMPARE(items.size(), 1);
        ui().FileListBox1->setCurrentItem(items.first());
    }

    // Asks isHidden() and not isVisible(), so the answer depends on the label's own state and not
    // on its parents. The names come in the order of thumbnails(), not in the order the demo names
    // its maps.
    QStringList visibleThumbnails()
    {
        QStringList names;
        for (QLabel* thumbnail : form_->thumbnails())
            if (!thumbnail->isHidden())
                names << thumbnail->objectName();
        return names;
    }

private slots:
    void init()
    {
        // 33 + 1500 + 20 = 1553 bytes, shown as "1ko": the size is cut down, not rounded. Two mod
        // names are present, and the one behind the filler is expected, so the scan cannot stop at
        // the start of the file.
        writeFile(joined(sandbox_.demos(), "full.ndm"),
                  QByteArray("head ETQW 1.4 pigmod maps/area22 ") + QByteArray(1500, 'x') + "maps/ark competition");
        writeFile(joined(sandbox_.demos(), "plain.ndm"), QByteArray(1999, 'y'));
        // The map comes first and the version last, and "valley2" still has to count as Valley.
        writeFile(joined(sandbox_.demos(), "valley.ndm"), QByteArray("maps/valley2 etqwpro ETQW 1.2"));
        writeFile(joined(sandbox_.demos(), "tour.ndm"),
                  QByteArray("ETQW 1.4 maps/area22 maps/ark maps/canyon maps/island maps/outskirts maps/quarry "
                             "maps/refinery maps/salvage maps/sewer maps/valley maps/volcano"));
        form_ = std::make_unique<TForm1>(QStringList{sandbox_.exe()});
        form_->show();
        // Edit2 is empty in the layout, so text in it tells that the startup has filled the
        // window. Selecting earlier could race with it.
        QVERIFY(waitFor([&] { return !ui().Edit2->text().isEmpty(); }));
    }

    void cleanup() { form_.reset(); }

    void aDemoShowsItsSizeVersionModAndMaps()
    {
        select(QStringLiteral("full.ndm"));
        QCOMPARE(ui().NomDemoExplorateur->text(), joined(sandbox_.demos(), "full.ndm"));
        QCOMPARE(ui().TailleDemo->text(), QStringLiteral("1ko"));
        QCOMPARE(ui().VersionDemo->text(), QStringLiteral("1.4"));
        QCOMPARE(ui().LabelMod->text(), QStringLiteral("competition"));
        QCOMPARE(ui().NomMap->text(), QStringLiteral(" Area 22 The Ark"));
        // The demo names area22 first, but the thumbnails keep their own order, so Ark leads.
        QCOMPARE(visibleThumbnails(), QStringList({QStringLiteral("Ark"), QStringLiteral("Area22")}));
        // A cursor set for the time of the scan must have been taken back.
        QCOMPARE(QApplication::overrideCursor(), nullptr);
    }

    void aListOfMapsTooLongForTheLabelIsItsToolTip()
    {
        select(QStringLiteral("tour.ndm"));
        const QString all = QStringLiteral(" Area 22 The Ark Canyon Island Outskirts Quarry Refinery Salvage Sewer"
                                           " Valley Volcano");
        QCOMPARE(ui().NomMap->text(), all);
        // Guards the next check: a tool tip is only called for if the text is really wider than
        // the label in the font in use.
        QVERIFY(ui().NomMap->fontMetrics().horizontalAdvance(all) > ui().NomMap->width());
        QCOMPARE(ui().NomMap->toolTip(), all);

        // Two maps fit: no tool tip, not even the last one's.
        select(QStringLiteral("full.ndm"));
        QCOMPARE(ui().NomMap->toolTip(), QString());
    }

#ifndef Q_OS_WIN
    // A name from an old archive, in Latin-1: listed, readable, and opened
    // under the bytes it has on disk.
    void aDemoWhoseNameIsNotUtf8IsListedAndScanned()
    {
        const std::string folder = systemtext::toSystem(sandbox_.demos());
        // The literal is split because a hex escape takes in every hex digit that follows, and the
        // "f" of "fi" is one.
        const std::string name = "d\xe9" "fi.ndm";
        // Written through a byte string, as a QString name would be encoded again on its way to
        // the disk. The temporary stream closes at the end of the statement, so the file is
        // complete before the list is read.
        std::ofstream(folder + "/" + name) << "ETQW 1.3 maps/sewer" << std::string(1500, 'x');
        ui().FileListBox1->ApplyFilePath(sandbox_.demos());

        select(QStringLiteral("défi.ndm"));
        QCOMPARE(systemtext::toSystem(ui().NomDemoExplorateur->text()), folder + "/" + name);
        QCOMPARE(ui().VersionDemo->text(), QStringLiteral("1.3"));
        QCOMPARE(ui().NomMap->text(), QStringLiteral(" Sewer"));
        QCOMPARE(ui().TailleDemo->text(), QStringLiteral("1ko"));
    }
#endif

    void aDemoWithoutMarkersHidesTheMapsAndResetsModAndVersion()
    {
        // Shows a map, a mod and a version first, so that the reset by plain.ndm can be told from
        // values that were never set.
        select(QStringLiteral("valley.ndm"));
        QCOMPARE(visibleThumbnails(), QStringList{QStringLiteral("Valley")});
        QCOMPARE(ui().LabelMod->text(), QStringLiteral("etqwpro"));

        select(QStringLiteral("plain.ndm"));
        QCOMPARE(ui().TailleDemo->text(), QStringLiteral("1ko"));
        QCOMPARE(ui().NomMap->text(), QString());
        QVERIFY(visibleThumbnails().isEmpty());
        QCOMPARE(ui().LabelMod->text(), QStringLiteral("Base"));
        QCOMPARE(ui().VersionDemo->text(), QStringLiteral("Inconnue"));
    }

    void aDemoThatCannotBeOpenedGivesTheErrorBoxAndKeepsTheHeader()
    {
        select(QStringLiteral("valley.ndm"));
        // The list is not read again, so the entry can still be selected though its file is gone.
        QFile::remove(joined(sandbox_.demos(), "full.ndm"));
        ModalAnswerer boxes;
        select(QStringLiteral("full.ndm"));

        QVERIFY(waitFor([&] { return !boxes.texts().isEmpty(); }));
        const QString path = joined(sandbox_.demos(), "full.ndm");
        QVERIFY2(boxes.texts().first().startsWith("Impossible d'ouvrir le fichier \"" + path + "\". "),
                 qPrintable(boxes.texts().first()));
        QCOMPARE(boxes.icons().first(), QMessageBox::Critical);
        // Size and map name are emptied, while mod, version and thumbnail still belong to
        // valley.ndm, the last demo that could be read.
        QCOMPARE(ui().TailleDemo->text(), QStringLiteral("0ko"));
        QCOMPARE(ui().NomMap->text(), QString());
        QCOMPARE(ui().LabelMod->text(), QStringLiteral("etqwpro"));
        QCOMPARE(ui().VersionDemo->text(), QStringLiteral("1.2"));
        QCOMPARE(visibleThumbnails(), QStringList{QStringLiteral("Valley")});
        QCOMPARE(QApplication::overrideCursor(), nullptr);
    }

    void aRefillWithNothingSelectedClearsTheSelectedPathOnly()
    {
        select(QStringLiteral("full.ndm"));
        // Reading the folder again drops the selection. The path follows it, but what the last
        // scan showed stays.
        ui().FileListBox1->ApplyFilePath(sandbox_.demos());
        QCOMPARE(ui().NomDemoExplorateur->text(), QString());
        QCOMPARE(ui().TailleDemo->text(), QStringLiteral("1ko"));
        QCOMPARE(ui().NomMap->text(), QStringLiteral(" Area 22 The Ark"));
    }
};

GUITEST_MAIN(DemoScanWindowTest)
#include "tst_demoscan.moc"
