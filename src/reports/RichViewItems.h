#pragma once
// Filling a report view from a rich-text item list (a consultation answer or
// an older study's conclusion): the view is cleared, then every item becomes
// a paragraph of its text in its text and paragraph style.

#include <string>
#include <string_view>

#include "reports/ReportDocument.h"

namespace talvesk::reports {

// False, with `error` set and the view left empty, for a list that cannot be
// read.
bool LoadRichViewItems(ReportDocument& view, std::string_view bytes, std::string* error = nullptr);

}  // namespace talvesk::reports
