#pragma once
// Reads back the RTF the program writes (WriteRtf): the stored protocol of a
// study and its copy 1.rtf come from the database and from disk, so the text
// is outside input. The reader understands the subset the writer produces —
// the font and colour tables, runs with font, size, emphasis and colour,
// paragraphs with their alignment, border, indent, line height and page
// breaks, tables as rows of cells with their merges, and PNG or JPEG pictures
// at their true size — and skips every other destination. It never trusts
// the text: groups nest only so deep, pictures are bounded in data and in
// dots, tables in rows and columns, and a text cut short gives what was read.

#include <cstddef>
#include <string>
#include <string_view>

#include "reports/ReportDocument.h"

namespace talvesk::reports {

struct RtfReadLimits {
  int maxDepth = 128;                              // groups open at once
  std::size_t maxPictureBytes = 48u << 20;         // decoded bytes of one picture's data
  long long maxPictureDots = 60'000'000;           // width x height of one picture
  int maxPictureSide = 20'000;                     // dots of one picture's side
  int maxColumns = 63, maxRows = 4096;           // of one table
};

struct RtfReadResult {
  bool ok = false;         // an RTF text, read to its end or cut short
  bool truncated = false;  // the text ended inside a group
  int skippedPictures = 0; // pictures over the limits or not decodable
  bool landscape = false;  // the page settings are a landscape sheet's
  std::string error;       // why it is not read (ok false)
};

// Reads `rtf` into `doc` (cleared first). A run's style is the first style of
// the document's sheet with its face, size, emphasis and colour, a new one
// appended when none has them; a paragraph's style follows its alignment
// (centred, right, justified with a border, indented, else plain). Pictures
// become images whose dots per metre give their true size. Not RTF, or groups
// nested deeper than the limit: ok false with the reason, and `doc` keeps
// what came before.
RtfReadResult ReadRtf(std::string_view rtf, ReportDocument& doc, const RtfReadLimits& limits = {});

}  // namespace talvesk::reports
