#include "JpegImage.h"

#include <QFile>

#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>

#ifndef JCS_EXTENSIONS
#error "libjpeg-turbo's extended colour spaces are needed to decode into QImage::Format_RGB32"
#endif

namespace {

// QImage::Format_RGB32 stores each pixel as the 32-bit value 0xffRRGGBB.
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
constexpr J_COLOR_SPACE kRgb32Layout = JCS_EXT_BGRX;
#else
constexpr J_COLOR_SPACE kRgb32Layout = JCS_EXT_XRGB;
#endif

// A picture larger than this is refused rather than allocated.
constexpr qint64 kMaxPixelBytes = qint64(256) * 1024 * 1024;

// libjpeg's own error_exit ends the process: this one jumps back to the
// function that started the libjpeg call instead.
struct ErrorManager {
    jpeg_error_mgr base;
    std::jmp_buf jump;
};

[[noreturn]] void jumpBack(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<ErrorManager*>(info->err)->jump, 1);
}

void stayQuiet(j_common_ptr) {}

// The two functions below hold only plain data between setjmp and any
// longjmp, so that no destructor is ever skipped.

bool readHeader(jpeg_decompress_struct& info, ErrorManager& errors, const unsigned char* data,
                unsigned long size)
{
    if (setjmp(errors.jump))
        return false;
    jpeg_mem_src(&info, data, size);
    jpeg_read_header(&info, TRUE);
    info.out_color_space = kRgb32Layout;
    jpeg_start_decompress(&info);
    return true;
}

bool readRows(jpeg_decompress_struct& info, ErrorManager& errors, unsigned char* bits,
              qsizetype bytesPerLine)
{
    if (setjmp(errors.jump))
        return false;
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = bits + info.output_scanline * bytesPerLine;
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    // libjpeg only warns about a truncated or damaged stream (and fills the
    // missing part with grey): such a picture is refused too.
    return errors.base.num_warnings == 0;
}

} // namespace

QImage decodeJpeg(const QByteArray& data)
{
    jpeg_decompress_struct info{};
    ErrorManager errors{};
    info.err = jpeg_std_error(&errors.base);
    errors.base.error_exit = jumpBack;
    errors.base.output_message = stayQuiet;
    jpeg_create_decompress(&info);

    QImage image;
    const auto* bytes = reinterpret_cast<const unsigned char*>(data.constData());
    if (readHeader(info, errors, bytes, static_cast<unsigned long>(data.size()))
        && qint64(info.output_width) * info.output_height * 4 <= kMaxPixelBytes) {
        image = QImage(int(info.output_width), int(info.output_height), QImage::Format_RGB32);
        if (image.isNull() || !readRows(info, errors, image.bits(), image.bytesPerLine()))
            image = QImage();
    }
    jpeg_destroy_decompress(&info);
    return image;
}

QImage loadJpeg(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QImage();
    return decodeJpeg(file.readAll());
}
