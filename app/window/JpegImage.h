// JPEG decoding with libjpeg, straight into a QImage: the window's pictures
// never go through Qt's image plugins.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

// Decodes a whole JPEG file held in memory into a QImage::Format_RGB32 image.
// Corrupt, truncated or unsupported data gives a null image; nothing is
// printed and the process is never ended.
QImage decodeJpeg(const QByteArray& data);

// Reads a JPEG file, or an embedded picture such as ":/banner.jpg", and
// decodes it; a file that cannot be read gives a null image.
QImage loadJpeg(const QString& path);
