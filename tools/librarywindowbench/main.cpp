// librarywindowbench: the library window's figures on a catalogue of many
// demos. Prints figures; never fails on time.
//
//   librarywindowbench [--files N] [--folder DIR]
//
// Makes N small demo-like files (10,000 by default; the window's figures do
// not depend on their size) with versions, mods and maps spread over them,
// builds their catalogue once, then measures, on the offscreen platform
// unless QT_QPA_PLATFORM says otherwise:
//   - opening the window until its table shows every row (catalogue built);
//   - each keystroke of two filters typed in the filter box (words found in
//     names and maps, then in states and folders), table repainted;
//   - a sort by each column, table repainted;
//   - scrolling the whole table a page at a time;
//   - the process's memory: resident now, and its peak;
// and says the load average when it starts, for figures taken on a machine
// that others share.
#include "LibraryWindow.h"

#include "Catalogue.h"

#include <BenchSupport.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QScrollBar>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

const char* const kMaps[] = {"area22", "ark", "canyon", "island", "outskirts", "quarry",
                             "refinery", "salvage", "sewer", "valley", "volcano"};
const char* const kVersions[] = {"ETQW 1.4", "ETQW 1.4", "ETQW 1.3", "ETQW 1.2", ""};
const char* const kMods[] = {"", "", "pigmod", "etqwpro"};

void makeLibrary(const QString& folder, int files)
{
    for (int i = 0; i < files; ++i) {
        const char* map = kMaps[i % std::size(kMaps)];
        const char* mod = kMods[i % std::size(kMods)];
        const QString sub = QStringLiteral("%1/%2/demos/%3").arg(folder, *mod ? mod : "base").arg(i / 500);
        QDir().mkpath(sub);
        std::ofstream out((sub + QStringLiteral("/%1_%2.ndm").arg(map).arg(i)).toStdString(), std::ios::binary);
        out << "demo " << i << ' ' << kVersions[i % std::size(kVersions)] << ' ' << mod << " maps/" << map << ' '
            << std::string(static_cast<std::size_t>(100 + i % 900), '.');
    }
}

// Resident and peak memory of this process, in MiB (Linux).
std::pair<double, double> memoryMiB()
{
    return {bench::statusKilobytes("VmRSS") / 1024.0, bench::statusKilobytes("VmHWM") / 1024.0};
}

void paint(QTableView* table)
{
    table->viewport()->repaint();
    QCoreApplication::processEvents();
}

} // namespace

int main(int argc, char* argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    int files = 10000;
    QString folder;
    const QStringList arguments = QApplication::arguments();
    for (int i = 1; i + 1 < arguments.size(); i += 2) {
        if (arguments[i] == QStringLiteral("--files"))
            files = arguments[i + 1].toInt();
        else if (arguments[i] == QStringLiteral("--folder"))
            folder = arguments[i + 1];
    }
    QTemporaryDir temporary;
    if (folder.isEmpty())
        folder = temporary.path();
    const QString demos = folder + QStringLiteral("/demos");
    const QString catalogueFile = folder + QStringLiteral("/bibliotheque.sqlite");

    std::printf("Library window benchmark: %d demos in %s; load average %s\n", files, qPrintable(demos),
                bench::loadAverage().c_str());
    std::fflush(stdout);
    QElapsedTimer clock;
    clock.start();
    makeLibrary(demos, files);
    {
        library::OpenOptions options;
        options.file = catalogueFile.toStdString();
        options.defaultRoot = demos.toStdString();
        options.installedVersion = "1.4";
        library::OpenReport report;
        auto catalogue = library::Catalogue::open(options, report);
        library::SyncObserver quiet;
        std::atomic<bool> cancel{false};
        catalogue->sync(quiet, cancel);
    }
    std::printf("  (library made and catalogued in %.1f s, not counted)\n", clock.elapsed() / 1000.0);
    const auto [rssBefore, peakBefore] = memoryMiB();

    LibrarySetup setup;
    setup.catalogue.file = catalogueFile.toStdString();
    setup.catalogue.defaultRoot = demos.toStdString();
    setup.catalogue.installedVersion = "1.4";
    setup.iniFile = (folder + QStringLiteral("/bench.ini")).toStdString();
    setup.play = [](const library::DemoRow&) { return false; };
    clock.restart();
    LibraryWindow window(std::move(setup));
    window.show();
    while (window.model().totalCount() < files && clock.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    paint(window.table());
    std::printf("Open until %d rows are shown:       %8.1f ms   (goal: under 500 ms)\n", window.model().shownCount(),
                clock.nsecsElapsed() / 1e6);
    // The sync that follows the opening finds nothing changed; let it end.
    while (window.syncing())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);

    // Words matched against the names and maps, then against the states and
    // the folders below their root; every word is folded (letter case and
    // accents) first.
    for (const QString& typed : {QStringLiteral("valley 1"), QStringLiteral("jouable base/demos/1")}) {
        double slowest = 0, total = 0;
        for (const QChar c : typed) {
            clock.restart();
            QTest::keyClick(window.filterBox(), c.toLatin1());
            paint(window.table());
            const double ms = clock.nsecsElapsed() / 1e6;
            slowest = std::max(slowest, ms);
            total += ms;
        }
        std::printf("Filter keystroke (\"%s\", %d rows left): %5.1f ms on average, %.1f ms at most   (goal: under 50 ms)\n",
                    qPrintable(typed), window.model().shownCount(), total / typed.size(), slowest);
        window.filterBox()->clear();
    }

    std::printf("Sort by a column, ascending then descending, table repainted (goal: under 100 ms):\n");
    const int columns = window.model().columnCount();
    for (int column = 0; column < columns; ++column) {
        std::printf("  %-12s", qPrintable(window.model().headerData(column, Qt::Horizontal).toString()));
        for (const Qt::SortOrder order : {Qt::AscendingOrder, Qt::DescendingOrder}) {
            clock.restart();
            window.table()->sortByColumn(column, order);
            paint(window.table());
            std::printf(" %8.1f ms", clock.nsecsElapsed() / 1e6);
        }
        std::printf("\n");
    }

    QScrollBar* scroll = window.table()->verticalScrollBar();
    scroll->setValue(0);
    int pages = 0;
    double slowest = 0;
    clock.restart();
    while (scroll->value() < scroll->maximum()) {
        QElapsedTimer page;
        page.start();
        scroll->triggerAction(QAbstractSlider::SliderPageStepAdd);
        paint(window.table());
        slowest = std::max(slowest, page.nsecsElapsed() / 1e6);
        ++pages;
    }
    std::printf("Scroll the whole table (%d pages):   %8.1f ms a page, %.1f ms at most\n", pages,
                pages ? clock.nsecsElapsed() / 1e6 / pages : 0.0, slowest);

    const auto [rss, peak] = memoryMiB();
    // The goal grows with the library: 100 MiB up to 10,000 demos, 150 MiB at 100,000.
    std::printf("Memory: %.1f MiB resident (%.1f MiB before the window), peak %.1f MiB   (goal: under %d MiB)\n", rss,
                rssBefore, std::max(peak, peakBefore), files > 10000 ? 150 : 100);
    return 0;
}
