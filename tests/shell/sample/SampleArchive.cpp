#include "SampleArchive.h"

#include <QVBoxLayout>

namespace talvesk::sample {

std::string SampleArchive::caption() const { return "Архив: запись " + std::to_string(m_studyNumber); }

TFSampleArchive::TFSampleArchive(app::WorkstationState& state, QWidget* parent)
    : QWidget(parent, Qt::Window), m_model(state) {
  setObjectName("FSampleArchive");
  auto* layout = new QVBoxLayout(this);
  LblCaption = new QLabel(this);
  BtnBack = new QPushButton(QStringLiteral("В меню"), this);
  layout->addWidget(LblCaption);
  layout->addWidget(BtnBack);
  connect(BtnBack, &QPushButton::clicked, this, [this] { m_model.close(); });
}

void TFSampleArchive::SetStudyNumber(int number) {
  m_model.selectStudy(number);
  LblCaption->setText(QString::fromStdString(m_model.caption()));
}

void registerWindows(app::WindowRegistry& windows) {
  windows.registerWorkWindow(app::WorkWindow::Katalog, [](app::WorkstationState& state, QWidget* parent) {
    return new TFSampleArchive(state, parent);
  });
}

}  // namespace talvesk::sample
