#pragma once
// The transfer progress window the sending and the receiving of a Holter
// consultation share: a title line ("Подождите!" and the mode's text), a
// detail line, the transfer bar (modes 1 and 2) or the archive's two bars
// (modes 4 and 5: the whole archive and the current entry), and "Отмена",
// which sets the cancel flag the operation looks at between its steps.

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QWidget>

#include "holter/consultation/HolterConsultation.h"

namespace talvesk::holter {

class TfmTransferProgress : public QWidget, public ITransferProgress {
  Q_OBJECT
 public:
  explicit TfmTransferProgress(QWidget* parent = nullptr);

  void setMode(int mode) override;
  void show() override;
  void close() override;
  void setDetail(const std::string& text) override;
  void setTransfer(int percent) override;
  void setArchive(int percent) override;
  void setEntry(int percent) override;
  void pump() override;
  bool cancelled() const override { return m_cancelled; }
  void cancel() { m_cancelled = true; }
  int mode() const { return m_mode; }

  QLabel* title = nullptr;
  QLabel* detail = nullptr;
  QWidget* transferPanel = nullptr;
  QLabel* transferLabel = nullptr;
  QProgressBar* transferBar = nullptr;
  QWidget* archivePanel = nullptr;
  QLabel* archiveLabel = nullptr;
  QProgressBar* archiveBar = nullptr;
  QProgressBar* entryBar = nullptr;
  QPushButton* btnCancel = nullptr;

 private:
  int m_mode = 0;
  bool m_cancelled = false;
};

}  // namespace talvesk::holter
