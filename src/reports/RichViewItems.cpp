/*
 * Parses the whole list before adding a paragraph, so a list that fails partway adds nothing to
 * the cleared view.
 */
#include "reports/RichViewItems.h"

#include "core/RichTextItems.h"

namespace talvesk::reports {

bool LoadRichViewItems(ReportDocument& view, std::string_view bytes, std::string* error) {
  view.clear();
  const auto items = ReadRichTextItems(bytes, error);
  if (!items) return false;
  for (const RichTextItem& item : *items) view.addParagraph(item.text, item.style, item.paragraph);
  return true;
}

}  // namespace talvesk::reports
