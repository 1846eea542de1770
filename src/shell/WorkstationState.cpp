#include "shell/WorkstationState.h"

namespace talvesk::app {

WorkstationState::WorkstationState(std::unique_ptr<WorkstationConfig> config, IWorkDatabase& database,
                                   IMessages& messages, IWorkModeHost& host)
    : m_config(std::move(config)),
      m_database(database),
      m_messages(messages),
      m_modes(host, messages,
              WorkModeSwitches{m_config->Settings.TermoPrinter, m_config->Settings.NotCheckTermoprinter,
                               m_config->SingleRecordMode}) {
  m_db.SetUSPath(m_config->USDir);
  LoadKnowledgeBase();
}

void WorkstationState::LoadKnowledgeBase() {
  m_knowledgeBase = std::make_unique<conclusion::KnowledgeBase>(conclusion::LoadKnowledgeBase(m_config->USDir));
}

}  // namespace talvesk::app
