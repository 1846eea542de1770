// The rich-text item list reader shared by the conclusion editor and the
// report views.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/RichTextItems.h"

namespace talvesk {
namespace {

// One row of the table. Rows with ok false leave items empty, and those are not compared.
struct ItemsCase {
  std::string name, bytes;
  bool ok;
  std::vector<RichTextItem> items;
};

TEST(ReadRichTextItems, Table) {
  // Tells the reader to convert the escaped bytes of the first row to UTF-8; rows without a
  // declaration are taken as UTF-8 already.
  const std::string decl1251 = "<?xml version=\"1.0\" encoding=\"windows-1251\"?>";
  // StyleNo is capped at 14 (20 becomes 14) while ParaNo passes unchanged. One bad number fails
  // the entire list instead of dropping its item: "bold" in the second item also loses the valid
  // first one.
  const ItemsCase cases[] = {
      {"windows-1251 text, order kept",
       decl1251 + "<ROOT><Items><Item StyleNo=\"2\" ParaNo=\"4\">\xC2\xF0\xE0\xF7</Item>"
                  "<Item StyleNo=\"0\" ParaNo=\"1\">b</Item></Items></ROOT>",
       true, {{2, 4, "Врач"}, {0, 1, "b"}}},
      {"UTF-8 without a declaration", "<ROOT><Items><I StyleNo=\"1\" ParaNo=\"0\">Ответ</I></Items></ROOT>", true,
       {{1, 0, "Ответ"}}},
      {"style above 14 lowered, paragraph kept", "<ROOT><Items><I StyleNo=\"20\" ParaNo=\"9\">x</I></Items></ROOT>",
       true, {{14, 9, "x"}}},
      {"missing attributes count as 0, empty text kept", "<ROOT><Items><I/><!-- c --><I StyleNo=\" 3 \"/></Items></ROOT>",
       true, {{0, 0, ""}, {3, 0, ""}}},
      {"empty list", "<ROOT><Items/></ROOT>", true, {}},
      {"non-numeric style", "<ROOT><Items><I StyleNo=\"2\">a</I><I StyleNo=\"bold\">b</I></Items></ROOT>", false, {}},
      {"non-numeric paragraph", "<ROOT><Items><I ParaNo=\"1.5\">a</I></Items></ROOT>", false, {}},
      {"no /ROOT/Items", "<DecisionDocument Version=\"1\"><P/></DecisionDocument>", false, {}},
      {"not XML", "{\\rtf1 text}", false, {}},
  };
  for (const ItemsCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::string error;
    const auto items = ReadRichTextItems(c.bytes, &error);
    // ASSERT rather than EXPECT, because the next step dereferences items.
    ASSERT_EQ(items.has_value(), c.ok);
    if (c.ok) {
      EXPECT_EQ(*items, c.items);
    } else {
      EXPECT_FALSE(error.empty());
    }
  }
}

}  // namespace
}  // namespace talvesk
