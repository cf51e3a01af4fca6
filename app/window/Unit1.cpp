#include "Unit1.h"

#include "AbandonedFiles.h"
#include "DemoScanner.h"
#include "ExtractionProgress.h"
#include "FileAssociation.h"
#include "GamePaths.h"
#include "GameVersion.h"
#include "HandlerGuard.h"
#include "JpegImage.h"
#include "Settings.h"
#include "SystemText.h"

#include <platform/Platform.h>

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QFont>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QTabBar>
#include <QTimer>

#include <cstdio>
#include <memory>

TForm1* Form1 = nullptr;

// Resources compiled into a static library are registered by hand.
static void initResources()
{
    Q_INIT_RESOURCE(resources);
}

namespace {

// The fields hold texts of the system (paths above all) as they are, bytes
// that are not UTF-8 included.
QString qs(const std::string& text)
{
    return systemtext::fromSystem(text);
}

std::string ss(const QString& text)
{
    return systemtext::toSystem(text);
}

constexpr int kNarrowWidth = 452;
constexpr int kWideWidth = 1024;
constexpr int kClientHeight = 333;
// The client width of the layout, which the narrow window shows.
constexpr int kNarrowClientWidth = 450;

} // namespace

TForm1::TForm1(const QStringList& arguments, QWidget* parent)
    : TForm(parent)
    , arguments_(arguments)
{
    libraryAtStart_ = arguments_.removeAll(QStringLiteral("--bibliotheque")) > 0;
    substituteFonts();
    initResources();
    ui.setupUi(this);
    loadPictures();
    setWindowFlags(Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint
                   | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);
    setFixedSize(width(), kClientHeight);
    move(242, 173);

    ui.Label1->setText(QString::fromUtf8(logic::settings::kAuthorName));
    ui.Label3->setText(QString::fromUtf8(logic::settings::kGroupPageCaption));
    ui.Label5->setText(QStringLiteral("demo.cfg par ") + QString::fromUtf8(logic::settings::kScriptAuthor));
    fitCreditLabel();
    ui.Label1->installEventFilter(this);
    ui.Label3->installEventFilter(this);

    ui.FileListBox1->setMask(QStringLiteral("*.ndm"));

    BoutonBibliotheque = addLibraryButton(ui);

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(1000);
    Timer2 = new QTimer(this);
    Timer2->setObjectName(QStringLiteral("Timer2"));
    Timer2->setInterval(10000);
    makeWatch({});

    // Set before the store binds itself: the store chains this handler.
    OnClose = [this](TForm*, TCloseAction& action) { FormClose(action); };
    SvgEditIni1 = new TSvgEditIni(this);
    SvgEditIni1->setObjectName(QStringLiteral("SvgEditIni1"));
    SvgEditIni1->SauveMemo = false;
    SvgEditIni1->SauveRichEdit = false;
    SvgEditIni1->SauveComboBox = false;
    SvgEditIni1->SauveListBox = false;
    SvgEditIni1->SauveChecklistBox = false;
    SvgEditIni1->SauveStringGrid = false;
    SvgEditIni1->SauveTrackBar = false;
    SvgEditIni1->OnFileError = [this](const std::string& line) { log(line); };

    // A check box's handler runs whenever its tick changes, by the user or by
    // code, as the startup sequence and the settings store rely on.
    bindHandler(ui.AvecConsole, &QCheckBox::toggled, &TForm1::AvecConsoleClick);
    bindHandler(ui.DriveComboBox1, &DriveComboBox::changed, &TForm1::DriveComboBox1Change);
    bindHandler(ui.DirectoryListBox1, &DirectoryListBox::changed, &TForm1::DirectoryListBox1Change);
    bindHandler(ui.FileListBox1, &FileListBox::changed, &TForm1::FileListBox1Change);
    bindHandler(ui.FileListBox1, &FileListBox::doubleClicked, &TForm1::FileListBox1DblClick);
    bindHandler(ui.Button5, &QPushButton::clicked, &TForm1::FileListBox1DblClick);
    bindHandler(ui.CheckBox4, &QCheckBox::toggled, &TForm1::CheckBox4Click);
    bindHandler(ui.Button6, &QPushButton::clicked, &TForm1::Button6Click);
    bindHandler(ui.Button7, &QPushButton::clicked, &TForm1::Button7Click);
    bindHandler(BoutonBibliotheque, &QPushButton::clicked, &TForm1::OpenLibrary);
    bindHandler(Timer1, &QTimer::timeout, &TForm1::Timer1Timer);
    bindHandler(Timer2, &QTimer::timeout, &TForm1::Timer2Timer);

    // The layout has been read: the store restores the saved values now,
    // running the handlers of the check boxes whose tick changes.
    Loaded();
}

