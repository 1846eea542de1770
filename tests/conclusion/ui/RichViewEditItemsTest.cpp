// The conclusion editor filled from a rich-text item list alone: the stored
// form of a conclusion is not an item list and leaves the editor empty.

#include <gtest/gtest.h>

#include <QTextDocument>

#include "conclusion/ui/DecisionDocument.h"

namespace talvesk::conclusionui {
namespace {

TEST(LoadRichViewEditItems, ItemListOnly) {
  QTextDocument doc;
  const StyleSheetSpec spec;
  ASSERT_TRUE(LoadRichViewEditItems(
      doc, "<ROOT><Items><I StyleNo=\"2\" ParaNo=\"4\">a</I><I StyleNo=\"20\">b</I></Items></ROOT>", spec));
  EXPECT_EQ(documentItems(doc),
            (std::vector<DocItem>{{DocItem::Text, 2, 4, "a"}, {DocItem::Text, 14, 0, "b"}}));

  // A document in the editor's own stored form is not an item list.
  const std::string own = saveDocumentBytes(doc);
  EXPECT_TRUE(loadDocumentBytes(doc, own, spec));
  EXPECT_FALSE(LoadRichViewEditItems(doc, own, spec));
  EXPECT_TRUE(doc.isEmpty());
  EXPECT_FALSE(LoadRichViewEditItems(doc, "<ROOT><Items><I ParaNo=\"p\">a</I></Items></ROOT>", spec));
  EXPECT_TRUE(doc.isEmpty());
}

}  // namespace
}  // namespace talvesk::conclusionui
