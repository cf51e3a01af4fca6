// The texts the library window's files share: a system text to and from the
// window, the player's tags as typed, the names of demos and the count of
// player data in a question.
#pragma once

#include "Catalogue.h"
#include "SystemText.h"

#include <platform/Platform.h>

#include <QDir>
#include <QStringList>

#include <algorithm>
#include <string>
#include <vector>

namespace librarytext {

inline QString qs(const std::string& text)
{
    return systemtext::fromSystem(text);
}

inline std::string ss(const QString& text)
{
    return systemtext::toSystem(text);
}

inline QString shown(const std::string& text)
{
    return systemtext::forDisplay(text);
}

// A path from a file dialog, with the platform's separators.
inline std::string nativePath(const QString& file)
{
    return ss(QDir::toNativeSeparators(file));
}

// A file in the player's documents folder, where the file dialogs start
// (the folder itself for "").
inline QString documentsFile(const char* name)
{
    return QDir(QString::fromStdString(platform::documentsFolder())).filePath(QString::fromUtf8(name));
}

// The player's tags from "a, b ,c": trimmed, without empty ones or repeats.
inline std::vector<std::string> tagsFrom(const QStringList& texts)
{
    std::vector<std::string> tags;
    for (const QString& text : texts)
        for (const QString& part : text.split(QLatin1Char(',')))
            if (const std::string tag = ss(part.trimmed()); !tag.empty() && std::find(tags.begin(), tags.end(), tag) == tags.end())
                tags.push_back(tag);
    return tags;
}

inline QString tagsText(const std::vector<std::string>& tags)
{
    QStringList texts;
    for (const std::string& tag : tags)
        texts << shown(tag);
    return texts.join(QStringLiteral(", "));
}

// The file names, one per line, for a question.
inline QString namesOf(const std::vector<library::DemoRow>& rows)
{
    QStringList lines;
    for (const library::DemoRow& row : rows)
        lines << shown(row.path);
    return lines.join(QLatin1Char('\n'));
}

// "1 démo", "12 démos".
inline QString counted(std::size_t count, const char* one, const char* many)
{
    return QStringLiteral("%1 %2").arg(count).arg(QString::fromUtf8(count == 1 ? one : many));
}

// What a question says the catalogue forgets: "12 démos (3 favoris, 2 démos
// étiquetées, 1 note)", or "2 démos, sans favori, étiquette ni note".
inline QString forgottenText(const library::RowCount& count)
{
    QStringList data;
    if (count.favourites > 0)
        data << counted(count.favourites, "favori", "favoris");
    if (count.tagged > 0)
        data << counted(count.tagged, "démo étiquetée", "démos étiquetées");
    if (count.noted > 0)
        data << counted(count.noted, "note", "notes");
    const QString demos = counted(count.demos, "démo", "démos");
    return data.isEmpty() ? demos + QStringLiteral(", sans favori, étiquette ni note")
                          : QStringLiteral("%1 (%2)").arg(demos, data.join(QStringLiteral(", ")));
}

} // namespace librarytext
