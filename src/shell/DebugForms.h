#pragma once
// Two small windows that other windows fill and read: a maximised read-only
// text view for debugging data, and the choice of a lead, scale, shift and ECG
// kind for a point-by-point ECG listing.

#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QWidget>

namespace talvesk {

// "Отладочные данные".
class TForm2 : public QWidget {
  Q_OBJECT

 public:
  explicit TForm2(QWidget* parent = nullptr);

  QPlainTextEdit* mm2;
};

// "ЭКГ по точкам"; "Продолжить" accepts the dialog.
class Tform_vibor : public QDialog {
  Q_OBJECT

 public:
  explicit Tform_vibor(QWidget* parent = nullptr);

  QComboBox* Comb_otv;   // the lead, " 1. I" to "12. V6"
  QLineEdit* Edit_m;     // scale, "1"
  QLineEdit* Edit_sdv;   // shift, "0"
  QComboBox* ComboBox1;  // ECG kind
  QPushButton* Button_enter;
};

}  // namespace talvesk
