#include "SystemText.h"

namespace systemtext {

namespace {

constexpr char16_t kEscapeBase = 0xDC00;

// The length of the valid UTF-8 sequence at `at` and its code point; 0 when
// the byte there does not begin one (overlong forms and surrogates are not
// valid).
std::size_t validSequence(const std::string& text, std::size_t at, char32_t& codePoint)
{
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    std::size_t length = 0;
    char32_t value = 0;
    char32_t minimum = 0;
    if (lead < 0x80) {
        codePoint = lead;
        return 1;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, value = lead & 0x1F, minimum = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, value = lead & 0x0F, minimum = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, value = lead & 0x07, minimum = 0x10000;
    } else {
        return 0;
    }
    if (at + length > text.size())
        return 0;
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80)
            return 0;
        value = (value << 6) | (byte(at + i) & 0x3F);
    }
    if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
        return 0;
    codePoint = value;
    return length;
}

// Decodes the valid UTF-8 of `text`; each other byte becomes `invalid(byte)`.
template <class Invalid>
QString decode(const std::string& text, Invalid invalid)
{
    QString result;
    result.reserve(static_cast<qsizetype>(text.size()));
    for (std::size_t at = 0; at < text.size();) {
        char32_t codePoint = 0;
        if (const std::size_t length = validSequence(text, at, codePoint)) {
            result += QString::fromUcs4(&codePoint, 1);
            at += length;
        } else {
            result += invalid(static_cast<unsigned char>(text[at]));
            ++at;
        }
    }
    return result;
}

} // namespace

QString fromSystem(const std::string& text)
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
        if (unit >= kEscapeBase + 0x80 && unit <= kEscapeBase + 0xFF && !afterHigh) {
            writePlain(i);
            result += static_cast<char>(unit - kEscapeBase);
            plainFrom = i + 1;
        }
    }
    writePlain(text.size());
    return result;
}

QString forDisplay(const std::string& text)
{
    return decode(text, [](unsigned char byte) { return QChar(byte); });
}

} // namespace systemtext
