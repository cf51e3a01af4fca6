#include "Unit1.h"

#include "GamePaths.h"
#include "GameVersion.h"
#include "HandlerGuard.h"
#include "Settings.h"

#include <platform/Platform.h>

#include <QCoreApplication>
#include <QEvent>
#include <QFont>
#include <QMessageBox>
#include <QMouseEvent>
#include <QTimer>

TForm1* Form1 = nullptr;

namespace {

QString qs(const std::string& text)
{
    return QString::fromStdString(text);
}

std::string ss(const QString& text)
{
    return text.toStdString();
}

// The layout names Windows fonts; map them to metric-compatible ones.
void substituteFonts()
{
    static const bool done = [] {
        QFont::insertSubstitution(QStringLiteral("MS Sans Serif"), QStringLiteral("Liberation Sans"));
        QFont::insertSubstitution(QStringLiteral("Arial"), QStringLiteral("Liberation Sans"));
        return true;
    }();
    (void)done;
}

constexpr int kNarrowWidth = 452;
constexpr int kWideWidth = 1024;
constexpr int kClientHeight = 333;

} // namespace

TForm1::TForm1(const QStringList& arguments, QWidget* parent)
    : QWidget(parent)
    , arguments_(arguments)
{
    substituteFonts();
    ui.setupUi(this);
    setWindowFlags(Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint
                   | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);
    setFixedSize(width(), kClientHeight);
    move(242, 173);

    ui.Label1->setText(QString::fromUtf8(logic::settings::kAuthorName));
    ui.Label3->setText(QString::fromUtf8(logic::settings::kGroupPageCaption));
    ui.Label5->setText(QStringLiteral("demo.cfg par ") + QString::fromUtf8(logic::settings::kScriptAuthor));
    ui.Label1->installEventFilter(this);
    ui.Label3->installEventFilter(this);

    ui.FileListBox1->setMask(QStringLiteral("*.ndm"));

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(1000);
    Timer2 = new QTimer(this);
    Timer2->setObjectName(QStringLiteral("Timer2"));
    Timer2->setInterval(10000);

    // A check box's handler runs whenever its tick changes, by the user or by
    // code, as the startup sequence and the settings store rely on.
    connect(ui.AvecConsole, &QCheckBox::toggled, this, [this] { HandlerGuard::run(this, [this] { AvecConsoleClick(); }); });
    connect(ui.DriveComboBox1, &DriveComboBox::changed, this, [this] { HandlerGuard::run(this, [this] { DriveComboBox1Change(); }); });
    connect(ui.DirectoryListBox1, &DirectoryListBox::changed, this, [this] { HandlerGuard::run(this, [this] { DirectoryListBox1Change(); }); });
}

TForm1::~TForm1()
{
    if (Form1 == this)
        Form1 = nullptr;
}

// ------------------------------------------------------------ user interface

void TForm1::log(const std::string& line)
{
    ui.Console->appendPlainText(qs(line));
}

void TForm1::showMessage(const std::string& text)
{
    QMessageBox::information(this, QString::fromUtf8(logic::settings::kApplicationTitle), qs(text));
}

bool TForm1::confirm(const std::string& text)
{
    return QMessageBox::information(this, QString::fromUtf8(logic::settings::kApplicationTitle), qs(text),
                                    QMessageBox::Yes | QMessageBox::No)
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
    return QWidget::event(e);
}

bool TForm1::eventFilter(QObject* watched, QEvent* e)
{
    if (e->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton) {
        if (watched == ui.Label1)
            Label1Click();
        else if (watched == ui.Label3)
            Label3Click();
    }
    return QWidget::eventFilter(watched, e);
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
    ui.DirectoryListBox1->setDrive(ui.DriveComboBox1->drive());
}

void TForm1::DirectoryListBox1Change()
{
    const QString folder = ui.DirectoryListBox1->directory();
    ui.FileListBox1->ApplyFilePath(folder);
    ui.RepPerso->setText(folder);
    ui.Edit2->setText(folder);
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

    if (!ui.RepPerso->text().isEmpty()) {
        log("Réutilisation du répertoire perso sauvegardé");
    } else {
        ui.MesDocs->setText(qs(platform::documentsFolder()));
        log("Répertoire perso trouvé :");
        log(platform::documentsFolder());
        ui.RepPerso->setText(qs(logic::defaultDemoFolder(ss(ui.MesDocs->text()))));
    }
    ui.RepProg->setText(qs(exePath));
    ui.VersionJeu->setText(qs(logic::ReadGameVersion()));
    ui.DirectoryListBox1->setDirectory(ui.RepPerso->text());
    // Without a documents folder there is no drive to take.
    if (!ui.MesDocs->text().isEmpty())
        ui.DriveComboBox1->setDrive(DriveComboBox::driveOf(ui.MesDocs->text()));
    if (arguments_.size() >= 2)
        LaunchDemo(paramStr(1));
}

// ------------------------------------------------------------ launch

void TForm1::LaunchDemo(const QString& path)
{
    (void)path;
}
