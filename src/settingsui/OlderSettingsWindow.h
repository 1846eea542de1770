#pragma once
// The older settings window's widget TFSetup ("Настройки"): seven tabbed pages
// over OlderSettingsPresenter — the program settings with the colours, the
// option flags "Признаки-ключи", the proxy and the dial-up connection; the
// four dictionaries; the registration at the centre; the institution. The
// bottom buttons close it (nothing saved), save the configuration and open the
// layout editor "Шаблон". Every showing reads the files again.

#include <QCheckBox>
#include <QDialog>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>

#include <functional>
#include <vector>

#include "settingsui/OlderSettingsPresenter.h"
#include "settingsui/SettingsWidgets.h"

namespace talvesk::settingsui {

class TFSetup : public QDialog {
  Q_OBJECT
 public:
  explicit TFSetup(SettingsContext& context, QWidget* parent = nullptr,
                   WorkstationRegistration::ServerFactory serverFactory = {});

  OlderSettingsPresenter& presenter() { return m_presenter; }
  QTabWidget* PageControl;
  QListWidget* ListKeys;  // "Признаки-ключи", items 0..20
  QCheckBox* ChTermoPrinter;
  QPushButton *BtnClose, *BtnSaveConfig, *BtnMaket;

  // Shows the presenter's form in the controls.
  void refresh();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  QWidget* addPage(const QString& caption);
  void buildProgramPage(QWidget* page);
  void addColourButtons(QFormLayout* form);

  OlderSettingsPresenter m_presenter;
  SettingsContext& m_ctx;
  Refreshers m_refreshers;
  bool m_refreshing = false;
};

}  // namespace talvesk::settingsui
