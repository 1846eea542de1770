#pragma once
// "Эксперты": the centre's doctors who serve this workstation's zones, with
// their on-line state, telephone, zones and workload; the user picks the
// doctor a long recording goes to. The window works on an items-data client
// its caller has logged in and keeps; a refill that fails keeps the lines.

#include <QCheckBox>
#include <QDialog>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>

#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "holter/consultation/HolterExperts.h"

namespace talvesk::holter {

class TfmExpertsStatusPanelHolter : public QDialog {
  Q_OBJECT
 public:
  // Fills the list at once; a centre failure there is thrown to the caller.
  // `error` shows the failure of a later refill.
  TfmExpertsStatusPanelHolter(tele::ItemsDataServerClientHolter& client, std::string zone,
                              std::function<void(const std::string&)> error, QWidget* parent = nullptr);

  void FillExpertList();
  // Modal: the chosen doctor's id and name when "Отправить" closed it.
  std::optional<std::pair<std::string, std::string>> Execute();
  // What "Отправить" left (for a window shown without exec).
  std::optional<std::pair<std::string, std::string>> choice() const;

  QCheckBox* cbShowOnlineExpertsOnly = nullptr;
  QTreeWidget* lvExperts = nullptr;
  QPushButton* btnUpdate = nullptr;
  QPushButton* btnRedirectProcessing = nullptr;
  QPushButton* btnClose = nullptr;

 private:
  void btnProcessClick();
  void refill();

  tele::ItemsDataServerClientHolter& m_client;
  std::string m_zone;
  std::function<void(const std::string&)> m_error;
  bool m_chosen = false;
  QTimer m_stayUp;
};

}  // namespace talvesk::holter
