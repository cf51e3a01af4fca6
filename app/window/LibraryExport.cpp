/*
 * Builds the whole text of a CSV or JSON document from library rows and returns it as a string.
 * For CSV, each row becomes a list of display strings, and one lambda passes header and rows alike
 * through the quoting and its formula guard. JSON leaves each object to library::demoRowJson and
 * adds the array around it. Rows come out in the order given.
 */
#include "LibraryExport.h"

#include "DemoScanner.h"
#include "LibraryModel.h"
#include "RowText.h"
#include "SystemText.h"

#include <QDateTime>

namespace libraryexport {

namespace {

QString qs(const std::string& text)
{
    return systemtext::forDisplay(text);
}

QString modifiedText(std::int64_t seconds)
{
    return QDateTime::fromSecsSinceEpoch(seconds).toString(Qt::ISODate);
}


QStringList tagList(const library::DemoRow& row)
{
    QStringList tags;
    for (const std::string& tag : row.tags)
        tags << qs(tag);
    return tags;
}

// A cell that begins with =, +, -, @, a tab or a carriage return would be run
// by a spreadsheet as a formula (a demo named "=HYPERLINK(...).ndm"): a
// leading apostrophe makes it text, as spreadsheets agree.
QString asText(QString field)
{
    static const QString kFormulaStarts = QStringLiteral("=+-@\t\r");
    if (!field.isEmpty() && kFormulaStarts.contains(field.front()))
        field.prepend(QLatin1Char('\''));
    return field;
}

QString quoted(QString field)
{
    // The apostrophe goes in first: once the outer quotes are on, the field would start with a
    // quote and the formula test would miss it. The text =A"1 comes out as "'=A""1".
    field = asText(std::move(field));
    field.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + field + QLatin1Char('"');
}

} // namespace

std::string csv(const std::vector<library::DemoRow>& rows, char separator)
{
    const QString between(QLatin1Char(static_cast<char>(separator)));
    auto line = [&](const QStringList& fields) {
        QStringList quotedFields;
        for (const QString& field : fields)
            quotedFields << quoted(field);
        return quotedFields.join(between) + QStringLiteral("\r\n");
    };
    // These titles and the fields below are matched by position alone: change both lists together.
    QString text = line({"Nom", "Chemin", "Version", "Mod", "Maps", "Taille", "Octets", "Date", "État", "Favori",
                         "Étiquettes", "Note"});
    for (const library::DemoRow& row : rows) {
        text += line({qs(row.name), qs(row.path), qs(row.version), qs(logic::modName(row.mod)), qs(library::mapList(row.maps)),
                      qs(logic::sizeText(row.size)), QString::number(row.size), modifiedText(row.modified),
                      LibraryModel::stateText(row.state), row.favourite ? QStringLiteral("oui") : QStringLiteral("non"),
                      tagList(row).join(QStringLiteral(", ")), qs(row.note)});
    }
    return "\xEF\xBB\xBF" + text.toStdString();
}

std::string json(const std::vector<library::DemoRow>& rows)
{
    std::string text = "[";
    // The comma goes before each object but the first, so none trails; no rows give "[\n]\n".
    for (std::size_t i = 0; i < rows.size(); ++i)
        text += (i == 0 ? "\n" : ",\n") + library::demoRowJson(rows[i]);
    return text + "\n]\n";
}

} // namespace libraryexport
