// Where a new window of its own goes on the screen. Qt centres such a window
// over the window it belongs to and leaves it there even when part of it is
// then off the screen (a main window near an edge, a small screen).
#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

class QWidget;

namespace WindowPlacement {

// The frame of a window of frame size `frameSize`, no larger than the
// screen's available area and centred on `centre` as far as that area allows.
QRect placedOnScreen(QSize frameSize, QPoint centre, const QRect& available);

// Sizes and moves a window about to show for the first time (its frame is
// known once it is created) that way: over `over` and on its screen, or in the
// middle of the primary screen without it.
void placeNewWindow(QWidget& window, const QWidget* over);

} // namespace WindowPlacement
