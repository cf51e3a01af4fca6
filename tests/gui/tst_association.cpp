// The "Associer les .ndm à ce logiciel" box of the main window, on the
// registry of the sandbox.
#include "GuiTestSupport.h"
#include "Unit1.h"

#include <QCoreApplication>
#include <QSignalBlocker>

#include <memory>

using namespace guitest;

namespace {

const QString kWriteError = QStringLiteral("erreur d'écriture dans la base de registre");
const QString kQuestion = QStringLiteral("Ok pour supprimer toute association avec l'extension .ndm");
// A class name other than ndm_file, so that tests can tell a class already set for .ndm from the
// one the window picks when none is set.
const QString kOtherClass = QStringLiteral("DemoFiles");

// What the keys of an association hold: each key's default value (kNoKey
// when missing) and how many values and sub-keys it has.
QStringList associationKeys()
{
    // Gives twelve lines, six keys for each of two classes. The .ndm key appears in both groups,
    // which does no harm because two such lists are only compared with each other.
    QStringList state;
    for (const QString& className : {QStringLiteral("ndm_file"), kOtherClass}) {
        for (const QString& key : {QStringLiteral(".ndm"), className, className + "\\shell",
                                   className + "\\shell\\Open", className + "\\shell\\Open\\command",
                                   className + "\\DefaultIcon"}) {
            platform::Registry registry(platform::RegistryRoot::ClassesRoot, platform::Registry::Access::ReadOnly);
            // A key that does not open still gets its line, so the lists keep their length and
            // order, and a key created or deleted between two calls shows as a difference.
            if (!registry.openKey(key.toStdString(), false)) {
                state << key + ": " + kNoKey;
                continue;
            }
            // The counts reveal changes outside the listed names: a stray sub-key under ndm_file
            // raises its key count even though that sub-key is never read.
            const platform::Registry::KeyInfo info = registry.keyInfo();
            state << QStringLiteral("%1: %2 (%3 values, %4 keys)")
                         .arg(key, fromUtf8(registry.readString("")))
                         .arg(info.values)
                         .arg(info.subKeys);
        }
    }
    return state;
}

// The test's launcher in a folder of its own.
QString launcherIn(const QString& folder)
{
    // Native separators matter because the tests compare this path as text with the command stored
    // in the registry.
    return joined(QDir::toNativeSeparators(folder), kLauncherFile);
}

} // namespace

// Each test gets a fresh sandbox but opens the window itself, since some must first prepare the
// registry or choose the launcher path. It then toggles the box and reads the outcome from the
// registry and from the boxes a ModalAnswerer recorded. The answerer has to exist before a toggle
// that may open a box, which would otherwise wait for a user.
class AssociationWindowTest : public QObject {
    Q_OBJECT

private:
    // Declared before form_, so that even default destruction takes the window down first.
    std::unique_ptr<Sandbox> sandbox_;
    std::unique_ptr<TForm1> form_;

    // Valid only after openWindow(), as form_ is null until then.
    QCheckBox& box() { return *form_->ui.CheckBox4; }

    void openWindow(const QString& exe = {})
    {
        form_ = std::make_unique<TForm1>(QStringList{exe.isEmpty() ? sandbox_->exe() : exe});
    }

    // The five keys of the association of class `className`.
    void verifyAssociation(const QString& className, const QString& exe)
    {
        QCOMPARE(registryDefault(QStringLiteral(".ndm")), className);
        // Both parts are quoted so that blanks do not split them: for D:\Jeux ETQW\a.exe the value
        // is "D:\Jeux ETQW\a.exe" "%1", where the shell puts the opened file in place of %1.
        QCOMPARE(registryDefault(className + "\\shell\\Open\\command"), "\"" + exe + "\" \"%1\"");
        QCOMPARE(registryDefault(className + "\\shell"), QStringLiteral("Open"));
        QCOMPARE(registryDefault(className + "\\shell\\Open"), QStringLiteral("Torvane DemoPlayer"));
        // The icon is expected beside the launcher: the file name is cut from exe and the icon's
        // name joined to the folder that remains.
        QCOMPARE(registryDefault(className + "\\DefaultIcon"),
                 joined(QDir::toNativeSeparators(QFileInfo(exe).absolutePath()), "TorvaneDemoLauncher.ico"));
    }

private slots:
    void init()
    {
        sandbox_ = sandboxWithTheGame();
        sandbox_->claimKey(platform::RegistryRoot::ClassesRoot, kOtherClass.toStdString());
    }

    void cleanup()
    {
        // The window goes first, while the sandbox it works in still exists.
        form_.reset();
        sandbox_.reset();
    }

    void tickingWritesTheAssociation_data()
    {
        QTest::addColumn<QString>("exe");
        QTest::addColumn<QString>("existingClass");
        QTest::addColumn<QString>("className");
        const QString here = QDir::toNativeSeparators(QCoreApplication::applicationFilePath());
        QTest::newRow("new class") << here << QString() << "ndm_file";
        QTest::newRow("class already named") << here << kOtherClass << kOtherClass;
        // Only the path is composed here; no launcher is created in that folder.
        QTest::newRow("folder with blanks") << launcherIn(QDir::tempPath() + "/Jeux ETQW") << QString() << "ndm_file";
    }

