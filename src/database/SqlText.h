#pragma once
// Statement text that comes from the program, never from a user or a file
// the user chose. A string literal converts to it implicitly; anything the
// program composes (the schema scripts, metadata names it read itself) must
// say so with SqlText::trusted. Values always travel as named parameters.

#include <QString>

#include <cstddef>
#include <optional>
#include <string_view>

namespace talvesk::db {

class SqlText {
 public:
  template <std::size_t N>
  consteval SqlText(const char (&text)[N]) : m_literal(text, N - 1) {}  // NOLINT: implicit on purpose

  static SqlText trusted(const QString& text) {
    SqlText t;
    t.m_owned = text;
    return t;
  }

  QString toString() const {
    return m_owned ? *m_owned : QString::fromUtf8(m_literal.data(), static_cast<qsizetype>(m_literal.size()));
  }

 private:
  SqlText() = default;
  std::string_view m_literal;
  std::optional<QString> m_owned;
};

}  // namespace talvesk::db
