#pragma once
// The rule files of the automatic conclusion as the frame holds them for the
// windows: an opaque handle. The frame never looks inside, so it knows no
// subsystem; the program says how the rules are read (a KnowledgeBaseLoader,
// handed in with the start-up options) and the windows that conclude take them
// back as the type they know.

#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <typeinfo>
#include <utility>

namespace talvesk::app {

class KnowledgeBaseHandle {
 public:
  KnowledgeBaseHandle() = default;

  template <class T>
  static KnowledgeBaseHandle of(T rules) {
    KnowledgeBaseHandle h;
    h.m_rules = std::make_shared<const T>(std::move(rules));
    h.m_type = &typeid(T);
    return h;
  }

  bool empty() const { return m_rules == nullptr; }

  // The rules as the type they were made of. Asking for another type, or for
  // rules never handed in, is a fault of the program, not of the user's data:
  // it throws rather than conclude from an empty rule set.
  template <class T>
  const T& as() const {
    if (!m_rules) throw std::logic_error("the workstation was given no knowledge base");
    if (*m_type != typeid(T)) throw std::logic_error("the knowledge base was asked for as another type");
    return *static_cast<const T*>(m_rules.get());
  }

 private:
  std::shared_ptr<const void> m_rules;
  const std::type_info* m_type = nullptr;
};

// Reads the rule files of the US folder `usDir`.
using KnowledgeBaseLoader = std::function<KnowledgeBaseHandle(const std::filesystem::path& usDir)>;

}  // namespace talvesk::app
