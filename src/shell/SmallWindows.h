#pragma once
// The small windows of the main menu and the settings dialogs: the
// organisation information box, the self-closing "device not ready" message,
// the referral-card printing dialog and the value grid of the dictionaries.

#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QTextBrowser>
#include <QTimer>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace talvesk::app {

// "Информация о предприятии": the organisation's details in the language of
// `[options] language` of the given ecg.ini (0 or less Russian, else English).
class TFAbout : public QDialog {
  Q_OBJECT
 public:
  TFAbout(const std::filesystem::path& settingsIni, QWidget* parent = nullptr);
  QTextBrowser* viewer;
  QPushButton* Button1;
  bool english() const { return m_english; }

 private:
  bool m_english = false;
};

// "Устройство не готово!" / "Попробуйте еще раз!": closes itself 2 s after it
// is shown, whatever the user does.
class TFFTCountMessage : public QDialog {
  Q_OBJECT
 public:
  explicit TFFTCountMessage(QWidget* parent = nullptr);
  QTimer* FTCountTimer;

 protected:
  void showEvent(QShowEvent* event) override;
};

// "Печать направлений": how many pages of referral forms (four to a page) to print.
class TFPrintAppointmentCards : public QDialog {
  Q_OBJECT
 public:
  // `prepareReferrals` fills and shows the print preview with that many pages;
  // `warn` shows a warning box.
  TFPrintAppointmentCards(std::function<void(int pages)> prepareReferrals, std::function<void(const std::string&)> warn,
                          QWidget* parent = nullptr);
  static bool pageCountValid(int pages) { return pages >= 1 && pages <= 50; }
  // Prints `pages` (the edit's value when -1): the preview for a count within
  // 1..50 and the dialog closes; otherwise the warning and the edit keeps the focus.
  void BtnPrintClick(int pages = -1);

  QSpinBox* EditPagesCount;
  QPushButton* BtnPrint;
  QPushButton* BtnCancel;

 private:
  std::function<void(int)> m_prepare;
  std::function<void(const std::string&)> m_warn;
};

// The list behind a value grid: texts shown column by column in numbered cells,
// one of them selected; editing the value replaces the selected item's text.
class ValueGrid {
 public:
  static constexpr int kColumns = 3;
  static constexpr int kRows = 20;

  void SetList(std::vector<std::string>* list);
  // Selects the cell's item when the cell holds one; false otherwise.
  bool SelectCell(int column, int row);
  void SetValue(const std::string& text);

  int index(int column, int row) const { return column * kRows + row; }
  bool holdsItem(int column, int row) const { return index(column, row) < m_count; }
  // " 3. text" for an item cell, "" beyond the list.
  std::string cellText(int column, int row) const;
  int selected() const { return m_selected; }
  const std::string& value() const { return m_value; }

 private:
  std::vector<std::string>* m_list = nullptr;  // not owned
  int m_count = 0;
  int m_selected = 0;
  std::string m_value;
};

// The value-grid frame: 3 columns of width 200 and 20 rows, no headers.
class TFrGrid : public QTableWidget {
  Q_OBJECT
 public:
  explicit TFrGrid(QWidget* parent = nullptr);
  void SetList(std::vector<std::string>* list);
  void SetValue(const std::string& text);
  ValueGrid& grid() { return m_grid; }

 private:
  void refresh();
  ValueGrid m_grid;
};

}  // namespace talvesk::app
