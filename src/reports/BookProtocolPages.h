#pragma once
// The book protocol's pages in the print document. Form 1 ("Книжный
// протокол") is a table of one row and two cells: the measurements, the
// conclusion, the signature and the probe blocks on the left, the title of
// maket.dta with the study's values on the right; the text layout breaks it
// into pages. Form 2 ("Книжный протокол 2") is one drawn landscape page whose
// left half holds only probe blocks (its measurements and conclusion stand in
// the footer of the record's ECG page).

#include <span>
#include <vector>

#include "reports/BookProtocolPage.h"
#include "reports/ProbePages.h"
#include "reports/ReportDocument.h"
#include "settings/BookProtocol.h"

namespace talvesk {
class TPacientInfo;
}

namespace talvesk::reports {

// What the book protocol prints of a study.
struct BookProtocolInput {
  int form = 1;                             // BookProtocol 1 or 2
  BookLinesInput lines;                     // the left half's lines (form 1)
  settings::MaketLine conclusionStyle;      // zakl.dta, or its default record
  std::vector<settings::MaketLine> title;   // maket.dta
  TitleTagValues tags;
  std::span<const ThermalProbe> probes;     // must outlive the document
  bool printProbes = true;                  // "Печатать пробы"
  bool placeOnTitul = false;                // PlaceProbesOnTitul
  ProbePageOptions probeOptions;            // filter, Neb test, metrics (landscape)
};

// The title's tag values the record itself gives (name, birth, age, sex,
// address, work place, policy, constitution, pressure, medication, doctor,
// area, the study's date and time and its number); the organisation, card,
// department, registration place and diagnoses are the caller's.
TitleTagValues RecordTitleTags(const TPacientInfo& r);

// The font of a layout line at the printer's resolution.
QFont BookLineFont(const settings::MaketLine& line, int dpi);

// A title line as printed: the tags replaced, then wrapped at the half
// page's limit; nothing when an optional tag emptied it.
std::vector<std::string> BookTitleLines(const settings::MaketLine& line, const TitleTagValues& tags, int limit,
                                        int dpi);

// Appends the book protocol to the document (form 1 with a page break before
// its table); returns how many probes it placed, so the request adds probe
// pages for the rest.
int AddBookProtocol(ReportDocument& doc, const BookProtocolInput& in);

}  // namespace talvesk::reports