TForm1::~TForm1()
{
    if (Form1 == this)
        Form1 = nullptr;
}

void TForm1::loadPictures()
{
    ui.Image1->setPixmap(QPixmap::fromImage(loadJpeg(QStringLiteral(":/banner.jpg"))));
    for (QLabel* thumbnail : thumbnails()) {
        const QImage picture = loadJpeg(QStringLiteral(":/maps/%1.jpg").arg(thumbnail->objectName()));
        thumbnail->setPixmap(QPixmap::fromImage(
            picture.scaled(thumbnail->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    }
    setWindowIcon(QIcon(QStringLiteral(":/icon.png")));
}

// The credit label is sized to its text, as an auto-sized label. The font that
// stands in for "MS Sans Serif" is wider than it: when the text would pass
// the right edge of the narrow window, the label moves left to end there.
void TForm1::fitCreditLabel()
{
    QLabel* credit = ui.Label5;
    credit->adjustSize();
    const int overflow = credit->geometry().right() + 1 - kNarrowClientWidth;
    if (overflow > 0)
        credit->move(credit->x() - overflow, credit->y());
}

QList<QLabel*> TForm1::thumbnails() const
{
    return {ui.Island, ui.canyon, ui.Ark, ui.Area22, ui.Volcano, ui.Valley,
            ui.Slipgate, ui.Sewer, ui.Salvage, ui.Refinery, ui.Quarry, ui.Outskirts};
}

// ------------------------------------------------------------ user interface

void TForm1::log(const std::string& line)
{
    ui.Console->appendPlainText(systemtext::forDisplay(line));
    // The same line on the standard output, for a player who started the
    // launcher from a terminal (and for the end-to-end tests).
    std::fputs((line + '\n').c_str(), stdout);
    std::fflush(stdout);
}

// A plain message: no icon, one OK button.
void TForm1::showMessage(const std::string& text)
{
    QMessageBox box(QMessageBox::NoIcon, QString::fromUtf8(logic::settings::kApplicationTitle),
                    systemtext::forDisplay(text), QMessageBox::Ok, this);
    box.exec();
}

bool TForm1::confirm(const std::string& text)
{
    return QMessageBox::information(this, QString::fromUtf8(logic::settings::kApplicationTitle),
                                    systemtext::forDisplay(text), QMessageBox::Yes | QMessageBox::No)
        == QMessageBox::Yes;
}

void TForm1::processMessages()
{
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

// ------------------------------------------------------------ events

bool TForm1::event(QEvent* e)
{
    if (e->type() == QEvent::WindowActivate) {
        FormActivate();
    } else if (e->type() == QEvent::Show && !activated_) {
        // Without a window manager the window may never be activated: the
        // first show then counts as the first activation.
        QTimer::singleShot(0, this, [this] { FormActivate(); });
    }
    return TForm::event(e);
}

bool TForm1::eventFilter(QObject* watched, QEvent* e)
{
    if (e->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton) {
        if (watched == ui.Label1)
            Label1Click();
        else if (watched == ui.Label3)
            Label3Click();
    }
    return TForm::eventFilter(watched, e);
}

void TForm1::Label1Click()
{
    platform::openUrl(logic::settings::kAuthorPage);
}

void TForm1::Label3Click()
{
    platform::openUrl(logic::settings::kGroupPage);
}

// ------------------------------------------------------------ width rule

void TForm1::setOuterWidth(int outerWidth)
{
    const int frame = frameGeometry().width() - geometry().width();
    setFixedWidth(outerWidth - frame);
}

void TForm1::applyWidthRule()
{
    setOuterWidth(ui.AvecConsole->isChecked() ? kWideWidth : kNarrowWidth);
}

void TForm1::AvecConsoleClick()
{
    applyWidthRule();
}

// ------------------------------------------------------------ browsing chain

void TForm1::DriveComboBox1Change()
{
    try {
        ui.DirectoryListBox1->setDrive(ui.DriveComboBox1->drive());
    } catch (...) {
        // A drive that cannot be read: the box goes back to the drive of the
        // folder still shown.
        ui.DriveComboBox1->showDrive(DriveComboBox::driveOf(ui.DirectoryListBox1->directory()));
        throw;
    }
}

// Every move of the folder list passes here, so the drive box, the file
// list, RepPerso and Edit2 always show its folder.
void TForm1::DirectoryListBox1Change()
{
    const QString folder = ui.DirectoryListBox1->directory();
    ui.DriveComboBox1->showDrive(DriveComboBox::driveOf(folder));
    ui.FileListBox1->ApplyFilePath(folder);
    ui.RepPerso->setText(folder);
    ui.Edit2->setText(folder);
    ui.Edit2->setCursorPosition(0);
}

// ------------------------------------------------------------ startup

QString TForm1::paramStr(int index) const
{
    return index < arguments_.size() ? arguments_.at(index) : QString();
}

void TForm1::FormActivate()
{
    if (activated_)
        return;
    activated_ = true;
    HandlerGuard::run(this, [this] { runStartupSequence(); });
}

void TForm1::runStartupSequence()
{
    ui.AvecConsole->setChecked(false);
    for (QLabel* label : {ui.Label16, ui.Label17, ui.Label18, ui.Label2, ui.Label9, ui.Label8, ui.Label10,
                          ui.VersionJeu, ui.Label11, ui.VersionDemo, ui.Label12, ui.LabelMod, ui.Label19,
                          ui.NomMap, ui.Label22, ui.TailleDemo})
        label->setAutoFillBackground(false);
    applyWidthRule();

    const std::string exePath = ss(paramStr(0));
    const std::string repJeu = platform::extractFilePath(exePath);
    ui.RepJeu->setText(qs(repJeu));
    if (!platform::fileExists(repJeu + logic::kGameExecutable)) {
        showMessage(repJeu + logic::kGameExecutable
                    + " n'est pas dans le même répertoire que TorvaneDemoLauncher.exe");
        close();
        return;
    }
    // A launch left unfinished by a launcher that has gone is finished, or
    // watched, before anything else can touch the player's files.
    watch_->recoverAbandonedLaunch();

    // The documents folder is the one the system gives now, as the game
    // takes it: a folder moved since the last run (to another drive, into a
    // synced folder) is followed, and a saved demo folder that has gone with
    // the old one is found again as on a first run.
    const std::string documents = platform::documentsFolder();
    const std::string savedDocuments = ss(ui.MesDocs->text());
    ui.MesDocs->setText(qs(documents));
    if (!savedDocuments.empty() && savedDocuments != documents)
        log("Le dossier des documents a changé : " + savedDocuments + " est remplacé par " + documents);
    if (!ui.RepPerso->text().isEmpty() && platform::directoryExists(ss(ui.RepPerso->text()))) {
        log("Réutilisation du répertoire perso sauvegardé");
    } else {
        log("Répertoire perso trouvé :");
        log(documents);
        ui.RepPerso->setText(qs(logic::defaultDemoFolder(documents)));
    }
    logic::removeAbandonedTemporaryFiles(TSvgEditIni::FileName(), documents, *this);
    ui.RepProg->setText(qs(exePath));
    gameVersion_ = logic::ReadGameVersion();
    ui.VersionJeu->setText(qs(gameVersion_));
    // The folder list starts on the program's current folder: pointed at that
    // same folder it does not move, and the chain is run here so that the
    // file list and Edit2 show the folder too.
    if (!ui.DirectoryListBox1->setDirectory(ui.RepPerso->text()))
        DirectoryListBox1Change();
    // The browser ends on the documents folder's drive: a saved folder on
    // another drive gives way to that drive's current folder. Without a
    // documents folder there is no drive to take.
    if (!ui.MesDocs->text().isEmpty())
        ui.DriveComboBox1->setDrive(DriveComboBox::driveOf(ui.MesDocs->text()));
    if (libraryAtStart_)
        OpenLibrary();
    if (arguments_.size() < 2)
        return;
    if (!watch_->followsALaunch() && watch_->launchInProgress()) {
        // Another launcher follows a launch: this one ends without touching
        // a file, not even its settings, which that launcher will save.
        showMessage(logic::kSecondLauncherMessage);
        log(logic::kSecondLauncherMessage);
        endWithoutSaving();
        return;
    }
    LaunchDemo(paramStr(1));
}

void TForm1::endWithoutSaving()
{
    hide();
    QCoreApplication::exit(0);
}

void TForm1::FormClose(TCloseAction& action)
{
    // The library closes first: it may hold changes not written yet.
    if (library_ && !library_->close()) {
        action = caNone;
        return;
    }
    if (!watch_->followsALaunch())
        return;
    if (confirm(logic::kCloseDuringLaunchQuestion))
        watch_->launcherLeaves();
    else
        action = caNone;
}

// ------------------------------------------------------------ demo scan

void TForm1::FileListBox1Change()
{
    const QString path = ui.FileListBox1->FileName();
    ui.NomDemoExplorateur->setText(path);
    if (path.isEmpty())
        return;
    ui.TailleDemo->setText(qs(logic::sizeText(logic::FileSize64(ss(path)))));
    AnalyseDemo(path);
}

void TForm1::AnalyseDemo(const QString& path)
{
    const RunningCommand running(*this);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The cursor comes back on every way out, the open error included.
    const std::unique_ptr<void, void (*)(void*)> cursorBack(
        this, [](void*) { QApplication::restoreOverrideCursor(); });

    showMapNames(QString());
    processMessages();
    const logic::DemoScan scan = logic::scanDemo(ss(path));
    processMessages();
    showScan(scan);
}

void TForm1::showScan(const logic::DemoScan& scan)
{
    // A demo without a mod or version marker is a plain demo of unknown
    // version, whatever the demo shown before held.
    ui.LabelMod->setText(qs(logic::modName(scan.mod)));
    ui.VersionDemo->setText(scan.version.empty() ? QStringLiteral("Inconnue") : qs(scan.version));
    for (QLabel* thumbnail : thumbnails())
        thumbnail->hide();
    QString mapNames;
    for (const std::size_t index : scan.maps) {
        const logic::MapMarker& map = logic::kMapMarkers.at(index);
        findChild<QLabel*>(QString::fromUtf8(map.thumbnail))->show();
        mapNames += QString::fromUtf8(map.displayName);
    }
    showMapNames(mapNames);
}

// A list of maps longer than the label is cut: its tool tip then shows it whole.
void TForm1::showMapNames(const QString& names)
{
    ui.NomMap->setText(names);
    const bool cut = ui.NomMap->fontMetrics().horizontalAdvance(names) > ui.NomMap->contentsRect().width();
    ui.NomMap->setToolTip(cut ? names : QString());
}

// ------------------------------------------------------------ .cfg passes

void TForm1::showPassResult(const logic::PassResult& result)
{
    QStringList files;
    for (const std::string& file : result.files)
        files << qs(file);
    ui.Memo1->setPlainText(files.join(QLatin1Char('\n')));
    ui.Memo3->clear();
    FileCount = result.fileCount;
    DirCount = result.dirCount;
    ui.Label24->setText(QString::number(FileCount));
    ui.Label25->setText(QString::number(DirCount));
    if (!result.ok)
        OkFlag = false;
}

void TForm1::Button6Click()
{
    if (commandsHeldBack() || watch_->refusedWhileALaunchIsInProgress()
        || watch_->refusedWhileARestoreIsUnfinished())
        return;
    const RunningCommand running(*this);
    OkFlag = true;
    const std::string mesDocs = ss(ui.MesDocs->text());
    showPassResult(logic::backupPass(mesDocs, ui.CheckBox1->isChecked(), *this));
    showMessage(OkFlag ? logic::backupSucceededMessage(mesDocs) : std::string(logic::kBackupFailedMessage));
}

void TForm1::Button7Click()
{
    if (commandsHeldBack() || watch_->refusedWhileALaunchIsInProgress())
        return;
    const RunningCommand running(*this);
    const logic::PassResult restore = logic::restorePass(ss(ui.MesDocs->text()), ui.CheckBox1->isChecked(), *this);
    showPassResult(restore);
    watch_->manualRestoreEnded(restore);
}

// ------------------------------------------------------------ association

void TForm1::CheckBox4Click()
{
    logic::applyAssociationTick(ui.CheckBox4->isChecked(), ss(paramStr(0)), *this,
                                [this] { ui.CheckBox4->setChecked(true); });
}

// ------------------------------------------------------------ launch

void TForm1::FileListBox1DblClick()
{
    PlayDemo(ui.FileListBox1->FileName());
}

bool TForm1::PlayDemo(const QString& path)
{
    if (commandsHeldBack())
        return false;
    ui.NomDemoExplorateur->setText(path);
    return !path.isEmpty() && LaunchDemo(path);
}

// ------------------------------------------------------------ library

void TForm1::substituteFonts()
{
    static const bool done = [] {
        QFont::insertSubstitution(QStringLiteral("MS Sans Serif"), QStringLiteral("Liberation Sans"));
        QFont::insertSubstitution(QStringLiteral("Arial"), QStringLiteral("Liberation Sans"));
        return true;
    }();
    (void)done;
}

QPushButton* TForm1::addLibraryButton(Ui::Form1& layout)
{
    auto* button = new QPushButton(QStringLiteral("Bibliothèque…"));
    button->setObjectName(QStringLiteral("BoutonBibliotheque"));
    button->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_B));
    button->setToolTip(QStringLiteral("Toutes vos démos dans une liste à trier et filtrer (Ctrl+B)"));
    // The tab widget's top row lies on the banner's frame, and a style may
    // put a corner widget on that row (Windows' does): the button keeps two
    // pixels below it, and is no taller than the tabs, so that the pages
    // below keep their height.
    constexpr int kBelowTheBanner = 2;
    auto* corner = new QWidget;
    auto* row = new QHBoxLayout(corner);
    row->setContentsMargins(0, kBelowTheBanner, 0, 0);
    row->addWidget(button);
    button->setFixedHeight(layout.PageControl1->tabBar()->sizeHint().height() - kBelowTheBanner);
    layout.PageControl1->setCornerWidget(corner, Qt::TopRightCorner);
    QWidget::setTabOrder(button, layout.AvecConsole);
    return button;
}

void TForm1::OpenLibrary()
{
    if (!library_) {
        LibrarySetup setup;
        setup.catalogue.file = library::defaultCatalogueFile();
        // Without a documents folder there is no game user folder to list.
        if (!ui.MesDocs->text().isEmpty())
            setup.catalogue.defaultRoot = logic::gameUserFolder(ss(ui.MesDocs->text()));
        setup.catalogue.installedVersion = ss(ui.VersionJeu->text());
        setup.iniFile = TSvgEditIni::FileName();
        setup.play = [this](const library::DemoRow& row) {
            return row.archive.empty() ? PlayDemo(qs(row.path)) : PlayArchivedDemo(row);
        };
        setup.log = [this](const std::string& line) { log(line); };
        library_ = new LibraryWindow(std::move(setup), this);
        library_->setWindowFlag(Qt::Window);
        library_->setAttribute(Qt::WA_DeleteOnClose);
    }
    library_->show();
    library_->raise();
    library_->activateWindow();
    library_->filterBox()->setFocus();
}

bool TForm1::LaunchDemo(const QString& path)
{
    if (watch_->refusedWhileALaunchIsInProgress())
        return false;
    const RunningCommand running(*this);
    ui.TailleDemo->setText(qs(logic::sizeText(logic::FileSize64(ss(path)))));
    AnalyseDemo(path);
    return launchShownDemo(path, std::nullopt);
}

bool TForm1::PlayArchivedDemo(const library::DemoRow& row)
{
    if (commandsHeldBack() || watch_->refusedWhileALaunchIsInProgress())
        return false;
    const RunningCommand running(*this);
    const QString path = qs(row.path);
    ui.NomDemoExplorateur->setText(path);
    ui.TailleDemo->setText(qs(logic::sizeText(row.size)));
    logic::DemoScan scan;
    scan.mod = row.mod;
    scan.version = row.version;
    scan.maps = row.maps;
    showScan(scan);
    // The box goes over the window the player chose the demo in.
    ExtractionProgress progress(QApplication::activeWindow() ? QApplication::activeWindow() : this);
    return launchShownDemo(path, progress.archivedDemo(row));
}

bool TForm1::launchShownDemo(const QString& path, std::optional<logic::ArchivedDemo> archived)
{
    ui.NomDemo->setText(path);
    ui.RepJeu->setText(qs(platform::extractFilePath(ss(paramStr(0)))));

    logic::StagingFields fields;
    fields.labelMod = ss(ui.LabelMod->text());
    fields.versionJeu = gameVersion_;
    fields.versionDemo = ss(ui.VersionDemo->text());
    fields.mesDocs = ss(ui.MesDocs->text());
    fields.repJeu = ss(ui.RepJeu->text());
    fields.nomDemo = ss(path);
    fields.recursive = ui.CheckBox1->isChecked();
    fields.archived = std::move(archived);
    const std::optional<logic::StagingResult> staging = watch_->launch(fields, ui.AvecDemoCFG->isChecked());
    if (!staging)
        return false;
    ui.ModDemo->setText(qs(staging->modDemo));
    if (staging->backup)
        showPassResult(*staging->backup);
    OkFlag = staging->ok;
    // A staging that did not lead to a game has ended the launch already.
    return watch_->followsALaunch();
}

void TForm1::Timer2Timer()
{
    watch_->Timer2Timer();
}

void TForm1::Timer1Timer()
{
    const RunningCommand running(*this);
    const std::optional<logic::CleanupResult> cleanup = watch_->Timer1Timer();
    if (!cleanup)
        return;
    showPassResult(cleanup->restore);
    OkFlag = cleanup->ok;
    if (ui.CheckBox2->isChecked())
        close();
}

void TForm1::setGameControl(const logic::GameControl& game)
{
    makeWatch(game);
}

void TForm1::makeWatch(const logic::GameControl& game)
{
    watch_ = std::make_unique<logic::LaunchWatch>(*this, *this, game);
    // A launch that ends has taken TorvaneDemo.ndm away, from the folder
    // shown too; the library says that the demo it started has ended.
    watch_->setOnLaunchEnded([this] {
        ui.FileListBox1->Update();
        if (library_)
            library_->launchEnded();
    });
}

// Enabling a running timer must not restart its count.
void TForm1::enableTimer2()
{
    if (!Timer2->isActive())
        Timer2->start();
}

void TForm1::disableTimer2()
{
    Timer2->stop();
}

void TForm1::enableTimer1()
{
    if (!Timer1->isActive())
        Timer1->start();
}

void TForm1::disableTimer1()
{
    Timer1->stop();
}
