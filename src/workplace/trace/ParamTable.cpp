/*
 * Builds the text of a parameter table, shows it in a read-only window and prints it. The model
 * holds kind, lead, cycle and the highest cycle as its state and asks its source for the lines.
 * Menu actions change that state, the model rebuilds its text, and showText copies the text to the
 * window. The chooser only collects input: its proceed signal leads to the window's accept, which
 * lets the model check the values before the dialog closes.
 */
#include "workplace/trace/ParamTable.h"

#include <QApplication>
#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>

#include <charconv>

namespace talvesk::trace {

// ---- model ----

int ParamTableModel::cycleCount() const {
  // The second column counts only when two are shown: counts of 8 and 11 give 11 with two columns
  // and 8 with one.
  int n = m_source.Cikl[0];
  if (m_source.ColumnCount == 2 && m_source.Cikl[1] > n) n = m_source.Cikl[1];
  return n;
}

// Adds behind the lines already there, so callers clear m_text first when they start a new table.
// Without a source function nothing is added.
void ParamTableModel::append(int kind, int lead, int cycle) {
  if (!m_source.FillParamTable) return;
  const auto lines = m_source.FillParamTable(kind, lead, cycle);
  m_text.insert(m_text.end(), lines.begin(), lines.end());
}

void ParamTableModel::refill() {
  m_text.clear();
  append(ParamTableKind, ParamTableLead, ParamTableCycle);
}

void ParamTableModel::averaged() {
  ParamTableKind = 0, ParamTableLead = 1, ParamTableCycle = 0;
  refill();
}

// Cycles are numbered from 1; cycle 0 is the averaged table and is left out here. The loop passes
// each cycle directly and does not move ParamTableCycle.
void ParamTableModel::byCycles() {
  ParamTableKind = 0, ParamTableLead = 1;
  ParamTableCycleMax = static_cast<std::int16_t>(cycleCount());
  m_text.clear();
  for (int c = 1; c <= ParamTableCycleMax; ++c) append(0, 1, c);
}

// The tables follow the order of LeadOrder, not the lead numbers.
void ParamTableModel::byLeads() {
  ParamTableKind = 1, ParamTableCycle = 0;
  m_text.clear();
  for (int lead : m_source.LeadOrder) append(1, lead, 0);
}

// Kind 0 steps the cycle up to ParamTableCycleMax, which byCycles and prepareChooser set; the
// other kind steps the lead up to 12. The text is rebuilt even at the end, so a list of many
// tables gives way to the single current one. From cycle 0 with a maximum of 3, three calls return
// true and the fourth returns false, still showing cycle 3.
bool ParamTableModel::next() {
  bool moved = false;
  if (ParamTableKind == 0) {
    if (ParamTableCycle < ParamTableCycleMax) ++ParamTableCycle, moved = true;
  } else if (ParamTableLead < 12) {
    ++ParamTableLead, moved = true;
  }
  refill();
  return moved;
}

// Must run before acceptChoice, whose range check uses the maximum stored here.
std::string ParamTableModel::prepareChooser() {
  ParamTableCycleMax = static_cast<std::int16_t>(cycleCount());
  return "Цикл (" + std::to_string(ParamTableCycleMax) + ")";
}

// Returns an empty string when the choice is taken, otherwise the text to show to the user.
std::string ParamTableModel::acceptChoice(int kindIndex, int leadIndex, const std::string& cycleText) {
  ParamTableKind = static_cast<std::int16_t>(kindIndex);
  ParamTableLead = static_cast<std::int16_t>(leadIndex + 1);
  // from_chars skips no blanks, so the spaces around the number are cut first; a text of spaces
  // only becomes empty and is refused below.
  const auto first = cycleText.find_first_not_of(' ');
  const auto last = cycleText.find_last_not_of(' ');
  const std::string t = first == std::string::npos ? std::string{} : cycleText.substr(first, last - first + 1);
  long value = 0;
  const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), value);
  // Parsing has to reach the end of the text: "3x" stops at the x and is refused. "-1" does parse
  // and fails the range check instead.
  if (t.empty() || ec != std::errc{} || end != t.data() + t.size()) return " не число " + cycleText;
  // Kept in 16 bits as the table state is; a number that does not fit is out of range.
  if (value < 0 || value > ParamTableCycleMax) return " диапазон ";
  // The maximum is itself a 16-bit value, so the cast cannot cut the number.
  ParamTableCycle = static_cast<std::int16_t>(value);
  refill();
  return {};
}

// ---- chooser ----

