// The "Associer les .ndm à ce logiciel" box of the main window, on the
// registry stand-in of the sandbox.
#include "GuiTestSupport.h"
#include "Unit1.h"

#include <QCoreApplication>
#include <QSignalBlocker>

#include <memory>

using namespace guitest;

namespace {

const QString kWriteError = QStringLiteral("erreur d'écriture dans la base de registre");
const QString kQuestion = QStringLiteral("Ok pour supprimer toute association avec l'extension .ndm");
QByteArray registryText()
{
    QFile file(QString::fromStdString(platform::registryFilePath()));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class AssociationWindowTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<Sandbox> sandbox_;
    std::unique_ptr<TForm1> form_;

    QCheckBox& box() { return *form_->ui.CheckBox4; }

    void openWindow(const QString& exe = {})
    {
        form_ = std::make_unique<TForm1>(QStringList{exe.isEmpty() ? sandbox_->exe() : exe});
    }

    // The five keys of the association of class `className`.
    void verifyAssociation(const QString& className, const QString& exe)
    {
        QCOMPARE(registryDefault(QStringLiteral(".ndm")), className);
        QCOMPARE(registryDefault(className + "\\shell\\Open\\command"), "\"" + exe + "\" \"%1\"");
        QCOMPARE(registryDefault(className + "\\shell"), QStringLiteral("Open"));
        QCOMPARE(registryDefault(className + "\\shell\\Open"), QStringLiteral("Torvane DemoPlayer"));
        QCOMPARE(registryDefault(className + "\\DefaultIcon"),
                 QFileInfo(exe).absolutePath() + "/TorvaneDemoLauncher.ico");
    }

private slots:
    void init()
    {
        sandbox_ = sandboxWithTheGame();
    }

    void cleanup()
    {
        form_.reset();
        sandbox_.reset();
    }

    void tickingWritesTheAssociation_data()
    {
        QTest::addColumn<QString>("exe");
        QTest::addColumn<QString>("existingClass");
        QTest::addColumn<QString>("className");
        QTest::newRow("new class") << QCoreApplication::applicationFilePath() << QString() << "ndm_file";
        QTest::newRow("class already named") << QCoreApplication::applicationFilePath() << "DemoFiles"
                                             << "DemoFiles";
        QTest::newRow("folder with blanks") << QDir::tempPath() + "/Jeux ETQW/TorvaneDemoLauncher" << QString()
                                            << "ndm_file";
    }

    void tickingWritesTheAssociation()
    {
        QFETCH(QString, exe);
        QFETCH(QString, existingClass);
        QFETCH(QString, className);
        if (!existingClass.isEmpty())
            writeRegistry("[HKEY_CLASSES_ROOT\\.ndm]\n@=\"" + existingClass.toUtf8() + "\"\n\n["
                          "HKEY_CLASSES_ROOT\\" + existingClass.toUtf8() + "\\shell\\Open\\command]\n@=\"old\"\n");
        openWindow(exe);
        ModalAnswerer boxes;

        box().setChecked(true);

        verifyAssociation(className, exe);
        QVERIFY(boxes.texts().isEmpty());
    }

    void untickingWithYesRemovesTheVerbAndTheExtension()
    {
        openWindow();
        box().setChecked(true);
        ModalAnswerer boxes(QMessageBox::Yes);

        box().setChecked(false);

        QCOMPARE(boxes.texts(), QStringList{kQuestion});
        QVERIFY(!box().isChecked());
        QCOMPARE(registryDefault(QStringLiteral(".ndm")), kNoKey);
        QCOMPARE(registryDefault(QStringLiteral("ndm_file\\shell")), kNoKey);
        // The class and its icon stay.
        QCOMPARE(registryDefault(QStringLiteral("ndm_file\\DefaultIcon")), sandbox_->game() + "/TorvaneDemoLauncher.ico");
    }

    void answeringNoTicksTheBoxAgainAndRegistersAnew()
    {
        openWindow();
        box().setChecked(true);
        // Spoil one value: only a new registration puts it right.
        {
            platform::Registry registry(platform::RegistryRoot::ClassesRoot);
            QVERIFY(registry.openKey("ndm_file\\shell\\Open\\command", false));
            registry.writeString("", "stale");
        }
        ModalAnswerer boxes(QMessageBox::No);

        box().setChecked(false);

        QCOMPARE(boxes.texts(), QStringList{kQuestion});
        QVERIFY(box().isChecked());
        verifyAssociation(QStringLiteral("ndm_file"), sandbox_->exe());
    }

    // Unticking with nothing to remove says so, deletes nothing and creates
    // no key; the box stays blank.
    void untickingWithoutAnAssociation_data()
    {
        QTest::addColumn<QByteArray>("classesRoot");
        QTest::addColumn<QString>("message");
        QTest::newRow("no extension key") << QByteArray() << "Pas d'association trouvée pour ces données.";
        QTest::newRow("class without a command")
            << QByteArray("[HKEY_CLASSES_ROOT\\.ndm]\n@=\"ndm_file\"\n\n[HKEY_CLASSES_ROOT\\ndm_file\\shell\\Open]\n@=\"x\"\n")
            << "Erreur d'ouverture de clé sans doute association inexistante";
    }

    void untickingWithoutAnAssociation()
    {
        QFETCH(QByteArray, classesRoot);
        QFETCH(QString, message);
        writeRegistry(classesRoot);
        openWindow();
        {
            const QSignalBlocker quiet(box());
            box().setChecked(true);
        }
        const QByteArray before = registryText();
        ModalAnswerer boxes(QMessageBox::Yes);

        box().setChecked(false);

        QCOMPARE(boxes.texts(), QStringList{message});
        QVERIFY(!box().isChecked());
        QCOMPARE(registryText(), before);
    }

    void aRegistryThatCannotBeWrittenGivesOneBoxPerWrite()
    {
        const QString file = QString::fromStdString(platform::registryFilePath());
        QVERIFY(QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther));
        const QByteArray before = registryText();
        openWindow();
        ModalAnswerer boxes;

        box().setChecked(true);

        QCOMPARE(boxes.texts(), QStringList(5, kWriteError));
        QCOMPARE(boxes.titles(), QStringList(5, QStringLiteral("Torvane DemoLauncher")));
        QVERIFY(box().isChecked());
        QCOMPARE(registryText(), before);
        QCOMPARE(registryDefault(QStringLiteral(".ndm")), kNoKey);
    }
};

GUITEST_MAIN(AssociationWindowTest)
#include "tst_association.moc"
