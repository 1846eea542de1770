// The one reader and writer of the program's XML documents: which encoding a
// document is read in, what is refused, and that writing back gives the bytes
// that were read, with changes laid out as the file lays itself out.

#include <gtest/gtest.h>

#include <string>

#include "core/CodePage.h"
#include "core/Xml1251.h"

namespace talvesk {
namespace {

// Rows fill the fields in order and may stop early: a row without the last value has sameBytes
// true, so a byte-exact round trip is the rule and the exception has to say false.
struct ReadCase {
  std::string name, bytes;
  XmlEncoding encoding = XmlEncoding::Utf8;
  std::string text;          // the text of the root's child <a>
  bool sameBytes = true;     // written back unchanged, the bytes come again
};

// The literals of this test are UTF-8. This gives the same letters as one byte each, so that they
// can be joined with ASCII markup into the bytes of a Windows-1251 file.
std::string w1251(const char* utf8) { return cp::utf8ToCp1251(utf8); }

TEST(XmlDocument, EncodingAndWhatIsRefused) {
  // A declared encoding decides. Without one, bytes that are valid UTF-8 are read as UTF-8 and
  // others as Windows-1251. In the row with the undefined byte, 0x98 becomes U+0098, which is C2
  // 98 in UTF-8, and 0xC0 becomes the Cyrillic А; writing turns both back into their single bytes.
  const ReadCase cases[] = {
      {"declared windows-1251", "<?xml version=\"1.0\" encoding=\"windows-1251\"?><r><a>" + w1251("Врач") + "</a></r>",
       XmlEncoding::Windows1251, "Врач"},
      {"declared in capitals, single quotes, a line end after it",
       "<?xml version='1.0' encoding='WINDOWS-1251'?>\r\n<r>\r\n  <a>" + w1251("Ёж") + "</a>\r\n</r>\r\n",
       XmlEncoding::Windows1251, "Ёж"},
      {"declared UTF-8", "<?xml version=\"1.0\" encoding=\"UTF-8\"?><r><a>Врач</a></r>", XmlEncoding::Utf8,
       "Врач"},
      {"no declaration, valid UTF-8", "<r><a>Врач</a></r>", XmlEncoding::Utf8, "Врач"},
      {"no declaration, Windows-1251 bytes", "<r><a>" + w1251("Норма, ЧСС 70") + "</a></r>",
       XmlEncoding::Windows1251, "Норма, ЧСС 70"},
      {"a declaration without an encoding, Windows-1251 bytes",
       "<?xml version=\"1.0\"?>\n<r><a>" + w1251("Иванов") + "</a></r>\n", XmlEncoding::Windows1251, "Иванов"},
      {"a declaration not quite right is still read for its encoding",
       "<?xml version=1.0 encoding=windows-1251?><r><a>" + w1251("Врач") + "</a></r>",
       XmlEncoding::Windows1251, "Врач"},
      {"UTF-8 byte order mark kept", "\xEF\xBB\xBF<r><a>Врач</a></r>", XmlEncoding::Utf8, "Врач"},
      {"the byte Windows-1251 leaves undefined comes back as it was", "<r><a>x\x98y\xC0</a></r>",
       XmlEncoding::Windows1251, "x\xC2\x98yА"},
      {"comments, instructions, doctype, CDATA, blanks and line ends kept",
       "<?xml version='1.0' encoding='windows-1251'?>\r\n<!-- " + w1251("список") +
           " -->\r\n<!DOCTYPE r>\r\n<r>\r\n\t<a><![CDATA[<b>]]></a>\r\n\t<?pi x?>\r\n\t<c>  </c>\n</r>\r\n<!--end-->",
       XmlEncoding::Windows1251, "<b>"},
      {"empty elements keep their two forms", "<r><a></a><b/><c k=\"/\"></c><d k=\"x\"/></r>", XmlEncoding::Utf8, ""},
      {"a text of blanks is a text", "<r><a>   </a></r>", XmlEncoding::Utf8, "   "},
      {"the first text that is not blanks", "<r><a>\n  <b/>x<!--c-->y</a></r>", XmlEncoding::Utf8, "x"},
      {"attributes in one form", "<r k='1'><a>x</a></r>", XmlEncoding::Utf8, "x", false},
  };
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(c.name);
    XmlDocument doc;
    std::string error;
    // A failed read ends the whole test here, because the checks below need a document that was
    // read.
    ASSERT_TRUE(doc.read(c.bytes, &error)) << error;
    EXPECT_EQ(doc.encoding(), c.encoding);
    // The text is expected in UTF-8 whatever the encoding of the file. Blanks are passed over only
    // when another text follows: "\n  " before "x" is skipped, while "   " alone is returned.
    EXPECT_EQ(xmlText(doc.root().child("a")), c.text);
    if (c.sameBytes) {
      EXPECT_EQ(doc.bytes(), c.bytes);
    }
    // Holds for the row with sameBytes false too: the first writing may change how an attribute is
    // quoted, but a second one must change nothing more.
    XmlDocument again;
    ASSERT_TRUE(again.read(doc.bytes()));
    EXPECT_EQ(again.bytes(), doc.bytes()) << "what is written reads back as itself";
  }
  // The bytes are a std::string and not a plain literal because of the zero byte: with its length
  // of 10 the row reaches the reader whole, while a conversion from const char* would stop after
  // "<r>a". The reference &#xD800; is refused because surrogate values are not XML characters.
  const std::pair<const char*, std::string> refused[] = {
      {"UTF-8 byte order mark against the declaration",
       "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"windows-1251\"?><r/>"},
      {"an encoding that is not read", "<?xml version=\"1.0\" encoding=\"koi8-r\"?><r/>"},
      {"text outside the root", "<r/>junk"},
      {"two roots", "<r/><s/>"},
      {"no root", "<!-- only -->"},
      {"nothing", ""},
      {"a zero byte", std::string("<r>a\0b</r>", 10)},
      {"a declaration inside", "<r><?xml version=\"1.0\"?></r>"},
      {"a second declaration", "<?xml version=\"1.0\"?><r/><?xml version=\"1.0\"?>"},
      {"an unclosed element", "<r><a>"},
      {"a comment holding two dashes", "<r><!-- a -- b --></r>"},
      {"a comment ending in a dash", "<r><!-- a ---></r>"},
      {"a reference to no character", "<r>&#xD800;</r>"},
      {"a declaration that does not end", "<?xml version=\"1.0\""},
  };
  for (const auto& [name, bytes] : refused) {
    SCOPED_TRACE(name);
    XmlDocument doc;
    std::string error;
    EXPECT_FALSE(doc.read(bytes, &error));
    EXPECT_FALSE(error.empty());
    // A refused document leaves no partly read tree that a caller could go on to use.
    EXPECT_FALSE(doc.root());
  }
}

TEST(XmlDocument, AChangeIsWrittenInTheEncodingTheDocumentWasReadIn) {
  XmlDocument doc;
  // Nothing declares the encoding here; the Cyrillic bytes are not valid UTF-8, which makes the
  // document Windows-1251, and that choice must last until it is written.
  ASSERT_TRUE(doc.read("<r><a>" + w1251("Норма") + "</a><b>" + w1251("Старое") + "</b></r>"));
  setXmlText(doc.root().child("b"), "Новое 中");
  // The character 中 is U+4E2D, decimal 20013, hence the reference. The text of <a>, which was not
  // touched, keeps its bytes.
  EXPECT_EQ(doc.bytes(), "<r><a>" + w1251("Норма") + "</a><b>" + w1251("Новое") + " &#20013;</b></r>")
      << "Windows-1251 as read; a character it lacks as a reference";
  XmlDocument again;
  ASSERT_TRUE(again.read(doc.bytes()));
  EXPECT_EQ(xmlText(again.root().child("b")), "Новое 中");

  // The same object is read again: the encoding of the earlier document must not carry over to
  // this one.
  ASSERT_TRUE(doc.read("<r><a>Норма</a></r>"));
  setXmlText(doc.root().child("a"), "Новое");
  EXPECT_EQ(doc.bytes(), "<r><a>Новое</a></r>") << "UTF-8 as read";
}

TEST(XmlDocument, SettingATextKeepsTheRestOfTheElement) {
  XmlDocument doc;
  ASSERT_TRUE(doc.read("<r><a k=\"1\">old<!--c--><b/>more</a><n/><s>same</s></r>"));
  // The new text takes the place of the first one, "old", and the later "more" goes, so that the
  // element holds a single text. The attribute, the comment and <b/> stay where they were.
  setXmlText(doc.root().child("a"), "new");
  setXmlText(doc.root().child("n"), "1");
  setXmlText(doc.root().child("s"), "same");
  EXPECT_EQ(doc.bytes(), "<r><a k=\"1\">new<!--c--><b/></a><n>1</n><s>same</s></r>");
}

struct LayoutCase {
  std::string name, before;
  const char* parent;  // the element of the root the new one goes into ("" for the root)
  std::string after;
};

TEST(XmlDocument, NewElementsAreLaidOutLikeTheirSiblings) {
  // The indentation is learned from the file. With <i/> two blanks deep after "\r\n", the new
  // child gets "\r\n" and four blanks, and the closing tag "\r\n" and two. The lone <r/> shows no
  // indentation to copy, so its child gets one tab.
  const LayoutCase cases[] = {
      {"after the last sibling, with its blanks", "<r>\n\t<i>\n\t\t<a>1</a>\n\t</i>\n</r>", "i",
       "<r>\n\t<i>\n\t\t<a>1</a>\n\t\t<new/>\n\t</i>\n</r>"},
      {"a first child one level deeper than its parent", "<r>\r\n  <i/>\r\n</r>", "i",
       "<r>\r\n  <i>\r\n    <new/>\r\n  </i>\r\n</r>"},
      {"a first child of the root: one unit deeper", "<?xml version=\"1.0\"?>\n<r/>\n", "",
       "<?xml version=\"1.0\"?>\n<r>\n\t<new/>\n</r>\n"},
      {"a file without line breaks gets none", "<r><i><a>1</a></i></r>", "i", "<r><i><a>1</a><new/></i></r>"},
      {"no blanks next to a text, which they would join", "<r>\n\t<i>text</i>\n</r>", "i",
       "<r>\n\t<i>text<new/>\n\t</i>\n</r>"},
      {"an empty parent written with two tags", "<r>\n\t<i></i>\n</r>", "i", "<r>\n\t<i>\n\t\t<new/>\n\t</i>\n</r>"},
      {"an empty parent that holds blanks", "<r>\n\t<i>\n\t</i>\n</r>", "i", "<r>\n\t<i>\n\t\t<new/>\n\t</i>\n</r>"},
  };
  for (const LayoutCase& c : cases) {
    SCOPED_TRACE(c.name);
    XmlDocument doc;
    ASSERT_TRUE(doc.read(c.before));
    // An empty parent name stands for the root itself, which child() could not find among its own
    // children.
    pugi::xml_node parent = *c.parent ? doc.root().child(c.parent) : doc.root();
    insertXmlElement(parent, "new");
    EXPECT_EQ(doc.bytes(), c.after);
  }
  XmlDocument doc;
  ASSERT_TRUE(doc.read("<r>\n  <a><x/></a>\n  <b></b>\n</r>"));
  // The file has line breaks, but the neighbour <a> holds its child on one line, and that nearer
  // example decides for <b>.
  insertXmlElement(doc.root().child("b"), "y");
  EXPECT_EQ(doc.bytes(), "<r>\n  <a><x/></a>\n  <b><y/></b>\n</r>") << "as the sibling's own children";
  ASSERT_TRUE(doc.read("<r>\n  <a/>\n  <b/>\n</r>"));
  // The third argument is the element to insert before. The new one takes over the blanks in front
  // of <a/>, and <a/> gets the same blanks again.
  insertXmlElement(doc.root(), "first", firstXmlElement(doc.root()));
  EXPECT_EQ(doc.bytes(), "<r>\n  <first/>\n  <a/>\n  <b/>\n</r>") << "before a sibling";
  // The line break and blanks in front of the element go with it; otherwise an empty line would
  // stay between its neighbours.
  removeXmlElement(doc.root().child("a"));
  EXPECT_EQ(doc.bytes(), "<r>\n  <first/>\n  <b/>\n</r>") << "removed with its blanks";
}

TEST(XmlDocument, MessagesTheProgramBuilds) {
  // This tree is built in memory and has no declaration node, so both writers have to supply the
  // declaration themselves.
  pugi::xml_document doc;
  pugi::xml_node root = doc.append_child("ROOT");
  root.append_child("Name").text().set("Иванов 中");
  EXPECT_EQ(compactXml1251Bytes(doc),
            "<?xml version=\"1.0\" encoding=\"windows-1251\"?><ROOT><Name>" + w1251("Иванов") + " &#20013;</Name></ROOT>");
  // The indented form differs in more than blanks: its declaration has single quotes and ends in
  // "\r\n", while the lines after it end in "\n". The comparison fixes these bytes exactly.
  EXPECT_EQ(indentedXml1251Bytes(doc), "<?xml version='1.0' encoding='windows-1251'?>\r\n<ROOT>\n  <Name>" +
                                           w1251("Иванов") + " &#20013;</Name>\n</ROOT>\n");
}

}  // namespace
}  // namespace talvesk