ParamTableChooser::ParamTableChooser(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("Табл.парам."));
  auto* form = new QFormLayout(this);
  kind = new QComboBox(this);
  // The item positions are the kind values 0 and 1 that acceptChoice stores, so their order
  // matters.
  kind->addItems({QStringLiteral(" циклам"), QStringLiteral(" отведениям")});
  cycle = new QLineEdit(QStringLiteral("0"), this);
  lead = new QComboBox(this);
  // acceptChoice adds 1 to the position to get the lead, so the items must stay in lead order.
  lead->addItems({QStringLiteral(" 1.  I"), QStringLiteral(" 2. II"), QStringLiteral(" 3. III"), QStringLiteral(" 4. avR"),
                  QStringLiteral("  5. avL"), QStringLiteral("  6. avF"), QStringLiteral("  7. V1"), QStringLiteral("  8. V2"),
                  QStringLiteral("  9. V3"), QStringLiteral("10. V4"), QStringLiteral("11. V5"), QStringLiteral("12. V6")});
  cycleLabel = new QLabel(QStringLiteral("Цикл"), this);
  form->addRow(QStringLiteral("По"), kind);
  form->addRow(cycleLabel, cycle);
  form->addRow(QStringLiteral("Отв."), lead);
  auto* go = new QPushButton(QStringLiteral("Продолжить"), this);
  form->addRow(go);
  // The button only signals; the dialog stays open until the window has accepted the values.
  connect(go, &QPushButton::clicked, this, &ParamTableChooser::proceed);
}

// ---- window ----

ParamTableWindow::ParamTableWindow(ParamTableModel& model, QWidget* parent) : QMainWindow(parent), m_model(model) {
  setWindowTitle(QStringLiteral("Таблица параметров"));
  m_memo = new QPlainTextEdit(this);
  m_memo->setReadOnly(true);
  // Without wrapping, and in a fixed-pitch font, the columns of the table stay aligned.
  m_memo->setLineWrapMode(QPlainTextEdit::NoWrap);
  QFont font(QStringLiteral("Courier New"));
  font.setPixelSize(13);
  m_memo->setFont(font);
  setCentralWidget(m_memo);
  message = [this](const QString& text) { QMessageBox::information(this, windowTitle(), text); };
  auto* bar = menuBar();
  auto add = [&](const char* caption, auto fn) { connect(bar->addAction(QString::fromUtf8(caption)), &QAction::triggered, this, fn); };
  add("  Усредненно  ", [this] { m_model.averaged(), showText(); });
  add("  По циклам  ", [this] { m_model.byCycles(), showText(); });
  add(" По отв.", [this] { m_model.byLeads(), showText(); });
  add(" Выбрать ", [this] {
    ParamTableChooser* c = chooser();
    // Refreshed at each opening, since the cycle count may have changed. The new table is shown by
    // accept() while exec() is still running.
    c->cycleLabel->setText(QString::fromStdString(m_model.prepareChooser()));
    c->exec();
  });
  add(" Следующий ", [this] {
    // The beep marks the last cycle or lead; the text is shown in any case because next() has
    // rebuilt it.
    if (!m_model.next()) QApplication::beep();
    showText();
  });
  add(" Печать ", [this] {
    QPrinter printer;
    QPrintDialog dialog(&printer, this);
    if (dialog.exec() == QDialog::Accepted) printLines(m_model.text(), printer, m_memo->font());
  });
  add(" Выход ", [this] { close(); });
  resize(713, 456);
}

// Created at first use and then kept, so earlier entries stay in its fields. The connection is
// made once with it; repeating it at each opening would run accept() several times per click.
ParamTableChooser* ParamTableWindow::chooser() {
  if (!m_chooser) {
    m_chooser = new ParamTableChooser(this);
    connect(m_chooser, &ParamTableChooser::proceed, this, &ParamTableWindow::accept);
  }
  return m_chooser;
}

void ParamTableWindow::accept() {
  const std::string refusal = m_model.acceptChoice(m_chooser->kind->currentIndex(), m_chooser->lead->currentIndex(),
                                                   m_chooser->cycle->text().toStdString());
  // After a refusal the dialog stays open with the focus in the cycle field, so the user can
  // correct the entry.
  if (!refusal.empty()) {
    message(QString::fromStdString(refusal));
    m_chooser->cycle->setFocus();
    return;
  }
  m_chooser->accept();
  showText();
}

void ParamTableWindow::showText() {
  QStringList lines;
  for (const auto& l : m_model.text()) lines << QString::fromStdString(l);
  m_memo->setPlainText(lines.join(QLatin1Char('\n')));
  QTextCursor c = m_memo->textCursor();
  c.movePosition(QTextCursor::Start);
  m_memo->setTextCursor(c);
}

void ParamTableWindow::printLines(const std::vector<std::string>& lines, QPrinter& printer, const QFont& font) {
  QPainter p;
  if (!p.begin(&printer)) return;
  QFont f = font;
  // The window font is sized in screen pixels, which would come out tiny at printer resolution; a
  // point size prints the same height on any device.
  f.setPointSizeF(10);
  p.setFont(f);
  // Metrics taken for the printer are in its own pixels, the unit of the page height below.
  const QFontMetrics fm(f, &printer);
  const int page = printer.pageLayout().paintRectPixels(printer.resolution()).height();
  // drawText takes the baseline, so the first line starts one ascent below the top edge.
  int y = fm.ascent();
  for (const auto& line : lines) {
    // Tested before drawing, so no line is cut and no empty page follows the last one. With ascent
    // 80, descent 20, spacing 110 and a page of 1000, the ninth baseline is 960 and fits (980);
    // the tenth would need 1090 and opens a new page.
    if (y + fm.descent() > page) {
      printer.newPage();
      y = fm.ascent();
    }
    p.drawText(0, y, QString::fromStdString(line));
    y += fm.lineSpacing();
  }
  p.end();
}

}  // namespace talvesk::trace
