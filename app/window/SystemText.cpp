/*
 * Both readers share one decoding loop and differ only in what they put for a byte outside valid
 * UTF-8: a reversible escape, or a readable character that toSystem() cannot turn back into that
 * byte.
 */
#include "SystemText.h"

#include <platform/Platform.h>

namespace systemtext {

namespace {

constexpr char16_t kEscapeBase = 0xDC00;

// Decodes the valid UTF-8 of `text`; each other byte becomes `invalid(byte)`.
template <class Invalid>
QString decode(std::string_view text, Invalid invalid)
{
    QString result;
    result.reserve(static_cast<qsizetype>(text.size()));
    for (std::size_t at = 0; at < text.size();) {
        char32_t codePoint = 0;
        if (const std::size_t length = platform::utf8Sequence(text, at, codePoint)) {
            result += QString::fromUcs4(&codePoint, 1);
            at += length;
        } else {
            result += invalid(static_cast<unsigned char>(text[at]));
            // Only one byte is skipped, so a sequence cut short gives one replacement per byte and
            // decoding resumes at the very next one.
            ++at;
        }
    }
    return result;
}

} // namespace

QString fromSystem(std::string_view text)
{
    return decode(text, [](unsigned char byte) { return QChar(char16_t(kEscapeBase + byte)); });
}

std::string toSystem(const QString& text)
{
    std::string result;
    result.reserve(static_cast<std::size_t>(text.size()));
    qsizetype plainFrom = 0; // start of the text not yet written
    const auto writePlain = [&](qsizetype end) {
        result += text.mid(plainFrom, end - plainFrom).toStdString();
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t unit = text.at(i).unicode();
        const bool afterHigh = i > 0 && text.at(i - 1).isHighSurrogate();
        // 0xDCE9 gives back byte 0xE9, but in the pair D83D DC80 (U+1F480) the second unit belongs
        // to a real character and must stay with its first half.
        if (unit >= kEscapeBase + 0x80 && unit <= kEscapeBase + 0xFF && !afterHigh) {
            writePlain(i);
            result += static_cast<char>(unit - kEscapeBase);
            plainFrom = i + 1;
        }
    }
    // Writes what follows the last escape, or the whole text when it has none.
    writePlain(text.size());
    return result;
}

QString forDisplay(std::string_view text)
{
    return decode(text, [](unsigned char byte) { return QChar(byte); });
}

} // namespace systemtext
