/*
 * Turns one demo's path, size and scan into a tab-separated line or a JSON object, without a line
 * end. Both forms take map names from mapName; the JSON one also passes its texts through
 * jsonString, which advances by the length utf8SequenceLength finds, so its output is valid UTF-8
 * whatever bytes the path holds.
 */
#include "DemoScannerReport.h"

#include <cstdio>

namespace logic {

namespace {

// The map's display name without its leading blank.
std::string_view mapName(std::size_t map)
{
    // An index beyond the table makes at() throw; the view points into a string literal, so it
    // outlives the call.
    std::string_view name = kMapMarkers.at(map).displayName;
    return name.substr(name.find_first_not_of(' '));
}

// Length of the valid UTF-8 sequence at text[i], 0 when it is not one.
std::size_t utf8SequenceLength(std::string_view text, std::size_t i)
{
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    if (lead < 0x80)
        return 1;
    std::size_t length = 0;
    unsigned char low = 0x80;  // allowed range of the second byte
    unsigned char high = 0xBF;
    // 0x80 to 0xC1 cannot lead: they are continuation bytes or would start overlong forms of
    // ASCII.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0)
            low = 0xA0;  // no overlong forms
        if (lead == 0xED)
            high = 0x9F; // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0)
            low = 0x90;
        if (lead == 0xF4)
            high = 0x8F; // nothing above U+10FFFF
    } else {
        return 0;
    }
    // The length test must come first: it keeps byte(i + 1) inside the text when a sequence is cut
    // off at the end.
    if (i + length > text.size() || byte(i + 1) < low || byte(i + 1) > high)
        return 0;
    for (std::size_t k = 2; k < length; ++k)
        if (byte(i + k) < 0x80 || byte(i + k) > 0xBF)
            return 0;
    return length;
}

std::string jsonOrNull(const std::string& text)
{
    return text.empty() ? "null" : jsonString(text);
}

} // namespace

std::string jsonString(std::string_view text)
{
    std::string out = "\"";
    for (std::size_t i = 0; i < text.size();) {
        const char c = text[i];
        const std::size_t length = utf8SequenceLength(text, i);
        if (length == 0) {
            out += "\\ufffd";
            // Only one byte is skipped, so a valid character after a bad byte survives; ED A0 80
            // gives three replacements.
            ++i;
            continue;
        }
        if (length > 1) {
            out.append(text.substr(i, length));
        } else if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else if (static_cast<unsigned char>(c) < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(c));
            out += escaped;
        } else {
            out += c;
        }
        i += length;
    }
    return out + "\"";
}

std::string demoReportLine(const std::string& path, std::uint64_t size, const DemoScan& scan)
{
    // The separator is left out while maps is empty, so indices 0 and 1 give "Area 22, The Ark".
    std::string maps;
    for (const std::size_t map : scan.maps)
        maps.append(maps.empty() ? "" : ", ").append(mapName(map));
    const auto orDash = [](const std::string& text) { return text.empty() ? std::string("-") : text; };
    return path + '\t' + sizeText(size) + '\t' + orDash(scan.version) + '\t' + orDash(scan.mod) + '\t'
           + orDash(maps);
}

std::string demoReportJson(const std::string& path, std::uint64_t size, const DemoScan& scan)
{
    std::string maps;
    for (const std::size_t map : scan.maps)
        maps.append(maps.empty() ? "" : ",").append(jsonString(mapName(map)));
    // size keeps the exact byte count beside the rounded text: 2500 is written with "2ko".
    return "{\"path\":" + jsonString(path) + ",\"size\":" + std::to_string(size)
           + ",\"sizeText\":" + jsonString(sizeText(size)) + ",\"version\":" + jsonOrNull(scan.version)
           + ",\"mod\":" + jsonOrNull(scan.mod) + ",\"maps\":[" + maps + "]}";
}

} // namespace logic
