/*
 * Turns ";" lines into control rows and back. Reading goes from ReadNamedLines through
 * ParseControlLines, which drops headers, to ParseControlLine, which takes the fields one by one.
 * Writing parses each line again before accepting it, so the reader's own rules decide whether
 * quotes are needed. WriteAnsiLines is called only once every row has its line.
 */
#include "quillo/ControlFile.h"

#include "ReadNamedLines.h"
#include "quillo/TextPath.h"

using namespace Qt::Literals::StringLiterals;

namespace quillo {

namespace {

const QString kSeparator = u";"_s;

bool StartsWithQuote(const QString& field) {
    if (field.isEmpty())
        return false;
    const QChar first = field.front();
    return first == u'"' || first == QChar(0x201E) || first == QChar(0x201C);
}

// Quoted with '"', inner quotes doubled: NextPart gives the field back unchanged.
QString Quoted(const QString& field) {
    QString inner = field;
    inner.replace(u'"', u"\"\""_s);
    return u'"' + inner + u'"';
}

QString JoinFields(const ControlRow& row, bool quoteAll) {
    QStringList fields{row.archive, row.targetDir, row.method, row.active};
    if (quoteAll) {
        for (int i = 0; i < fields.size(); ++i) {
            // An empty last field may stay bare, since "A;Z;M;" still reads back with an empty
            // active field. An empty field further left would pull its successors forward.
            const bool emptyBeforeOthers = fields[i].isEmpty() && i + 1 < fields.size();
            if (emptyBeforeOthers || fields[i].contains(kSeparator) || StartsWithQuote(fields[i]) ||
                (i == 0 && IsControlHeaderLine(fields[i] + kSeparator)))
                fields[i] = Quoted(fields[i]);
        }
    }
    return fields.join(kSeparator);
}

bool ReadsBackAs(const QString& line, const ControlRow& row) {
    return !IsControlHeaderLine(line) && ParseControlLine(line) == row;
}

} // namespace

bool IsControlHeaderLine(const QString& line) {
    // A shorter line is compared whole, so "ARCHIV" without the separator is no header, and
    // neither is "ARCHIVE;Z".
    return line.left(7).compare(u"ARCHIV;", Qt::CaseInsensitive) == 0;
}

ControlRow ParseControlLine(QString line) {
    ControlRow row;
    // Each call takes its field off the front of the local copy of the line, so the order of the
    // four calls is the order of the columns.
    row.archive = NextPart(line, kSeparator);
    row.targetDir = NextPart(line, kSeparator);
    row.method = NextPart(line, kSeparator);
    row.active = NextPart(line, kSeparator);
    return row;
}

QList<ControlRow> ParseControlLines(const QStringList& lines) {
    QList<ControlRow> rows;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        // The line after a header is read in its place, whatever it holds; a header at the end
        // ends the rows.
        if (IsControlHeaderLine(lines[i]) && ++i == lines.size())
            break;
        rows.append(ParseControlLine(lines[i]));
    }
    return rows;
}

std::optional<QList<ControlRow>> ReadControlFile(const QString& path, QString* error) {
    const std::optional<QStringList> lines = ReadNamedLines(path, error);
    if (!lines)
        return std::nullopt;
    return ParseControlLines(*lines);
}

std::optional<QString> ControlLineFor(const ControlRow& row) {
    for (const QString* field : {&row.archive, &row.targetDir, &row.method, &row.active}) {
        if (field->contains(u'\r') || field->contains(u'\n'))
            return std::nullopt;
    }
    const QString bare = JoinFields(row, false);
    if (ReadsBackAs(bare, row))
        return bare;
    const QString quoted = JoinFields(row, true);
    if (ReadsBackAs(quoted, row))
        return quoted;
    return std::nullopt;
}

WriteResult WriteControlFile(const QString& path, const QList<ControlRow>& rows) {
    QStringList lines{QString::fromUtf16(kControlFileHeader)};
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const std::optional<QString> line = ControlLineFor(rows[i]);
        if (!line) {
            WriteResult refused;
            refused.error = QStringLiteral("%1: Zeile %2 (Archiv %3) enthält einen Zeilenumbruch und kann "
                                           "nicht geschrieben werden")
                                .arg(path)
                                .arg(i + 2)
                                .arg(rows[i].archive);
            return refused;
        }
        lines.append(*line);
    }
    return WriteAnsiLines(path, lines);
}

} // namespace quillo
