#pragma once
// The patient choosers: "Поиск пациента" fills the entry frame that opened
// it with a known patient, "Поиск пациента для привязки" gives the id of the
// patient a study is moved to, and "Список пациентов" is the archive's name
// search with the centre's patients of that name.

#include <QDialog>

#include <vector>

#include "archive/PatientSearch.h"

class QComboBox;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace talvesk {
namespace app {
class IMessages;
}
namespace db {
class Connection;
}
namespace tele {
class IXmlRequestService;
}
}  // namespace talvesk

namespace talvesk::archive {

class TFrPacientInfoEdit;

// The panel and grid both search windows share.
class PatientSearchDialog : public QDialog {
  Q_OBJECT
 public:
  PatientSearchDialog(db::Connection& work, app::IMessages& messages, const QString& caption,
                      const QString& okCaption, QWidget* parent);

  QLineEdit* eFIO;
  QComboBox* eGender;
  QLineEdit* eBirthYear;
  QTableWidget* DBGrid1;
  QPushButton *Button1, *Button2;

  // The patient of the current row, or nullptr.
  const FoundPatient* current() const;

 protected:
  void showEvent(QShowEvent* e) override;
  virtual void take() = 0;

  db::Connection& m_work;
  app::IMessages& m_messages;

 private:
  void search();
  std::vector<FoundPatient> m_found;
};

class TFSearchPacient : public PatientSearchDialog {
  Q_OBJECT
 public:
  // `frame` is the entry frame whose search button opened the window.
  TFSearchPacient(db::Connection& work, app::IMessages& messages, TFrPacientInfoEdit& frame, bool vvPalata,
                  QWidget* parent = nullptr);

 protected:
  void take() override;

 private:
  TFrPacientInfoEdit& m_frame;
  bool m_vvPalata;
};

class TFSearchPatientToAttach : public PatientSearchDialog {
  Q_OBJECT
 public:
  TFSearchPatientToAttach(db::Connection& work, app::IMessages& messages, QWidget* parent = nullptr);
  // The chosen patient; 0 when none was chosen.
  int AttachPacientID = 0;

 protected:
  void take() override;
};

class TFPacientsList : public QDialog {
  Q_OBJECT
 public:
  // With `centre` the centre's patients of the name are listed too.
  TFPacientsList(db::Connection& work, app::IMessages& messages, SearchParts parts,
                 tele::IXmlRequestService* centre, QWidget* parent = nullptr);

  QTableWidget* lvStArchive;
  int SelectedPacientID = 0;

  void lvStArchiveDblClick();

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  app::IMessages& m_messages;
  PatientListMatching m_matching;
  tele::IXmlRequestService* m_centre;
};

}  // namespace talvesk::archive
