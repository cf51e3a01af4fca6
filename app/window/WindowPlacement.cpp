/*
 * Measures a window with its frame, fits that rectangle into a screen's available area, then turns
 * the result back into the frameless size and frame position that Qt takes.
 */
#include "WindowPlacement.h"

#include <QGuiApplication>
#include <QMargins>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace WindowPlacement {

QRect placedOnScreen(QSize frameSize, QPoint centre, const QRect& available)
{
    // Bounding the size here also keeps each clamp's upper limit from falling below its lower one,
    // which std::clamp requires.
    QRect frame(QPoint(), frameSize.boundedTo(available.size()));
    frame.moveCenter(centre);
    // With an area from 0 to 1920, a frame 800 wide centred at 1800 moves left to start at 1120.
    frame.moveTo(std::clamp(frame.left(), available.left(), available.left() + available.width() - frame.width()),
                 std::clamp(frame.top(), available.top(), available.top() + available.height() - frame.height()));
    return frame;
}

void placeNewWindow(QWidget& window, const QWidget* over)
{
    const QScreen* screen = over ? over->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect available = screen->availableGeometry();
    const QRect outer = window.frameGeometry();
    const QRect inner = window.geometry();
    const QMargins frame(inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
                         outer.bottom() - inner.bottom());
    const QPoint centre = over ? over->frameGeometry().center() : available.center();
    const QRect placed = placedOnScreen(outer.size(), centre, available);
    // resize() excludes the frame, so its margins come off first.
    window.resize(placed.size().shrunkBy(frame));
    // A window's position is that of its frame.
    window.move(placed.topLeft());
}

} // namespace WindowPlacement
