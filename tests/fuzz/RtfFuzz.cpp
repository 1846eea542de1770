// The stored protocol of a study, read back from the database or from its
// copy 1.rtf: the program's own RTF, but bytes from outside.
//
// Input: the RTF text's bytes.
// Properties: reading never fails on an RTF text except for nesting past the
// limit; every picture read is within the limits of dots; every table within
// its limits of rows and columns; what was read, written by the program's
// writer and read again gives the same lines of text, cells included; the
// document can be laid out for showing.

#include <QGuiApplication>
#include <QTextDocument>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "reports/ReportDocument.h"
#include "reports/RtfReader.h"

using namespace talvesk;
using namespace talvesk::reports;

namespace {

void checkItems(const std::vector<ReportItem>& items, const RtfReadLimits& limits) {
  for (const ReportItem& it : items) {
    if (!it.image.isNull()) {
      FUZZ_CHECK(it.image.width() <= limits.maxPictureSide && it.image.height() <= limits.maxPictureSide,
                 "a picture's sides are within the limit");
      FUZZ_CHECK(static_cast<long long>(it.image.width()) * it.image.height() <= limits.maxPictureDots,
                 "a picture's dots are within the limit");
    }
    if (it.table) {
      const ReportTableItem& t = *it.table;
      FUZZ_CHECK(t.columns >= 1 && t.columns <= limits.maxColumns, "a table's columns are within the limit");
      FUZZ_CHECK(t.rows >= 1 && t.rows <= limits.maxRows, "a table's rows are within the limit");
      FUZZ_CHECK(t.cells.size() == static_cast<std::size_t>(t.rows) * static_cast<std::size_t>(t.columns),
                 "a table has a cell for every row and column");
      for (const ReportTableCell& c : t.cells) checkItems(c.items, limits);
    }
  }
}

}  // namespace

// The font configuration the application loads once stays to the end of the
// process, as the library keeps it; that is no leak of the reader.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig\n"; }

namespace {

// Laying out text needs the fonts of a GUI application, on no screen.
void guiApp() {
  static QGuiApplication* app = [] {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "fuzz_rtf";
    static char* argv[] = {name, nullptr};
    return new QGuiApplication(argc, argv);
  }();
  (void)app;
}

// The text of the document, item after item, its lines without the blank
// ones. Tables the writer puts one after the other read back as one table
// (RTF ends a table only with the next paragraph), and an empty line may
// come back as a cell's or a paragraph's, so the text is compared as one
// whole of its non-blank lines.
std::string textOf(const ReportDocument& d) {
  std::string out;
  for (const ReportItem& it : d.items()) {
    const std::string t = it.text();
    std::size_t from = 0;
    while (from <= t.size()) {
      const std::size_t end = std::min(t.find('\n', from), t.size());
      if (end > from) out += t.substr(from, end - from) + "\n";
      from = end + 1;
    }
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  guiApp();
  const std::string_view rtf(reinterpret_cast<const char*>(data), size);
  const RtfReadLimits limits;
  ReportDocument doc;
  const RtfReadResult res = ReadRtf(rtf, doc, limits);
  if (!res.ok) {
    FUZZ_CHECK(!res.error.empty(), "a refused text is told why");
    return 0;
  }
  checkItems(doc.items(), limits);
  ReportDocument again;
  const RtfReadResult second = ReadRtf(WriteRtf(doc, false), again);
  FUZZ_CHECK(second.ok && !second.truncated, "the writer's copy of what was read reads whole");
  if (textOf(again) != textOf(doc))
    std::fprintf(stderr, "read:\n%s\nagain:\n%s\n", textOf(doc).c_str(), textOf(again).c_str());
  FUZZ_CHECK(textOf(again) == textOf(doc), "the writer's copy reads back as the same text");
  QTextDocument shown;
  doc.fill(shown);
  return 0;
}
