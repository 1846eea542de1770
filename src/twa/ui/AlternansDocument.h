#pragma once
// The alternans report in a rich-text document: the header line, the
// integral indices, the detail codes and the three wave tables in Courier
// New, findings and gaps bold red and centred. A new report replaces the
// document's content, an appended one follows it. The document is stored in
// a decision document as base64 of its HTML and printed landscape.

#include <QByteArray>
#include <QTextDocument>

#include <filesystem>

#include "twa/AlternansReport.h"

class QPrinter;

namespace talvesk::twa {

void writeReport(QTextDocument& doc, const AlternansReport& report, bool newReport);

// The document's storage form (HTML, UTF-8).
QByteArray reportStorage(const QTextDocument& doc);

// Puts `content` as base64 into the node /root/Decision_text/TWAanalisys of
// the XML document `file`; false, leaving the file as it was, when the file
// or the node is missing or the file cannot be read or written.
bool SaveReportToStudy(const std::filesystem::path& file, const QByteArray& content);

// Prints one copy landscape under the title "Отчёт"; the printer's
// orientation is put back afterwards. False when the printer cannot print.
bool printReport(const QTextDocument& doc, QPrinter& printer);

}  // namespace talvesk::twa
