// A launcher started with a demo (as the .ndm association starts one) while
// another launcher follows a launch: it says so and ends without touching a
// file. It ends the event loop of the whole program, so it has a test program
// of its own.
#include "GuiTestSupport.h"
#include "Unit1.h"

#include "LaunchRecord.h"
#include "SvgEditIni.h"

#include <QEventLoop>

using namespace guitest;

class SecondLauncherTest : public QObject, private MainWindowFixture<TForm1> {
    Q_OBJECT

private slots:
    void init() { openSandbox(); }
    void cleanup() { closeAll(); }

    void aSecondLauncherWithADemoTouchesNothingAndEnds()
    {
        const QString gameUser = sandbox_->gameUser();
        const QString cfg = gameUser + "/base/etqwconfig.cfg";
        writeFile(cfg, "seta changed by the running game");
        QDir().mkpath(sandbox_->demos());
        const QString demo = sandbox_->root() + "/from the shell/match.ndm";
        writeFile(demo, "ETQW 1.4 maps/valley");
        logic::LaunchRecord first;
        first.launcher = {999, 9};
        first.startedAt = "2024-05-01 21:30:00";
        first.mesDocs = sandbox_->documents().toStdString();
        first.modDemo = "base";
        first.repJeu = (sandbox_->game() + "/").toStdString();
        first.nomDemo = (sandbox_->demos() + "/other.ndm").toStdString();
        first.game = platform::ProcessIdentity{998, 9};
        QCOMPARE(logic::LaunchRecordFile().claim(first), platform::PublishResult::Published);
        game_.liveProcesses = {first.launcher};
        const QString record = QString::fromStdString(logic::launchRecordPath());
        const QByteArray recordBefore = readFile(record);
        ModalAnswerer boxes;

        openWindow({sandbox_->exe(), demo});

        QCOMPARE(boxes.texts(), QStringList{QString::fromUtf8(logic::kSecondLauncherMessage)});
        QVERIFY(!form_->isVisible());
        QVERIFY(game_.starts.empty());
        QCOMPARE(readFile(record), recordBefore);
        QCOMPARE(readFile(cfg), QByteArray("seta changed by the running game"));
        QVERIFY(!QFile::exists(gameUser + "/TorvaneSavCFG"));
        QVERIFY(!QFile::exists(sandbox_->demos() + "/TorvaneDemo.ndm"));
        QVERIFY(!QFile::exists(QString::fromStdString(TSvgEditIni::FileName())));
        // The program was told to end: an event loop started now ends at once.
        QEventLoop loop;
        QTimer::singleShot(10000, &loop, [&loop] { loop.exit(1); });
        QCOMPARE(loop.exec(), -1);
    }
};

GUITEST_MAIN(SecondLauncherTest)
#include "tst_secondlauncher.moc"
