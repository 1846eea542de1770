/*
 * Lays out two passive windows whose public widgets are filled and read from outside. The only
 * behaviour wired here is the button that accepts the choice dialog.
 */
#include "shell/DebugForms.h"

#include <QFormLayout>
#include <QVBoxLayout>

namespace talvesk {

TForm2::TForm2(QWidget* parent) : QWidget(parent, Qt::Window), mm2(new QPlainTextEdit(this)) {
  setWindowTitle(QStringLiteral("Отладочные данные"));
  setWindowState(Qt::WindowMaximized);
  mm2->setReadOnly(true);
  // Without wrapping each line of data keeps one row, so columns stay comparable and long lines
  // are reached by the horizontal scroll bar.
  mm2->setLineWrapMode(QPlainTextEdit::NoWrap);
  mm2->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  mm2->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(mm2);
}

Tform_vibor::Tform_vibor(QWidget* parent)
    : QDialog(parent),
      Comb_otv(new QComboBox(this)),
      Edit_m(new QLineEdit(QStringLiteral("1"), this)),
      Edit_sdv(new QLineEdit(QStringLiteral("0"), this)),
      ComboBox1(new QComboBox(this)),
      Button_enter(new QPushButton(QStringLiteral("Продолжить"), this)) {
  setWindowTitle(QStringLiteral("ЭКГ по точкам"));
  // A reader that uses the index must count from zero: " 1. I" is index 0 and " 7. V1" is index 6.
  // The order of the entries is therefore part of the contract.
  Comb_otv->addItems({QStringLiteral(" 1. I"), QStringLiteral(" 2. II"), QStringLiteral(" 3. III"),
                      QStringLiteral(" 4. R"), QStringLiteral(" 5. L"), QStringLiteral(" 6. F"),
                      QStringLiteral(" 7. V1"), QStringLiteral(" 8. V2"), QStringLiteral(" 9. V3"),
                      QStringLiteral("10.V4"), QStringLiteral("11. V5"), QStringLiteral("12. V6")});
  ComboBox1->addItems({QStringLiteral("вырезанная"), QStringLiteral("фильтрованная"), QStringLiteral("исходная")});
  Comb_otv->setCurrentIndex(0);
  ComboBox1->setCurrentIndex(0);

  auto* form = new QFormLayout(this);
  form->addRow(Comb_otv);
  form->addRow(Edit_m);
  form->addRow(Edit_sdv);
  form->addRow(ComboBox1);
  form->addRow(Button_enter);
  // Accepting only hides the dialog, so the caller can still read the fields afterwards. They hold
  // the text as typed, with no parsing done here.
  connect(Button_enter, &QPushButton::clicked, this, &QDialog::accept);
}

}  // namespace talvesk
