#include "workplace/ui/SampleListingWindow.h"

#include <QDateTime>
#include <QFormLayout>
#include <QMenuBar>
#include <QPrinter>
#include <QTextDocument>
#include <QVBoxLayout>

#include "shell/OfficePrinter.h"

namespace talvesk::workplace {

TForm9::TForm9(QWidget* parent) : QDialog(parent), Edit1(new QLineEdit(QStringLiteral("1"), this)),
                                  Button1(new QPushButton(QStringLiteral("Enter"), this)) {
  setWindowTitle(QStringLiteral("На печать"));
  auto* form = new QFormLayout(this);
  form->addRow(QStringLiteral("С какой точки"), Edit1);
  form->addRow(Button1);
}

TForm5::TForm5(std::shared_ptr<analysis::WorkArea> workArea, analysis::AnalysisRecord record, analysis::RecordCaption who,
               QWidget* parent)
    : QWidget(parent, Qt::Window), m_owned(std::move(workArea)), m_wa(*m_owned), m_record(std::move(record)), m_who(std::move(who)) {
  setWindowTitle(QStringLiteral("ЭКГ"));
  auto* layout = new QVBoxLayout(this);
  auto* menu = new QMenuBar(this);
  N1 = menu->addAction(QStringLiteral("Выбрать   "));
  N2 = menu->addAction(QStringLiteral("Печатать   "));
  N3 = menu->addAction(QStringLiteral("Выход  "));
  layout->setMenuBar(menu);
  mm5 = new QTextEdit(this);
  mm5->setReadOnly(true);
  mm5->setLineWrapMode(QTextEdit::NoWrap);
  QFont small(QStringLiteral("Monospace"), 9);
  small.setStyleHint(QFont::TypeWriter);
  mm5->setFont(small);
  layout->addWidget(mm5);
  connect(N1, &QAction::triggered, this, [this] { N1Click(); });
  connect(N2, &QAction::triggered, this, [this] { N2Click(); });
  connect(N3, &QAction::triggered, this, &QWidget::close);
}

std::string TForm5::leadName() const { return m_wa.LeadNames[m_lead]; }

void TForm5::N1Click() {
  if (!m_chooser) {
    m_chooser = new Tform_vibor(this);
    disconnect(m_chooser->Button_enter, nullptr, m_chooser, nullptr);
    connect(m_chooser->Button_enter, &QPushButton::clicked, this, [this] { ViborClick(); });
  }
  runModal(*m_chooser);
}

void TForm5::ViborClick() {
  const int kinds[] = {3, 2, 1};  // "вырезанная", "фильтрованная", "исходная"
  const int mode = kinds[std::clamp(m_chooser->ComboBox1->currentIndex(), 0, 2)];
  m_lead = m_chooser->Comb_otv->currentIndex() + 1;
  auto number = [this](QLineEdit* e) {
    std::string message;
    const auto v = analysis::parseListingNumber(e->text().toStdString(), &message);
    if (!v && tell) tell(message);
    return v.value_or(0);
  };
  const int scale = number(m_chooser->Edit_m);
  const int offset = number(m_chooser->Edit_sdv);
  setWindowTitle(QStringLiteral("ЭКГ   %1  %2  %3  %4     отв %5")
                     .arg(m_who.number)
                     .arg(QString::fromStdString(m_who.fullName))
                     .arg(m_who.birthYear)
                     .arg(QString::fromStdString(m_who.sex), QString::fromStdString(leadName())));
  m_chooser->accept();
  m_lines = analysis::ListLeadSamples(m_wa, m_record, mode, m_lead, 1, m_wa.SampleBufLen + 200, scale, offset);
  QStringList shown;
  shown.reserve(static_cast<qsizetype>(m_lines.size()));
  for (const std::string& l : m_lines) shown.push_back(QString::fromStdString(l));
  mm5->setPlainText(shown.join(QLatin1Char('\n')));
}

void TForm5::N2Click() {
  if (!m_printDialog) {
    m_printDialog = new TForm9(this);
    connect(m_printDialog->Button1, &QPushButton::clicked, this, [this] { PrinClick(); });
  }
  runModal(*m_printDialog);
}

void TForm5::PrinClick() {
  const analysis::ListingPrintRange range = analysis::listingPrintRange(m_wa, m_printDialog->Edit1->text().toStdString());
  if (!range.ok) {
    if (tell) tell(range.message);
    m_printDialog->Edit1->setFocus();
    return;
  }
  m_printDialog->accept();
  const std::string header = "\t\t\t" + std::to_string(m_who.number) + "  " + m_who.fullName + "  " +
                             std::to_string(m_who.birthYear) + "  " + m_who.sex + "    отв " + leadName();
  std::vector<std::string> lines;
  for (int i = range.first; i <= range.last && i >= 1 && i <= static_cast<int>(m_lines.size()); ++i)
    lines.push_back(m_lines[static_cast<std::size_t>(i - 1)]);
  if (print) print(header, lines);
}

void printListing(const std::string& header, const std::vector<std::string>& lines,
                  const std::filesystem::path& programDir, const std::function<void(const std::string&)>& tell) {
  QPrinter printer(QPrinter::HighResolution);
  printer.setPageOrientation(QPageLayout::Portrait);
  std::filesystem::path pdf;
  if (!ApplyCurrentOfficePrinter(printer)) {
    pdf = programDir / "PDF" / ("ЭКГ_" + QDateTime::currentDateTime().toString("ddMMyyhhmmss").toStdString() + ".pdf");
    if (!RedirectToPdf(printer, pdf)) {
      if (tell) tell("Не могу создать каталог <" + pdf.parent_path().string() + ">!");
      return;
    }
  }
  QString text = QString::fromStdString(header);
  for (const std::string& l : lines) text += QLatin1Char('\n') + QString::fromStdString(l);
  QTextDocument doc;
  QFont font(QStringLiteral("Monospace"), 9);
  font.setStyleHint(QFont::TypeWriter);
  doc.setDefaultFont(font);
  doc.setPlainText(text);
  doc.print(&printer);
  if (!pdf.empty() && tell) tell(SavedAsPdfText(pdf));
}

}  // namespace talvesk::workplace
