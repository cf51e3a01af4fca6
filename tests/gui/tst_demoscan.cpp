// Selecting a demo in the window's file list shows what the demo holds.
#include "GuiTestSupport.h"
#include "Unit1.h"

using namespace guitest;

class DemoScanWindowTest : public QObject {
    Q_OBJECT

private:
    Sandbox sandbox_;
    std::unique_ptr<TForm1> form_;

    Ui::Form1& ui() { return form_->ui; }

    void select(const QString& name)
    {
        const auto items = ui().FileListBox1->findItems(name, Qt::MatchExactly);
        QCOMPARE(items.size(), 1);
        ui().FileListBox1->setCurrentItem(items.first());
    }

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
        writeFile(joined(sandbox_.demos(), "full.ndm"),
                  QByteArray("head ETQW 1.4 pigmod maps/area22 ") + QByteArray(1500, 'x') + "maps/ark competition");
        writeFile(joined(sandbox_.demos(), "plain.ndm"), QByteArray(1999, 'y'));
        writeFile(joined(sandbox_.demos(), "valley.ndm"), QByteArray("maps/valley2 etqwpro ETQW 1.2"));
        form_ = std::make_unique<TForm1>(QStringList{sandbox_.exe()});
        form_->show();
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
        QCOMPARE(visibleThumbnails(), QStringList({QStringLiteral("Ark"), QStringLiteral("Area22")}));
        QCOMPARE(QApplication::overrideCursor(), nullptr);
    }

    void aDemoWithoutMarkersHidesTheMapsAndResetsModAndVersion()
    {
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
        QFile::remove(joined(sandbox_.demos(), "full.ndm"));
        ModalAnswerer boxes;
        select(QStringLiteral("full.ndm"));

        QVERIFY(waitFor([&] { return !boxes.texts().isEmpty(); }));
        const QString path = joined(sandbox_.demos(), "full.ndm");
        QVERIFY2(boxes.texts().first().startsWith("Impossible d'ouvrir le fichier \"" + path + "\". "),
                 qPrintable(boxes.texts().first()));
        QCOMPARE(boxes.icons().first(), QMessageBox::Critical);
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
        ui().FileListBox1->ApplyFilePath(sandbox_.demos());
        QCOMPARE(ui().NomDemoExplorateur->text(), QString());
        QCOMPARE(ui().TailleDemo->text(), QStringLiteral("1ko"));
        QCOMPARE(ui().NomMap->text(), QStringLiteral(" Area 22 The Ark"));
    }
};

GUITEST_MAIN(DemoScanWindowTest)
#include "tst_demoscan.moc"
