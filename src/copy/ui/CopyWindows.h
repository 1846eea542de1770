#pragma once
// The windows of copying studies: the conflict dialog that asks about a study
// the target already holds, the copy window "Копирование группы ЭКГ" with its
// three copies into a folder's database, and the dialog that copies a long
// recording's folder to a folder on any disk.

#include <QDialog>

#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

#include "copy/FolderCopy.h"
#include "copy/StudyCopy.h"
#include "copy/UnsentCopy.h"

class QButtonGroup;
class QGroupBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTreeView;
class QFileSystemModel;

namespace talvesk::app {
class IMessages;
}

namespace talvesk::copying {

// "ТАЛВЕСК-12": one line naming the study and five answers. A window closed
// without a button answers "Пропустить".
class TFInpType final : public QDialog, public IConflictResolver {
  Q_OBJECT
 public:
  explicit TFInpType(QWidget* parent = nullptr);
  // Shows the window modally with the texts; the answer of its button.
  ConflictAnswer resolve(const ConflictTexts& texts) override;
  // The line the window shows for the texts.
  static QString lineFor(const ConflictTexts& texts);
  ConflictAnswer ConflictChoice = ConflictAnswer::Skip;

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  QLabel* m_line;
  ConflictTexts m_texts;
};

// What the copy window takes from the archive window that opens it.
struct CopyWindowContext {
  db::Connection* work = nullptr;
  FolderCopySettings settings;
  app::IMessages* messages = nullptr;
  std::function<std::vector<int>()> listedStudies;  // the archive's current list in its order
  std::function<int()> currentStudy;                // the study number shown in the archive
  // The transfer database for the city archive: the folders it must not be.
  QString dataPath;
  QString workFolder;
  QString cityArchiveAddress;
  // The group "Архив" ([Options] ViewArchive 0 and ViewServer 1) and its
  // upload of the unsent studies through the centre, which the archive hands in.
  bool archiveGroup = false;
  std::function<void(QWidget* window)> uploadToCityArchive;
  // "Сравнить" (never shown): the sample comparison of two studies by number.
  std::function<void(int studyA, int studyB)> compareSamples;
};

// "Копирование группы ЭКГ".
class TFCopyECG final : public QDialog {
  Q_OBJECT
 public:
  explicit TFCopyECG(CopyWindowContext context, QWidget* parent = nullptr);
  ~TFCopyECG() override;

  QLineEdit* eOutFolder;
  QRadioButton* rgCopyAppend;
  QRadioButton* rgCopyKeep;
  QSpinBox* eStartNum;
  QSpinBox* eEndNum;
  QSpinBox* RzNumericEdit1;
  QPushButton* RzBitBtn10;
  QPushButton* RzBitBtn5;
  QPushButton* RzBitBtn6;
  QPushButton* RzBitBtn9;
  QGroupBox* RzGroupBox1;
  QPushButton* RzBitBtn8;
  QPushButton* Button1;
  QProgressBar* CopyProgress;
  TFInpType* FInpType;

  // The buttons' runs (also for tests that drive the window).
  FolderCopySummary copyByNumbers();
  FolderCopySummary copySingle();
  FolderCopySummary copyListed();
  TransferReport copyForCityArchive();

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  bool keepNumbers() const;
  void setRunning(bool running);

  CopyWindowContext m_context;
  std::unique_ptr<FolderCopy> m_copy;
  std::unique_ptr<TransferCopy> m_transfer;
};

// "Копирование исследования на диск": copies the long recording's folder into
// the folder picked in the tree or typed in the path.
class TFCopyECGToDisk final : public QDialog {
  Q_OBJECT
 public:
  TFCopyECGToDisk(std::filesystem::path sourceFolder, app::IMessages* messages, QWidget* parent = nullptr,
                  const QString& treeRoot = {});

  QLineEdit* EditPath;
  QTreeView* ShellTree;
  QPushButton* BtnStartCopy;
  QPushButton* BtnCancel;

  // "Копировать в выбранный каталог": true when the folder was copied.
  bool startCopy();

 private:
  std::filesystem::path m_source;
  app::IMessages* m_messages;
  QFileSystemModel* m_model;
};

}  // namespace talvesk::copying
