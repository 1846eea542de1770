// A report view filled from a rich-text item list.

#include <gtest/gtest.h>

#include <string>

#include "reports/RichViewItems.h"

namespace talvesk::reports {
namespace {

// Feeds small XML item lists to LoadRichViewItems and checks the report view it fills: a readable
// list replaces the old content, an unreadable one empties the view and sets the error text.
TEST(LoadRichViewItems, ReplacesTheViewByTheItems) {
  ReportDocument view;
  view.addParagraph("old", 1, 1);
  std::string error;
  ASSERT_TRUE(LoadRichViewItems(
      view, "<ROOT><Items><I StyleNo=\"20\" ParaNo=\"2\">Ответ</I><I StyleNo=\"1\" ParaNo=\"0\"></I></Items></ROOT>",
      &error));
  ASSERT_EQ(view.itemCount(), 2);
  EXPECT_EQ(view.item(0).text(), "Ответ");
  // Style numbers are mapped, not copied: StyleNo 20 arrives as 14, while 1 in the second item
  // stays 1.
  EXPECT_EQ(view.item(0).runs.at(0).style, 14);
  EXPECT_EQ(view.item(0).paraStyle, 2);
  EXPECT_EQ(view.item(1).text(), "");
  EXPECT_EQ(view.item(1).runs.at(0).style, 1);
}

TEST(LoadRichViewItems, AnUnreadableListLeavesTheViewEmpty) {
  ReportDocument view;
  view.addParagraph("old", 1, 1);
  std::string error;
  EXPECT_FALSE(LoadRichViewItems(view, "<ROOT><Items><I StyleNo=\"x\">a</I></Items></ROOT>", &error));
  EXPECT_EQ(view.itemCount(), 0);
  EXPECT_FALSE(error.empty());
}

}  // namespace
}  // namespace talvesk::reports
