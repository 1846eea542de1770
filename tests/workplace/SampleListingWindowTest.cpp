// The debug window "ЭКГ" and its print dialog, offscreen, on a work area with
// known samples: the chosen lead's plot, the caption, and what a print start
// line lets through.

#include "workplace/ui/SampleListingWindow.h"

#include <QApplication>

#include <gtest/gtest.h>

namespace talvesk::workplace {
namespace {

// QApplication keeps references to these, so they must live as long as the application does.
int argc = 1;
char appName[] = "test_sample_listing";
char* argv[] = {appName, nullptr};

// Drives a TForm5 without a user: messages and prints are captured in the fields, and the modal
// dialogs are filled in and clicked by code. The callbacks hold its address, so an instance must
// stay where it was built.
struct Listing {
  Listing() {
    // A process can have one application object; it is left alive for the listings that follow.
    if (!QApplication::instance()) new QApplication(argc, argv);
    std::shared_ptr<analysis::WorkArea> wa = analysis::makeWorkArea();
    wa->SampleBufLen = 300;
    wa->AnalysisSampleCount = 300;
    for (int lead = 1; lead <= 12; ++lead) wa->LeadNames[lead] = lead == 2 ? "II" : "L" + std::to_string(lead);
    // Fills all 500 listed positions, 300 + 200, for lead 2. Position 1 gets 200 to exceed the bar
    // limit; the rest stay within 0..6.
    for (int i = 1; i <= 500; ++i) wa->EcgSamples(2, i) = static_cast<std::int16_t>(i == 1 ? 200 : i % 7);
    window = std::make_unique<TForm5>(std::move(wa), analysis::AnalysisRecord{},
                                      analysis::RecordCaption{17, "ПЕТРОВ ИВАН", 1956, "м"});
    window->tell = [this](const std::string& m) { told.push_back(m); };
    window->print = [this](const std::string& header, const std::vector<std::string>& lines) {
      printedHeader = header;
      printed = lines;
      ++prints;
    };
  }
  // "Выбрать": lead II, "фильтрованная", the given scale and shift.
  void choose(const QString& scale, const QString& shift) {
    // The lambda refers to this call's arguments, so it is valid only until choose returns; each
    // helper sets its own before triggering its action. The cast relies on N1 opening a
    // Tform_vibor.
    window->runModal = [&](QDialog& d) {
      auto& chooser = static_cast<Tform_vibor&>(d);
      // The list counts from 0, so index 1 is lead 2, "II".
      chooser.Comb_otv->setCurrentIndex(1);
      chooser.ComboBox1->setCurrentIndex(1);
      chooser.Edit_m->setText(scale);
      chooser.Edit_sdv->setText(shift);
      chooser.Button_enter->click();
      return d.result();
    };
    window->N1->trigger();
  }
  void printFrom(const QString& start) {
    window->runModal = [&](QDialog& d) {
      auto& dialog = static_cast<TForm9&>(d);
      dialog.Edit1->setText(start);
      dialog.Button1->click();
      return d.result();
    };
    window->N2->trigger();
  }
  std::unique_ptr<TForm5> window;
  std::vector<std::string> told, printed;
  std::string printedHeader;
  int prints = 0;
};

TEST(SampleListingWindow, ListsTheChosenLeadWithItsBars) {
  Listing l;
  l.choose("1", "0");
  EXPECT_TRUE(l.told.empty());
  EXPECT_EQ(l.window->windowTitle(), "ЭКГ   17  ПЕТРОВ ИВАН  1956  м     отв II");
  const QStringList lines = l.window->mm5->toPlainText().split('\n');
  ASSERT_EQ(lines.size(), 500);  // positions 1 .. SampleBufLen + 200
  // 200 / 1 + 0 + 50 = 250, brought under 175: 76 dashes.
  EXPECT_EQ(lines[0].toStdString(), "1\t200\t" + std::string(76, '-') + "#");
  // Sample 2 is 2 % 7 = 2, and 2 / 1 + 0 + 50 = 52 dashes, under the limit.
  EXPECT_EQ(lines[1].toStdString(), "2\t2\t" + std::string(52, '-') + "#");
}

TEST(SampleListingWindow, AFieldThatIsNoNumberIsToldAndCountsAsZero) {
  Listing l;
  l.choose("1", "x5");
  EXPECT_EQ(l.told, std::vector<std::string>{" не число x5"});
  const QStringList lines = l.window->mm5->toPlainText().split('\n');
  // Still 52 dashes, the same bar as with a shift of "0".
  EXPECT_EQ(lines[1].toStdString(), "2\t2\t" + std::string(52, '-') + "#");
}

TEST(SampleListingWindow, PrintsAtMost107LinesFromAStartInsideTheRecord) {
  // Positions run 1..500, so 0 and 501 lie just outside. From 450 there remain 500 - 450 + 1 = 51
  // lines; from 1 the limit of 107 cuts the print.
  struct Case {
    const char* start;
    int prints;
    std::size_t lines;
    // Null leaves the messages unchecked for that case.
    const char* told;
  } const cases[] = {
      {"1", 1, 107, nullptr}, {"450", 1, 51, nullptr}, {"0", 0, 0, " диапазон "},
      {"501", 0, 0, " диапазон "}, {"abc", 0, 0, " не число abc"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.start);
    // A new listing for each case starts the print count and messages from nothing.
    Listing l;
    l.choose("1", "0");
    l.printFrom(QString::fromLatin1(c.start));
    EXPECT_EQ(l.prints, c.prints);
    EXPECT_EQ(l.printed.size(), c.lines);
    if (c.told) {
      EXPECT_EQ(l.told, std::vector<std::string>{c.told});
    }
    if (c.prints) {
      EXPECT_EQ(l.printedHeader, "\t\t\t17  ПЕТРОВ ИВАН  1956  м    отв II");
      // Including the tab compares the whole position number, so a line starting with 10 would not
      // pass for 1.
      EXPECT_EQ(l.printed.front().substr(0, std::string(c.start).size() + 1), std::string(c.start) + "\t");
    }
  }
}

}  // namespace
}  // namespace talvesk::workplace
