#pragma once
// The parameter table window ("Таблица параметров"): the measurement tables
// of the current record as plain text, by the averaged cycle, by every cycle
// or by every lead, with a chooser ("Табл.парам."), a step to the next table
// and printing. The text of each table comes from the measurement (a fill
// function the work place binds); ParamTableModel only decides which tables
// stand in the memo.

#include <QDialog>
#include <QMainWindow>

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class QPlainTextEdit;
class QComboBox;
class QLineEdit;
class QLabel;
class QPrinter;

namespace talvesk::trace {

// What the measurement says about the record.
struct ParamTableSource {
  std::array<int, 2> Cikl{};  // cycles of columns 1 and 2
  int ColumnCount = 1;
  std::vector<int> LeadOrder;  // lead numbers of the analysed leads, in order
  // One table (kind 0 by cycle, 1 by lead) as lines of text.
  std::function<std::vector<std::string>(int kind, int lead, int cycle)> FillParamTable;
};

class ParamTableModel {
 public:
  // The four values live as long as the model (the work place keeps one for the run).
  std::int16_t ParamTableKind = 0, ParamTableLead = 0, ParamTableCycle = 0, ParamTableCycleMax = 0;

  void setSource(ParamTableSource s) { m_source = std::move(s); }
  int cycleCount() const;
  const std::vector<std::string>& text() const { return m_text; }

  void averaged();    // "  Усредненно  "
  void byCycles();    // "  По циклам  "
  void byLeads();     // " По отв."
  // " Следующий ": false when it stayed on the last cycle or lead (a beep).
  bool next();
  // " Выбрать ": the caption of the cycle field, "Цикл (35)".
  std::string prepareChooser();
  // "Продолжить": kind and lead are taken at once; the cycle text must be a
  // number in 0..ParamTableCycleMax. Empty when accepted (the memo refilled),
  // else the message (" не число 1a", " диапазон ") and nothing else changes.
  std::string acceptChoice(int kindIndex, int leadIndex, const std::string& cycleText);

 private:
  void refill();
  void append(int kind, int lead, int cycle);
  ParamTableSource m_source;
  std::vector<std::string> m_text;
};

class ParamTableChooser : public QDialog {
  Q_OBJECT
 public:
  explicit ParamTableChooser(QWidget* parent = nullptr);
  QComboBox* kind = nullptr;
  QLineEdit* cycle = nullptr;
  QComboBox* lead = nullptr;
  QLabel* cycleLabel = nullptr;
 signals:
  void proceed();
};

class ParamTableWindow : public QMainWindow {
  Q_OBJECT
 public:
  ParamTableWindow(ParamTableModel& model, QWidget* parent = nullptr);
  // Prints the memo line by line (no header or page numbers of its own).
  static void printLines(const std::vector<std::string>& lines, QPrinter& printer, const QFont& font);
  QPlainTextEdit* memo() const { return m_memo; }
  ParamTableChooser* chooser();
  void showText();
  // The chooser's message box (tests replace it).
  std::function<void(const QString&)> message;

 private:
  void accept();
  ParamTableModel& m_model;
  QPlainTextEdit* m_memo;
  ParamTableChooser* m_chooser = nullptr;
};

}  // namespace talvesk::trace
