/*
 * Ties the shared state together at start-up: takes over the configuration, gives the database
 * object the knowledge base folder, then has the rule files read.
 */
#include "shell/WorkstationState.h"

namespace talvesk::app {

// `config` must not be null: the mode switches are read through m_config, which is declared, and
// so filled, before m_modes.
WorkstationState::WorkstationState(std::unique_ptr<WorkstationConfig> config, IWorkDatabase& database,
                                   IMessages& messages, IWorkModeHost& host, KnowledgeBaseLoader loadKnowledgeBase)
    : m_config(std::move(config)),
      m_loadKnowledgeBase(std::move(loadKnowledgeBase)),
      m_database(database),
      m_messages(messages),
      m_modes(host, messages,
              WorkModeSwitches{m_config->Settings.TermoPrinter, m_config->Settings.NotCheckTermoprinter,
                               m_config->SingleRecordMode, m_config->Settings.HolterMode}) {
  m_db.SetUSPath(m_config->USDir);
  LoadKnowledgeBase();
}

void WorkstationState::LoadKnowledgeBase() {
  // Without a loader the handle stays as it was.
  if (m_loadKnowledgeBase) m_knowledgeBase = m_loadKnowledgeBase(m_config->USDir);
}

}  // namespace talvesk::app
