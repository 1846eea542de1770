#include "devices/ui/CardiographSaveUi.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace talvesk::devices {

EntryPanel layOutEntryPanel(QWidget& window, QBoxLayout* topBar, QWidget* editor) {
  EntryPanel p{};
  p.PnlList = new QWidget(&window);
  auto* list = new QVBoxLayout(p.PnlList);
  p.ECGList = new QListWidget(p.PnlList);
  list->addWidget(p.ECGList);
  list->addWidget(editor);
  p.PnlSave = new QWidget(p.PnlList);
  auto* save = new QHBoxLayout(p.PnlSave);
  p.BtnOK = new QPushButton(QStringLiteral("Сохранить"), p.PnlSave);
  save->addWidget(p.BtnOK);
  list->addWidget(p.PnlSave);
  auto* all = new QVBoxLayout(&window);
  all->addLayout(topBar);
  all->addWidget(p.PnlList, 1);
  return p;
}

TFInpType::TFInpType(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("Талвеск-12"));
  auto* all = new QVBoxLayout(this);
  all->addWidget(new QLabel(QStringLiteral("Такое исследование уже есть в архиве"), this));
  struct Answer {
    const char* text;
    DuplicateChoice code;
  };
  for (const Answer a : {Answer{"Заменить", DuplicateChoice::Replace}, Answer{"Заменить все", DuplicateChoice::ReplaceAll},
                         Answer{"Пропустить", DuplicateChoice::Skip}, Answer{"Прервать", DuplicateChoice::Abort},
                         Answer{"Пропустить все", DuplicateChoice::SkipAll}}) {
    auto* b = new QPushButton(QString::fromUtf8(a.text), this);
    all->addWidget(b);
    const int code = static_cast<int>(a.code);
    connect(b, &QPushButton::clicked, this, [this, code] { done(code); });
  }
}

DuplicateChoice TFInpType::choiceOf(int result) {
  // Closing the dialog any other way stops the save rather than guess.
  return result >= 0 && result <= 4 ? static_cast<DuplicateChoice>(result) : DuplicateChoice::Abort;
}

SaveOutcome saveListedEntries(QListWidget& list, std::vector<FerunEntry>& entries, IDownloadedStudyStore* store,
                              const std::function<DuplicateChoice()>& askDuplicate) {
  for (int i = 0; i < list.count() && i < static_cast<int>(entries.size()); ++i)
    entries[static_cast<std::size_t>(i)].checked = list.item(i)->checkState() == Qt::Checked;
  if (!store) {
    SaveOutcome out;
    out.check = CheckSelectedRecords(entries);
    if (out.check.kind == RecordCheck::Refused) {
      out.kind = SaveOutcome::Refused;
    } else if (out.check.kind == RecordCheck::Passed) {
      out.kind = SaveOutcome::Failed;
      out.error = "the work database is not open";
    }
    return out;
  }
  return SaveSelectedEcgs(entries, *store, askDuplicate);
}

}  // namespace talvesk::devices
