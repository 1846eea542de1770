#pragma once
// Sets columns of a study row the test support's insert leaves empty.

#include <QStringList>

#include "DatabaseTestSupport.h"

namespace talvesk::holter::test {

inline void setStudy(db::Connection& c, int id, const talvesk::test::Values& columns) {
  QStringList sets;
  talvesk::test::Values params{{"id", id}};
  for (const auto& [name, value] : columns) {
    sets << QStringLiteral("%1 = :%1").arg(name);
    params[name] = value;
  }
  talvesk::test::run(c, db::SqlText::trusted(QStringLiteral("UPDATE study SET ") + sets.join(QStringLiteral(", ")) +
                                             QStringLiteral(" WHERE id = :id")),
                     params);
}

}  // namespace talvesk::holter::test
