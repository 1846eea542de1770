#pragma once
// The protocol the doctor edits in the print preview and keeps with the
// study. The document is handed to the editor as its RTF reads back (its
// drawn pages become pictures of their true size), so what is edited is
// exactly what is stored; the edited text becomes a report again — runs in
// the sheet's styles, the paragraphs' alignment, tables with their merges,
// pictures — which the RTF writer stores.

#include "reports/ReportDocument.h"

class QTextCharFormat;
class QTextDocument;

namespace talvesk::reports {

// The report as the editor shows it: `report` written as RTF and read back,
// laid into `out`. The sheet the read document holds is put into `sheet`
// (the editor's style buttons take styles 0..3 of it).
void EditableDocument(const ReportDocument& report, bool landscape, QTextDocument& out, StyleSheet* sheet = nullptr);

// The edited text as a report: each run takes the first style of `sheet` with
// its face, size, emphasis and colour (a new one when none has them), each
// paragraph the style of its alignment, each image its size in the text.
ReportDocument ReportFromTextDocument(const QTextDocument& doc, StyleSheet sheet);

// The style button (1 to 3) whose text style the character format shows;
// 0 for any other.
int StyleButtonOf(const QTextCharFormat& f, const StyleSheet& sheet);

}  // namespace talvesk::reports
