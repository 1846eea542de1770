#pragma once
// "Непросмотренные ЭКГ": the list window of one of the consultation's lists
// (TFListECG), and the small stay-on-top window that opens a study an answer
// came for (TFTel, "Пришло заключение врача").

#include <QDialog>
#include <QString>

#include <filesystem>
#include <functional>

class QLabel;
class QPushButton;
class QTableWidget;

namespace talvesk::archive {

class TFTel : public QDialog {
  Q_OBJECT
 public:
  // `open` opens a study number in the work place.
  TFTel(std::function<void(int)> open, QWidget* parent);
  void setAnswerText(const QString& text);
  // "Посмотреть": the study of the selected answer text opened, the window closed.
  void view();

  QLabel* Label2 = nullptr;
  QPushButton* Button2 = nullptr;  // "Посмотреть"
  QPushButton* Button1 = nullptr;  // "Отложить"

 private:
  std::function<void(int)> m_open;
  QString m_selectedAnswerText;
};

class TFListECG : public QDialog {
  Q_OBJECT
 public:
  TFListECG(std::filesystem::path dataPath, std::function<void(int)> open, std::function<void(const QString&)> fail,
            QWidget* parent);
  // The list to show ("Answer", "Queue", "Described") and the grid filled.
  void showList(const QString& listName, const QString& caption);
  void fill();
  // "Посмотреть" / double click, "Удалить", "Удалить все".
  void viewSelected();
  void deleteSelected();
  void deleteAll();

  QTableWidget* RzStringGrid1 = nullptr;
  TFTel* tel() { return m_tel; }

 private:
  std::optional<int> selectedNumber();
  std::filesystem::path m_dataPath;
  std::function<void(const QString&)> m_fail;
  QString m_listName;
  TFTel* m_tel = nullptr;
};

}  // namespace talvesk::archive