    void tickingWritesTheAssociation()
    {
        QFETCH(QString, exe);
        QFETCH(QString, existingClass);
        QFETCH(QString, className);
        // With a class already named, its old command must be overwritten in place and .ndm must
        // keep naming that class, not ndm_file.
        if (!existingClass.isEmpty()) {
            writeClassesDefault(QStringLiteral(".ndm"), existingClass);
            writeClassesDefault(existingClass + "\\shell\\Open\\command", QStringLiteral("old"));
        }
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
        // Created after the ticking, so its texts hold only what the unticking shows.
        ModalAnswerer boxes(QMessageBox::Yes);

        box().setChecked(false);

        QCOMPARE(boxes.texts(), QStringList{kQuestion});
        QVERIFY(!box().isChecked());
        QCOMPARE(registryDefault(QStringLiteral(".ndm")), kNoKey);
        QCOMPARE(registryDefault(QStringLiteral("ndm_file\\shell")), kNoKey);
        // The class and its icon stay.
        QCOMPARE(registryDefault(QStringLiteral("ndm_file\\DefaultIcon")), joined(sandbox_->game(), "TorvaneDemoLauncher.ico"));
    }

    void answeringNoTicksTheBoxAgainAndRegistersAnew()
    {
        openWindow();
        box().setChecked(true);
        // Spoil one value: only a new registration puts it right.
        {
            // The inner block destroys this Registry object before the window works on the same
            // key.
            platform::Registry registry(platform::RegistryRoot::ClassesRoot);
            QVERIFY(registry.openKey("ndm_file\\shell\\Open\\command", false));
            registry.writeString("", "stale");
        }
        ModalAnswerer boxes(QMessageBox::No);

        // The answer No is handled within this call: on return the box is ticked again and the
        // spoiled command rewritten.
        box().setChecked(false);

        QCOMPARE(boxes.texts(), QStringList{kQuestion});
        QVERIFY(box().isChecked());
        verifyAssociation(QStringLiteral("ndm_file"), sandbox_->exe());
    }

    // Unticking with nothing to remove says so, deletes nothing and creates
    // no key; the box stays blank.
    void untickingWithoutAnAssociation_data()
    {
        QTest::addColumn<bool>("classWithoutCommand");
        QTest::addColumn<QString>("message");
        QTest::newRow("no extension key") << false << "Pas d'association trouvée pour ces données.";
        QTest::newRow("class without a command") << true
                                                 << "Erreur d'ouverture de clé sans doute association inexistante";
    }

    void untickingWithoutAnAssociation()
    {
        QFETCH(bool, classWithoutCommand);
        QFETCH(QString, message);
        if (classWithoutCommand) {
            writeClassesDefault(QStringLiteral(".ndm"), QStringLiteral("ndm_file"));
            // Creates shell\Open without its command key, so the extension leads to a class but
            // the command cannot be found there.
            writeClassesDefault(QStringLiteral("ndm_file\\shell\\Open"), QStringLiteral("x"));
        }
        openWindow();
        {
            // With its signals blocked the box becomes ticked without registering anything;
            // otherwise the ticking would create the very association that has to be absent. The
            // blocker ends with the block, so the unticking below is noticed.
            const QSignalBlocker quiet(box());
            box().setChecked(true);
        }
        const QStringList before = associationKeys();
        ModalAnswerer boxes(QMessageBox::Yes);

        box().setChecked(false);

        QCOMPARE(boxes.texts(), QStringList{message});
        QVERIFY(!box().isChecked());
        QCOMPARE(associationKeys(), before);
    }

    void aRegistryThatCannotBeWrittenGivesOneBoxPerWrite()
    {
#ifdef Q_OS_WIN
        QSKIP("Under Wine every key of HKEY_CLASSES_ROOT stays writable for the test's user: no write can be made to fail.");
#endif
        // The registry stand-in refuses every change once its file is read-only.
        const QString file = fromUtf8(platform::registryFilePath());
        QVERIFY(QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther));
        const QByteArray before = readFile(file);
        openWindow();
        ModalAnswerer boxes;

        box().setChecked(true);

        // One box for each of the five values verifyAssociation() reads: a failed write does not
        // stop the ones after it.
        QCOMPARE(boxes.texts(), QStringList(5, kWriteError));
        QCOMPARE(boxes.titles(), QStringList(5, QStringLiteral("Torvane DemoLauncher")));
        // The box stays ticked although nothing was written, so its state alone does not prove
        // that an association exists.
        QVERIFY(box().isChecked());
        QCOMPARE(readFile(file), before);
        QCOMPARE(registryDefault(QStringLiteral(".ndm")), kNoKey);
    }
};

GUITEST_MAIN(AssociationWindowTest)
#include "tst_association.moc"
