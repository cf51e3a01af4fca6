// screenshot: saves what an X server shows as a picture, the whole screen or
// one window, with nothing installed beyond what the launcher needs.
//
//   DISPLAY=:77 screenshot FILE.png [WINDOW-ID]
//
// The name's ending gives the format (.png, or .ppm for raw pixels). WINDOW-ID
// is a number as xdotool or xwininfo print it (decimal, or hex with 0x).
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>

#include <cstdio>

int main(int argc, char* argv[])
{
    // The picture comes from the X server, never from an offscreen stand-in.
    qputenv("QT_QPA_PLATFORM", "xcb");
    QGuiApplication app(argc, argv);
    const QStringList arguments = QGuiApplication::arguments();
    if (arguments.size() < 2 || arguments.size() > 3) {
        std::fputs("usage: screenshot FILE.png|FILE.ppm [WINDOW-ID]\n", stderr);
        return 2;
    }
    bool ok = true;
    const WId window = arguments.size() == 3 ? arguments.at(2).toULongLong(&ok, 0) : 0;
    if (!ok) {
        std::fprintf(stderr, "screenshot: \"%s\" is not a window id\n", qPrintable(arguments.at(2)));
        return 2;
    }
    const QImage picture = QGuiApplication::primaryScreen()->grabWindow(window).toImage();
    if (picture.isNull() || !picture.save(arguments.at(1))) {
        std::fprintf(stderr, "screenshot: no picture written to %s\n", qPrintable(arguments.at(1)));
        return 1;
    }
    return 0;
}
