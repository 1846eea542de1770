#pragma once
// The debug window "ЭКГ" (TForm5): a text plot of one lead's samples of the
// last measurement, chosen in "ЭКГ по точкам" (kind, lead, scale, shift), and
// its print dialog "На печать" (TForm9), which prints up to 107 lines from a
// typed start line. Listing the unprepared record loads it into the work area
// without preparation and then prepares it again, as the measurement did.

#include <QAction>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTextEdit>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "analysis/Dumps.h"
#include "shell/DebugForms.h"

namespace talvesk::workplace {

// "На печать": the start line and "Enter".
class TForm9 : public QDialog {
  Q_OBJECT
 public:
  explicit TForm9(QWidget* parent = nullptr);
  QLineEdit* Edit1;
  QPushButton* Button1;
};

class TForm5 : public QWidget {
  Q_OBJECT
 public:
  TForm5(std::shared_ptr<analysis::WorkArea> workArea, analysis::AnalysisRecord record, analysis::RecordCaption who,
         QWidget* parent = nullptr);

  QTextEdit* mm5;
  QAction *N1, *N2, *N3;  // "Выбрать", "Печатать", "Выход"

  // Runs a dialog modally (tests answer it and return).
  std::function<int(QDialog&)> runModal = [](QDialog& d) { return d.exec(); };
  // Tells the user a typed value was refused.
  std::function<void(const std::string&)> tell;
  // Prints the header and the lines on the office printer.
  std::function<void(const std::string& header, const std::vector<std::string>& lines)> print;

  void N1Click();
  void ViborClick();
  void N2Click();
  void PrinClick();

 private:
  std::string leadName() const;

  std::shared_ptr<analysis::WorkArea> m_owned;
  analysis::WorkArea& m_wa;
  analysis::AnalysisRecord m_record;
  analysis::RecordCaption m_who;
  Tform_vibor* m_chooser = nullptr;
  TForm9* m_printDialog = nullptr;
  int m_lead = 1;
  analysis::TextLines m_lines;  // positions 1 .. SampleBufLen + 200
};

// The office print of a listing: the current printer, or a PDF under PDF/ of
// `programDir` when none is installed (the user is told through `tell`).
void printListing(const std::string& header, const std::vector<std::string>& lines,
                  const std::filesystem::path& programDir, const std::function<void(const std::string&)>& tell);

}  // namespace talvesk::workplace
